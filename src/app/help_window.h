// The help book and its window. The book is HTML (index.html is the contents
// page), installed in share/tarnwick/help/ beside the program's bin/ folder
// or, in a build tree, in the source's res/help/. It is shown in the
// program's own top-level window titled "Tarnwick Help": a contents list
// beside a browser. Escape and Ctrl+W close it.
#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QListWidget;
class QTextBrowser;
class QToolButton;

namespace tarnwick::app {

class WindowPlacement;

// The folder of the running program file (from /proc/self/exe) with a
// trailing slash; empty when it cannot be obtained.
QString ProgramFolder();

// The help book's folder for a program in `programFolder`: its
// ../share/tarnwick/help/, else the build tree's help folder; empty when
// neither holds an index.html.
QString FindHelpFolderFrom(const QString& programFolder);
// The help book's folder of this program (or the test override); empty
// when there is none.
QString FindHelpFolder();
// Tests point the finder at a folder of their own; empty restores.
void SetHelpFolderOverride(const QString& folder);

// Restores `window` when minimised and makes it the active window.
void BringWindowToFront(QWidget* window);

// Where a window of `size` goes beside `main` within `area` (the screen's
// free part): to its right, else to its left, else on the side with more
// room, overlapping; its top level with main's as far as the area allows.
QPoint PlaceBeside(const QRect& main, const QSize& size, const QRect& area);

class CHelpWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows the contents page of the book in `folder`.
  explicit CHelpWindow(const QString& folder, QWidget* parent = nullptr);

  static QString Title() { return QStringLiteral("Tarnwick Help"); }
  // Its size when not maximised, within the screen's free part.
  static QSize NormalSize() { return QSize(900, 640); }

  QTextBrowser* Browser() const { return m_browser; }
  // The contents: the contents page first, then every page it links to,
  // in the page's order.
  QListWidget* Contents() const { return m_contents; }

 private:
  void FillContents(const QUrl& index);
  void OnLink(const QUrl& link);
  void OnSourceChanged(const QUrl& source);

  QTextBrowser* m_browser = nullptr;
  QListWidget* m_contents = nullptr;
  QToolButton* m_back = nullptr;
  QToolButton* m_forward = nullptr;
};

// The main window's help: opens the help window, finds it again, brings it
// forward, and closes it when the owner (the main window) closes or goes.
class CHelpViewer : public QObject {
  Q_OBJECT

 public:
  explicit CHelpViewer(QWidget* owner);
  ~CHelpViewer() override;

  // Where the help window was when it last closed; null forgets nothing
  // and remembers nothing.
  void SetPlacement(WindowPlacement* placement) { m_placement = placement; }

  // Brings the open help window to the front, or opens the book where it
  // was last (inside the screens now connected), else maximised. Without a
  // help book nothing happens and nothing is said.
  void ShowTopics();
  // The first start: opens the book where it was last, else at its normal
  // size (frame included within the screen's free area) beside the owner;
  // in front either way. Nothing when already open.
  void ShowBesideOwner();
  // Time given to the window manager to frame a new window before it is
  // checked to lie on the screen.
  static constexpr int kFrameWaitMs = 200;
  // Closes the help window when it is open.
  void Close();
  // The open help window, or null.
  CHelpWindow* Window() const { return m_window; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A new help window, or null without a book.
  CHelpWindow* OpenWindow();
  // Shows `help` at its remembered place; false when none is remembered.
  bool ShowRemembered(CHelpWindow* help);
  void KeepOnScreenOnceFramed(CHelpWindow* help);

  QPointer<QWidget> m_owner;
  QPointer<CHelpWindow> m_window;
  WindowPlacement* m_placement = nullptr;
};

}  // namespace tarnwick::app
