#include "app/help_window.h"

#include <algorithm>
#include <optional>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/local_path.h"
#include "app/open_failure.h"
#include "app/wait_cursor.h"
#include "app/window_placement.h"

namespace tarnwick::app {
namespace {

QString& HelpFolderOverride() {
  static QString folder;
  return folder;
}

bool HoldsHelpBook(const QString& folder) {
  return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(QStringLiteral("index.html"))).isFile();
}

bool IsHtml(const QUrl& url) {
  const QString suffix = QFileInfo(url.path()).suffix().toLower();
  return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

// The same page, whatever part of it is shown.
bool SamePage(const QUrl& a, const QUrl& b) {
  return a.adjusted(QUrl::RemoveFragment) == b.adjusted(QUrl::RemoveFragment);
}

}  // namespace

QString ProgramFolder() {
  const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  if (exe.isEmpty()) return QString();
  const QString folder = QFileInfo(exe).absolutePath();
  return folder.endsWith('/') ? folder : folder + '/';
}

QString FindHelpFolderFrom(const QString& programFolder) {
  if (!programFolder.isEmpty()) {
    const QString installed =
        QDir::cleanPath(programFolder + QStringLiteral("/../share/tarnwick/help"));
    if (HoldsHelpBook(installed)) return installed;
  }
  const QString built = QStringLiteral(TARNWICK_BUILD_DATA_DIR "/help");
  return HoldsHelpBook(built) ? built : QString();
}

QString FindHelpFolder() {
  const QString& override = HelpFolderOverride();
  if (!override.isEmpty()) return HoldsHelpBook(override) ? override : QString();
  return FindHelpFolderFrom(ProgramFolder());
}

void SetHelpFolderOverride(const QString& folder) { HelpFolderOverride() = folder; }

void BringWindowToFront(QWidget* window) {
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

QPoint PlaceBeside(const QRect& main, const QSize& size, const QRect& area) {
  const int roomRight = area.right() - main.right();
  const int roomLeft = main.left() - area.left();
  int x;
  if (roomRight >= size.width()) {
    x = main.right() + 1;
  } else if (roomLeft >= size.width()) {
    x = main.left() - size.width();
  } else {
    x = roomRight >= roomLeft ? area.right() + 1 - size.width() : area.left();
  }
  x = std::max(area.left(), std::min(x, area.right() + 1 - size.width()));
  const int y = std::max(area.top(), std::min(main.top(), area.bottom() + 1 - size.height()));
  return QPoint(x, y);
}

CHelpWindow::CHelpWindow(const QString& folder, QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(Title());
  setAttribute(Qt::WA_DeleteOnClose);
  // The help never keeps the program running once the main window is gone.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(NormalSize());
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* close = new QShortcut(keys, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
  }

  m_back = new QToolButton(this);
  m_back->setText(QStringLiteral("Back"));
  m_forward = new QToolButton(this);
  m_forward->setText(QStringLiteral("Forward"));
  auto* home = new QToolButton(this);
  home->setText(QStringLiteral("Contents"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_back);
  buttons->addWidget(m_forward);
  buttons->addWidget(home);
  buttons->addStretch(1);

  auto* splitter = new QSplitter(this);
  m_contents = new QListWidget(splitter);
  m_browser = new QTextBrowser(splitter);
  m_browser->setOpenLinks(false);
  splitter->addWidget(m_contents);
  splitter->addWidget(m_browser);
  splitter->setStretchFactor(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(buttons);
  layout->addWidget(splitter, 1);

  m_back->setEnabled(false);
  m_forward->setEnabled(false);
  connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
  connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
  connect(home, &QToolButton::clicked, m_browser, &QTextBrowser::home);
  connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
  connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
  connect(m_browser, &QTextBrowser::anchorClicked, this, &CHelpWindow::OnLink);
  connect(m_browser, &QTextBrowser::sourceChanged, this, &CHelpWindow::OnSourceChanged);
  connect(m_contents, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item) {
            if (!item) return;
            const QUrl page = item->data(Qt::UserRole).toUrl();
            if (!SamePage(page, m_browser->source()) || page.hasFragment()) m_browser->setSource(page);
          });

  const QUrl index = QUrl::fromLocalFile(QDir(folder).absoluteFilePath(QStringLiteral("index.html")));
  FillContents(index);
  // The contents pane as wide as its longest entry, so no title is cut.
  const int contentsWidth = m_contents->sizeHintForColumn(0) + 2 * m_contents->frameWidth() + 8;
  splitter->setSizes({std::max(220, contentsWidth), 680});
  m_browser->setSource(index);
}

void CHelpWindow::FillContents(const QUrl& index) {
  auto* first = new QListWidgetItem(QStringLiteral("Contents"), m_contents);
  first->setData(Qt::UserRole, index);

  QFile file(index.toLocalFile());
  if (!file.open(QIODevice::ReadOnly)) return;
  QTextDocument page;
  page.setHtml(QString::fromUtf8(file.readAll()));
  // Every link of the contents page to another page of the book, once, in
  // the page's order; a link split over several runs of text is joined.
  QList<QUrl> seen{index};
  QListWidgetItem* last = nullptr;
  QUrl lastUrl;
  for (QTextBlock block = page.begin(); block != page.end(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      if (!format.isAnchor()) {
        last = nullptr;
        continue;
      }
      const QUrl link(format.anchorHref());
      if (!link.isRelative() || link.path().isEmpty()) continue;
      const QUrl target = index.resolved(link);
      if (!IsHtml(target)) continue;
      if (last && target == lastUrl) {
        last->setText(last->text() + fragment.text());
        continue;
      }
      if (seen.contains(target)) {
        last = nullptr;
        continue;
      }
      seen.append(target);
      last = new QListWidgetItem(fragment.text(), m_contents);
      last->setData(Qt::UserRole, target);
      lastUrl = target;
    }
    last = nullptr;
  }
  for (int i = 1; i < m_contents->count(); ++i) {
    QListWidgetItem* item = m_contents->item(i);
    item->setText(item->text().simplified());
  }
}

void CHelpWindow::OnLink(const QUrl& link) {
  const QUrl target = m_browser->source().resolved(link);
  if (target.isLocalFile() && IsHtml(target)) {
    m_browser->setSource(target);
    return;
  }
  // Web pages, mail and other files open with the desktop's handler.
  if (target.isLocalFile()) {
    OpenFileOrSay(this, UrlPathBytes(target));
  } else {
    OpenAddressOrSay(this, target.toString(QUrl::FullyEncoded));
  }
}

void CHelpWindow::OnSourceChanged(const QUrl& source) {
  for (int i = 0; i < m_contents->count(); ++i) {
    QListWidgetItem* item = m_contents->item(i);
    if (!SamePage(item->data(Qt::UserRole).toUrl(), source)) continue;
    const QSignalBlocker block(m_contents);
    m_contents->setCurrentItem(item);
    return;
  }
  const QSignalBlocker block(m_contents);
  m_contents->setCurrentItem(nullptr);
}

CHelpViewer::CHelpViewer(QWidget* owner) : QObject(owner), m_owner(owner) {
  if (owner) owner->installEventFilter(this);
}

CHelpViewer::~CHelpViewer() { delete m_window.data(); }

CHelpWindow* CHelpViewer::OpenWindow() {
  CWaitCursor wait;
  const QString folder = FindHelpFolder();
  if (folder.isEmpty()) return nullptr;
  // A window of its own, not a child of the main window, so it can lie
  // behind it and has its own taskbar entry.
  m_window = new CHelpWindow(folder);
  m_window->installEventFilter(this);
  return m_window;
}

void CHelpViewer::ShowTopics() {
  if (m_window) {
    BringWindowToFront(m_window);
    return;
  }
  CHelpWindow* help = OpenWindow();
  if (help == nullptr) return;
  if (ShowRemembered(help)) return;
  help->showMaximized();
  BringWindowToFront(help);
}

void CHelpViewer::ShowBesideOwner() {
  if (m_window || !m_owner) return;
  CHelpWindow* help = OpenWindow();
  if (help == nullptr) return;
  if (ShowRemembered(help)) return;
  if (const QScreen* screen = m_owner->screen()) {
    const QRect area = screen->availableGeometry();
    // The frame as the window system tells it before showing, or as it
    // will most likely be: the title bar stays on the screen.
    help->winId();
    const QSize frame = FrameExtra(help);
    const QSize size = CHelpWindow::NormalSize().boundedTo(area.size() - frame);
    help->resize(size);
    help->move(PlaceBeside(m_owner->frameGeometry(), size + frame, area));
  }
  // In front, so it is seen beside (or over) the program.
  BringWindowToFront(help);
  KeepOnScreenOnceFramed(help);
}

bool CHelpViewer::ShowRemembered(CHelpWindow* help) {
  const std::optional<QRect> remembered =
      m_placement ? m_placement->Geometry(WindowPlacement::kHelpWindow) : std::nullopt;
  if (!remembered) return false;
  help->winId();
  help->setGeometry(FitIntoAreas(*remembered, AvailableAreas(), FrameExtra(help)));
  BringWindowToFront(help);
  KeepOnScreenOnceFramed(help);
  return true;
}

void CHelpViewer::KeepOnScreenOnceFramed(CHelpWindow* help) {
  // The window manager adds its frame a moment after mapping.
  QPointer<CHelpWindow> window = help;
  QTimer::singleShot(kFrameWaitMs, help, [window] {
    if (window && window->isVisible() && !window->isMaximized()) KeepOnScreen(window);
  });
}

void CHelpViewer::Close() {
  if (m_window) m_window->close();
}

bool CHelpViewer::eventFilter(QObject* watched, QEvent* event) {
  // Only a close is looked at: the window pointers are read only then, never
  // while a watched window is being destroyed (it is no longer its class).
  if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
  // The help window's place is remembered when it closes, unless maximised
  // or minimised.
  if (watched == m_window && m_placement && !m_window->isMaximized() &&
      !m_window->isMinimized()) {
    m_placement->SetGeometry(WindowPlacement::kHelpWindow, m_window->geometry());
  }
  // The close may still be refused; once it is through the owner is hidden
  // (a minimised window stays visible).
  if (watched == m_owner) {
    QTimer::singleShot(0, this, [this] {
      if (m_owner && !m_owner->isVisible()) Close();
    });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tarnwick::app
