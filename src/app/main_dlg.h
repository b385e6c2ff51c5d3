// The program's one window: the painted skin, nine command buttons, the web
// link button, three caption buttons, and the file list. It is the engine's
// window host (Status cells, progress windows, disabling, the wait cursor,
// the pump) and the commands' main view.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/main_view.h"
#include "app/window_placement.h"
#include "engine/pipelines.h"
#include "engine/source_list.h"
#include "engine/window_seam.h"
#include "options/conv_options.h"
#include "platform/registry_store.h"

class QLabel;
class QShortcut;

namespace tarnwick::app {

class CMainCommands;

class CHoverButton;
class CSortListCtrl;
class FileListModel;
class IFileChooser;

// Control numbers of the main window.
enum MainControl : int {
  IDC_CLOSE = 1000,
  IDC_CONVERT_MP3 = 1001,
  IDC_CONVERT_WAV = 1002,
  IDC_CONVERT_OGG = 1004,
  IDC_CONVERT_FLAC = 1085,
  IDC_CONVERT_OPUS = 1086,
  IDC_FILE_LIST = 1008,
  IDC_OPTIONS = 1017,
  IDC_ADD_FOLDER = 1033,
  IDC_MINIMISE = 1039,
  IDC_HELP_BUTTON = 1056,
  IDC_ADD_FILES = 1070,
  IDC_REMOVE_ALL = 1071,
  ID_SELECT_ALL = 1182,
  ID_REMOVE = 32772,
  IDC_HOMEPAGE = 32784,
};

// What the window hands to the commands that live elsewhere (menus, web,
// help, options). An empty hook does nothing.
struct MainCommandHooks {
  std::function<void()> options;         // 1017 Options
  std::function<void()> helpButton;      // 1056 help menu
  std::function<void()> homepage;        // 32784 the web link button
  std::function<void()> helpTopics;      // F1
  std::function<void(const QPoint&)> listContextMenu;  // right click, menu key, Shift+F10
  std::function<void(int)> rowDoubleClicked;           // a row, never the empty area
  std::function<void()> openHelp;        // the first start opens the help
  std::function<void()> closing;         // the window closes (close the help window)
};

class CMainDlg : public QWidget, public IWindowHost, public IMainView {
  Q_OBJECT

 public:
  // `store` keeps the options (and the first-start marker); it must outlive
  // the window. The options are loaded here.
  explicit CMainDlg(RegistryStore& store, QWidget* parent = nullptr);
  ~CMainDlg() override;

  // The last step of start-up: the first start opens the help.
  void CheckFirstRunAndHelp();
  // Points the hooks at the window's commands, the options sheet and the help.
  void WireCommands();

  void SetCommandHooks(MainCommandHooks hooks) { m_hooks = std::move(hooks); }
  MainCommandHooks& Hooks() { return m_hooks; }
  // Null restores the desktop's dialogs.
  void SetFileChooser(IFileChooser* chooser);
  // Replaces what converts the rows (tests only).
  void SetConverter(Converter convert) { m_convert = std::move(convert); }
  // Called on every pump before events are processed (tests press Cancel
  // or read the progress window here).
  void SetPumpHook(std::function<void()> hook) { m_pumpHook = std::move(hook); }

  ConvOptions& Options() { return m_options; }
  RegistryStore& Store() { return m_store; }
  SourceList& List() { return m_list; }
  FileListModel& Model() { return *m_model; }
  CSortListCtrl* ListCtrl() const { return m_listCtrl; }
  CHoverButton* Button(int number) const;
  // The last batch's outcome in the title band ("3 converted, ... in 0:12").
  QLabel* SummaryLabel() const { return m_summary; }
  WindowPlacement& Placement() { return m_placement; }
  // The progress window of the work running now, or null.
  QWidget* ActiveProgressWindow() const { return m_activeProgress; }

  // Commands of the window.
  void OnAddFiles();
  void OnAddFolder();
  void OnRemove();
  // Delete: the selected rows, or the current row when none is selected.
  void OnDeleteKey();
  void OnRemoveAll();
  void OnConvertAll(AudioFormat target);
  void OnMinimizeButton() { showMinimized(); }
  void OnCloseButton() { close(); }
  // Adds paths as a drop does: folders scanned, shortcuts followed. The
  // paths' bytes as the file system has them (the command line's), or
  // texts, whose names shown with U+FFFD are found again on disk.
  void AddDroppedPaths(const std::vector<std::string>& paths);
  void AddDroppedPaths(const QStringList& paths);

