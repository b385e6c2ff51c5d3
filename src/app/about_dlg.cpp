#include "app/about_dlg.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtGlobal>

#include "app/app_style.h"
#include "app/help_window.h"
#include "app/link_label.h"
#include "app/main_skin.h"
#include "app/open_failure.h"
#include "app/web_commands.h"
#include "engine/library_credits.h"
#include "engine/product_addresses.h"

namespace tarnwick::app {
namespace {

// A template rectangle, made tall enough for one line of `font`.
QRect TextRect(const QFont& font, int x, int y, int w, int h) {
  QRect r = DluRect(x, y, w, h);
  r.setHeight(std::max(r.height(), QFontMetrics(font).height()));
  return r;
}

// The installed licence texts: <bin>/../share/doc/tarnwick/licenses.
QString LicenceFolder() {
  return QDir::cleanPath(ProgramFolder() + QStringLiteral("/../share/doc/tarnwick/licenses"));
}

}  // namespace

QStringList CAboutDlg::LibraryLines(const QString& licenceFolder) {
  std::vector<LibraryCredit> credits = LibraryCredits();
  credits.push_back({"Qt", qVersion(), "LGPL version 3", "licenses/LGPL-3"});
  QStringList lines;
  for (const LibraryCredit& c : credits) {
    QString line = QString::fromStdString(c.name);
    if (!c.version.empty()) line += QLatin1Char(' ') + QString::fromStdString(c.version);
    lines.append(line + QStringLiteral(": ") + QString::fromStdString(c.licence));
  }
  if (QFileInfo(licenceFolder).isDir())
    lines.append(QStringLiteral("Licence texts: ") + licenceFolder);
  return lines;
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("About Tarnwick"));
  const QFont font = SansFont(11);
  setFont(font);
  setFixedSize(DluX(290), DluY(141));

  QPushButton* ok = AddButton(1, QStringLiteral("OK"), DluRect(208, 7, 75, 14));
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(AddButton(1062, QStringLiteral("&Check for Updates"), DluRect(208, 25, 75, 14)),
          &QPushButton::clicked, this, [this] { OpenAddressOrSay(this, UpdateCheckUrl()); });
  connect(AddButton(1061, QStringLiteral("Tell a Friend"), DluRect(208, 43, 75, 14)),
          &QPushButton::clicked, this, [this] { OpenAddressOrSay(this, TellFriendUrl()); });

  // The program icon at its place, 32 pixels square (a little more than the
  // template's box, as the platform draws icons at their own size).
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon"));
  const QRect iconBox = DluRect(7, 7, 21, 20);
  icon->setGeometry(QRect(iconBox.topLeft(), iconBox.size().expandedTo(QSize(32, 32))));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  icon->setPixmap(ProgramIcon().pixmap(QSize(32, 32), devicePixelRatioF()));

  const QString texts[] = {VersionText(), QString::fromUtf8(kMakerNoticeLine1),
                           QString::fromUtf8(kMakerNoticeLine2)};
  const QRect rects[] = {TextRect(font, 35, 8, 160, 8), TextRect(font, 35, 20, 160, 9),
                         TextRect(font, 35, 33, 160, 8)};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(texts[i], this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(rects[i]);
  }

  // The libraries below the notice, left of the buttons, scrolled when
  // longer than the space.
  auto* libraries = new QPlainTextEdit(this);
  libraries->setObjectName(QStringLiteral("libraries"));
  libraries->setReadOnly(true);
  // Tab keeps the template's order (buttons, then links); a click or the
  // wheel scrolls the list.
  libraries->setFocusPolicy(Qt::ClickFocus);
  libraries->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  libraries->setGeometry(DluRect(35, 45, 166, 50));
  libraries->setPlainText(LibraryLines(LicenceFolder()).join(QLatin1Char('\n')));

  AddLink(1067, QStringLiteral("Visit Tarnwick Homepage"), TextRect(font, 35, 99, 176, 8),
          HomepageUrl());
  AddLink(1059, QStringLiteral("Feedback and Support"), TextRect(font, 35, 112, 176, 8),
          FeedbackUrl());
  AddLink(1074, QStringLiteral("The program uses LAME MP3 encoder"),
          TextRect(font, 34, 125, 129, 8), LameUrl());
}

QString CAboutDlg::VersionText() { return QStringLiteral("Tarnwick v" TARNWICK_VERSION); }

QPushButton* CAboutDlg::AddButton(int id, const QString& text, const QRect& rect) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(id));
  button->setAutoDefault(false);
  button->setGeometry(rect);
  return button;
}

void CAboutDlg::AddLink(int id, const QString& text, const QRect& rect, const QString& link) {
  auto* label = new CLinkLabel(this);
  label->setObjectName(QString::number(id));
  label->setText(text);
  label->setGeometry(rect);
  label->SetUrl(link);
  label->SetUnderline(1);
}

QPushButton* CAboutDlg::Button(int id) const {
  return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QPlainTextEdit* CAboutDlg::Libraries() const {
  return findChild<QPlainTextEdit*>(QStringLiteral("libraries"), Qt::FindDirectChildrenOnly);
}

CLinkLabel* CAboutDlg::Link(int id) const {
  return findChild<CLinkLabel*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

}  // namespace tarnwick::app
