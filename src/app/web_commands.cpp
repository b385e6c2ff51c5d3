#include "app/web_commands.h"

#include <QByteArray>
#include <QUrl>

#include "app/desktop_opener.h"
#include "app/wait_cursor.h"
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

bool OpenUrl(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) url = QUrl(text, QUrl::TolerantMode);
  if (!url.isValid() || url.isEmpty()) return false;
  return DesktopOpener().OpenUrl(url);
}

void OpenWebCommand(const QString& text) {
  CWaitCursor wait;
  OpenUrl(text);
}

}  // namespace tarnwick::app