  // The end of the warning after a batch whose first file could not be
  // shown: the option that makes the program try.
  static QString BrowseOutputFolderHint();

  // IWindowHost.
  IProgressWindow* CreateProgressWindow() override;
  IAddProgressWindow* CreateAddProgressWindow() override;
  void SetStatusText(int row, const std::string& text, const std::string& reason) override;
  void EnsureRowVisible(int row) override;
  void EnableMainWindow(bool enable) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void ShowWarning(const std::string& text) override;
  void ShowInFileManager(const std::string& path) override;
  void PumpMessages() override;

  // IMainView.
  int RowCount() const override;
  std::vector<int> SelectedRows() const override;
  int FocusedRow() const override;
  SourceEntry& Entry(int row) override;
  void ConvertRows(AudioFormat target, const std::vector<int>& rows) override;
  QWidget* Window() override { return this; }
  void AddFiles() override { OnAddFiles(); }
  void AddFolder() override { OnAddFolder(); }
  void RemoveSelected() override { OnRemove(); }
  void RemoveAll() override { OnRemoveAll(); }

  // The menus and the commands behind them (help, web, play, browse, About).
  CMainCommands& Commands() { return *m_commands; }

  // The smallest window: every side-panel control shows with the web link
  // below Options, and it fits a 1366 x 768 screen at 150 % with a panel.
  static QSize MinimumSize() { return QSize(560, 470); }
  // The window's size at start: 699 x 538, or what `available` (the
  // screen's free area) holds, never below the minimum.
  static QSize DefaultSizeFor(const QSize& available);
  // Pixels along the skin's edge that resize the window.
  static constexpr int kResizeGrip = 6;
  // The edges that a press at `pos` would drag.
  Qt::Edges ResizeEdgesAt(const QPoint& pos) const;

  // Events are processed at most this often while work runs, so the work
  // pays little for them; Cancel still answers within this time.
  static constexpr int kPumpIntervalMs = 10;
  // The list takes in rows added and scrolls to the newest at most this
  // often while work runs: each time repaints every visible row.
  static constexpr int kListFrameMs = 40;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The default size on this screen, controls placed, centred.
  void FixedLayout();
  // The remembered size and place (inside the screens now connected) and
  // column widths, when there are any.
  void RestorePlacement();
  void SavePlacement();
  // After a batch: the summary in the title band and, when the window is
  // not active, on the desktop.
  void SayBatchEnded(const std::vector<int>& rows, std::int64_t elapsedMs);
  void PlaceControls();
  // Paints the skin at the window's size, and the faces, at the screen's
  // pixel ratio when either changed.
  void RenewImages();
  void SetupButtons();
  void SetupToolTips();
  void SetupShortcuts();
  CHoverButton* MakeButton(int number, const char* text, QRect rect);
  // Brings the view up to date with rows added and the row to show.
  void FlushView();
  // After adding: the list takes the focus, and the last row added (if any
  // was) becomes the current row, scrolled into view.
  void FocusAddedRows(int rowsBefore);
  static bool HasLocalPaths(const QDropEvent* event);
  static std::vector<std::string> LocalPaths(const QDropEvent* event);

  RegistryStore& m_store;
  WindowPlacement m_placement{m_store};
  ConvOptions m_options;
  SourceList m_list;
  FileListModel* m_model;
  CSortListCtrl* m_listCtrl;
  QPixmap m_skin;
  qreal m_imagesDpr = 0;  // pixel ratio the button faces were painted at
  std::vector<CHoverButton*> m_buttons;
  MainCommandHooks m_hooks;
  CMainCommands* m_commands = nullptr;  // a child of the window
  IFileChooser* m_chooser;
  Converter m_convert;
  std::function<void()> m_pumpHook;
  QPointer<QWidget> m_activeProgress;
  QLabel* m_summary = nullptr;
  QString m_summaryText;
  std::map<int, std::string> m_batchStatus;  // the batch's last text per row
  bool m_inBatch = false;
  std::int64_t m_lastPumpMs = -1;  // -1: the next pump processes events
  std::int64_t m_lastFlushMs = -1;
  int m_pendingVisibleRow = -1;
  int m_waitDepth = 0;
  bool m_busy = false;
  bool m_browseFailureSaid = false;  // the batch's file manager failure, once a run
};

}  // namespace tarnwick::app
