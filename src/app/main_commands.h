// The main window's commands that are not list maintenance or options: the
// conversion commands, play and browse of one row, the help and web
// commands, and the two popup menus through which most are reached (the
// list's context menu and the Help menu), with the enabling of the context
// menu's items each time it opens.
//
// The main window owns one object and wires to it: its buttons, shortcuts
// and list events call the On... handlers or OnCommand(id); the list's
// context-menu request calls ShowContextMenu, the help caption button
// ShowHelpMenu, F1 OnHelpTopics. List maintenance chosen from the menu goes
// back to the window through IMainView.
#pragma once

#include <QObject>
#include <QPoint>

#include "engine/audio_format.h"

class QAction;
class QMenu;
class QWidget;

namespace tarnwick::app {

class CHelpViewer;
class IMainView;

// Command numbers of the menus, buttons and shortcuts. A button and a menu
// item that do the same thing share one number.
enum CommandId : int {
  kIdConvertAllMp3 = 1001,
  kIdConvertAllWav = 1002,
  kIdConvertAllOgg = 1004,
  kIdConvertAllFlac = 1085,
  kIdConvertAllOpus = 1086,
  kIdAbout = 1020,
  kIdAddFolder = 1033,
  kIdAddFiles = 1070,
  kIdRemoveAll = 1071,
  kIdConvertSelectedOgg = 32771,
  kIdRemove = 32772,
  kIdPlaySource = 32775,
  kIdConvertSelectedMp3 = 32776,
  kIdBrowseSourceFolder = 32777,
  kIdConvertSelectedWav = 32779,
  kIdBrowseTargetFolder = 32780,
  kIdPlayTarget = 32781,
  kIdTellFriend = 32782,
  kIdFeedback = 32783,
  kIdHomepage = 32784,
  kIdCheckLatestVersion = 32785,
  kIdConvertSelectedFlac = 32786,
  kIdConvertSelectedOpus = 32787,
  kIdHelpTopics = 57670,
};

class CMainCommands : public QObject {
  Q_OBJECT

 public:
  // `owner` is the main window: parent of the menus and of this object;
  // the help window closes when it closes.
  CMainCommands(IMainView& view, QWidget* owner);
  ~CMainCommands() override;

  // The list's context menu (submenu 0) and the Help menu (submenu 1).
  QMenu* ContextMenu() const { return m_contextMenu; }
  QMenu* HelpMenu() const { return m_helpMenu; }
  // The item of either menu with command `id`, or null.
  QAction* Action(int id) const;

  // Opens the context menu with its top-left corner at `globalPos` (the
  // click, or the list's centre when asked for from the keyboard).
  void ShowContextMenu(const QPoint& globalPos);
  // Opens the Help menu with its top-left corner at `globalPos` (the help
  // caption button's bottom-left corner).
  void ShowHelpMenu(const QPoint& globalPos);

  // Runs the command `id` as its menu item does; false for a number that is
  // not one of the menus' commands.
  bool OnCommand(int id);

  // The update pass of the context menu, run each time it opens.
  void OnUpdateListCommand();

  void OnConvertSelected(AudioFormat target);
  void OnConvertAll(AudioFormat target);
  // Also the list's double-click on a row.
  void OnPlaySource();
  void OnPlayTarget();
  void OnBrowseSourceFolder();
  void OnBrowseTargetFolder();
  // Also F1.
  void OnHelpTopics();
  // The first start: the help beside the main window, which stays in front.
  void OnFirstStartHelp();
  void OnTellFriend();
  void OnFeedback();
  void OnHomepage();
  void OnCheckLatestVersion();
  // Shows the About box modally.
  void OnAbout();

  // Closes the help window when it is open (also done when the owner closes).
  void CloseHelp();
  CHelpViewer& Help() const { return *m_help; }

 private:
  // The first selected row, or -1.
  int FirstSelectedRow() const;

  IMainView& m_view;
  QMenu* m_contextMenu = nullptr;
  QMenu* m_helpMenu = nullptr;
  CHelpViewer* m_help = nullptr;
};

}  // namespace tarnwick::app
