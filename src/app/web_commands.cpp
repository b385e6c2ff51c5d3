#include "app/web_commands.h"

#include <QByteArray>
#include <QUrl>

#include "engine/product_addresses.h"

namespace tarnwick::app {
namespace {

// Percent-encodes a header value of a "mailto:" link: everything but the
// unreserved characters and those a header value may hold as they are.
QString MailValue(const QString& text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$'()*,;:@/?"));
}

}  // namespace

QString HomepageUrl() { return QString::fromUtf8(kWebSiteAddress); }

QString UpdateCheckUrl() {
  return HomepageUrl() + QStringLiteral("checkforupdates/?ver=") + QStringLiteral(TARNWICK_VERSION);
}

QString FeedbackUrl() { return QStringLiteral("mailto:") + QString::fromUtf8(kSupportAddress); }

QString TellFriendSubject() { return QStringLiteral("Tarnwick - very COOL application!!!"); }

QString TellFriendBody() { return QStringLiteral("Download from ") + HomepageUrl(); }

QString TellFriendUrl() {
  return QStringLiteral("mailto:?subject=") + MailValue(TellFriendSubject()) +
         QStringLiteral("&body=") + MailValue(TellFriendBody());
}

QString LameUrl() { return QString::fromUtf8(kLameAddress); }

}  // namespace tarnwick::app
