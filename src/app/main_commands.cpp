/*
 * Builds the context and Help menus from two tables and carries out their commands. A chosen item
 * sends its number to OnCommand, which either runs a handler here or passes list maintenance to
 * the view. The handlers read the selection and the rows from the view at the moment they run, and
 * hand conversions back to it as row numbers. The command number ties it together: it is stored in
 * the menu action, and Action() finds the item by it again when the context menu opens and its
 * items are enabled or greyed.
 */
#include "app/main_commands.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QAction>
#include <QMenu>

#include "app/about_dlg.h"
#include "app/app_style.h"
#include "app/help_window.h"
#include "app/main_view.h"
#include "app/menu_images.h"
#include "app/open_failure.h"
#include "app/web_commands.h"

namespace tarnwick::app {
namespace {

// One item of a popup menu; id 0 is a separator.
struct MenuItem {
  int id;
  // An `&` marks the letter that picks the item from the keyboard.
  const char* text;
  // Without a value the item is added with no icon.
  std::optional<MenuImage> image;
};

// The marked letters differ within this menu, because a letter used twice would no longer run its
// item at one key press. Check the whole table before marking a new one.
const MenuItem kContextItems[] = {
    {kIdPlaySource, "&Play Source", MenuImage::BluePlay},
    {kIdBrowseSourceFolder, "Browse &Source Folder", std::nullopt},
    {0, "", std::nullopt},
    {kIdPlayTarget, "Play &Destination", MenuImage::RedPlay},
    {kIdBrowseTargetFolder, "Browse Destination &Folder", std::nullopt},
    {0, "", std::nullopt},
    {kIdConvertSelectedMp3, "&Convert to MP3", std::nullopt},
    {kIdConvertSelectedOgg, "Convert &to OGG", std::nullopt},
    {kIdConvertSelectedWav, "Con&vert to WAV", std::nullopt},
    {kIdConvertSelectedFlac, "Conv&ert to FLAC", std::nullopt},
    {kIdConvertSelectedOpus, "Convert to OP&US", std::nullopt},
    {kIdConvertAllMp3, "Convert All to &MP3", std::nullopt},
    {kIdConvertAllOgg, "Co&nvert All to OGG", std::nullopt},
    {kIdConvertAllWav, "Convert All to &WAV", std::nullopt},
    // Every letter of these two already leads to another item.
    {kIdConvertAllFlac, "Convert All to FLAC", std::nullopt},
    {kIdConvertAllOpus, "Convert All to OPUS", std::nullopt},
    {0, "", std::nullopt},
    {kIdAddFiles, "&Add Files...\tCtrl+O", MenuImage::OpenFolder},
    {kIdAddFolder, "Add F&older", std::nullopt},
    {kIdRemove, "&Remove\tDel", MenuImage::RedCross},
    {kIdRemoveAll, "Remove Al&l", std::nullopt},
};

const MenuItem kHelpItems[] = {
    {kIdHelpTopics, "&Help Topics\tF1", MenuImage::HelpPage},
    {0, "", std::nullopt},
    {kIdTellFriend, "&Tell A Friend", MenuImage::PersonArrow},
    {kIdFeedback, "&Feedback and Support", MenuImage::Letter},
    {kIdHomepage, "Home&page", MenuImage::Globe},
    {kIdCheckLatestVersion, "&Check Latest Version", MenuImage::Tick},
    {0, "", std::nullopt},
    {kIdAbout, "&About...", MenuImage::QuestionMark},
};

// Adds `items` to `menu`; each item runs its command through `commands`.
// The shortcut after an item's tab is only shown; the main window owns the
// keys.
template <size_t N>
void FillMenu(QMenu* menu, const MenuItem (&items)[N], CMainCommands* commands) {
  // N is deduced from the array, so a table can grow without a count to keep in step.
  for (const MenuItem& item : items) {
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromUtf8(item.text));
    // Action() compares this number to find the item again. Without it the lookup returns null.
    action->setData(item.id);
    action->setObjectName(QString::number(item.id));
    if (item.image) action->setIcon(MenuIcon(*item.image));
    // The number is copied into the lambda because `item` ends with the loop. Naming `commands` as
    // the context ends the connection when that object is destroyed.
    QObject::connect(action, &QAction::triggered, commands,
                     [commands, id = item.id] { commands->OnCommand(id); });
  }
}

}  // namespace

// The view is only stored here, not called: CMainDlg passes itself while its own constructor is
// still running, before its list exists. The menus are filled before aboutToShow is connected, so
// the update pass finds its items in place.
CMainCommands::CMainCommands(IMainView& view, QWidget* owner) : QObject(owner), m_view(view) {
  m_contextMenu = new QMenu(owner);
  m_helpMenu = new QMenu(owner);
  m_help = new CHelpViewer(owner);
  FillMenu(m_contextMenu, kContextItems, this);
  FillMenu(m_helpMenu, kHelpItems, this);
  connect(m_contextMenu, &QMenu::aboutToShow, this, &CMainCommands::OnUpdateListCommand);
}

CMainCommands::~CMainCommands() = default;

// Separators carry no number and would read as 0, so they are skipped and Action(0) gives null.
QAction* CMainCommands::Action(int id) const {
  for (QMenu* menu : {m_contextMenu, m_helpMenu}) {
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator() && action->data().toInt() == id) return action;
    }
  }
  return nullptr;
}

// popup() returns at once, and the chosen item arrives later through its triggered signal.
void CMainCommands::ShowContextMenu(const QPoint& globalPos) { m_contextMenu->popup(globalPos); }

void CMainCommands::ShowHelpMenu(const QPoint& globalPos) { m_helpMenu->popup(globalPos); }

// A conversion command returns only after the view's ConvertRows has returned, so true means that
// the number was known, not that files were converted.
bool CMainCommands::OnCommand(int id) {
  switch (id) {
    case kIdPlaySource: OnPlaySource(); break;
    case kIdBrowseSourceFolder: OnBrowseSourceFolder(); break;
    case kIdPlayTarget: OnPlayTarget(); break;
    case kIdBrowseTargetFolder: OnBrowseTargetFolder(); break;
    case kIdConvertSelectedMp3: OnConvertSelected(FMT_MP3); break;
    case kIdConvertSelectedOgg: OnConvertSelected(FMT_OGG); break;
    case kIdConvertSelectedWav: OnConvertSelected(FMT_WAV); break;
    case kIdConvertSelectedFlac: OnConvertSelected(FMT_FLAC); break;
    case kIdConvertSelectedOpus: OnConvertSelected(FMT_OPUS); break;
    case kIdConvertAllMp3: OnConvertAll(FMT_MP3); break;
    case kIdConvertAllOgg: OnConvertAll(FMT_OGG); break;
    case kIdConvertAllWav: OnConvertAll(FMT_WAV); break;
    case kIdConvertAllFlac: OnConvertAll(FMT_FLAC); break;
    case kIdConvertAllOpus: OnConvertAll(FMT_OPUS); break;
    case kIdAddFiles: m_view.AddFiles(); break;
    case kIdAddFolder: m_view.AddFolder(); break;
    case kIdRemove: m_view.RemoveSelected(); break;
    case kIdRemoveAll: m_view.RemoveAll(); break;
    case kIdHelpTopics: OnHelpTopics(); break;
    case kIdTellFriend: OnTellFriend(); break;
    case kIdFeedback: OnFeedback(); break;
    case kIdHomepage: OnHomepage(); break;
    case kIdCheckLatestVersion: OnCheckLatestVersion(); break;
    case kIdAbout: OnAbout(); break;
    default: return false;
  }
  return true;
}

// Works from the selection and row count at the moment of opening. With three rows of which two
// are selected, Play Source is greyed, while Remove and the Convert All items are enabled.
void CMainCommands::OnUpdateListCommand() {
  const std::vector<int> selected = m_view.SelectedRows();
  const bool one = selected.size() == 1;
  // `one` is tested first, so front() is not reached on an empty selection.
  const bool oneWithTarget = one && !m_view.Entry(selected.front()).m_targetPath.empty();
  const bool any = !selected.empty();
  const bool rows = m_view.RowCount() > 0;
  const std::pair<int, bool> states[] = {
      {kIdPlaySource, one},           {kIdBrowseSourceFolder, one},
      {kIdPlayTarget, oneWithTarget}, {kIdBrowseTargetFolder, oneWithTarget},
      {kIdConvertSelectedMp3, any},   {kIdConvertSelectedWav, any},
      {kIdConvertSelectedFlac, any},  {kIdConvertSelectedOpus, any},
      {kIdRemove, any},               {kIdConvertAllMp3, rows},
      {kIdConvertAllOgg, rows},       {kIdConvertAllWav, rows},
      {kIdConvertAllFlac, rows},      {kIdConvertAllOpus, rows},
      {kIdRemoveAll, rows},
  };
  // The result of Action() is used without a null test, so a number in this table must also stand
  // in one of the two menus.
  for (const auto& [id, enabled] : states) Action(id)->setEnabled(enabled);
}

// Tests for an empty selection itself, since OnCommand can be called without the menu having
// opened and greyed its items.
void CMainCommands::OnConvertSelected(AudioFormat target) {
  std::vector<int> rows = m_view.SelectedRows();
  if (rows.empty()) {
    ShowInfoBox(m_view.Window(), QStringLiteral("You should select a file at least."));
    return;
  }
  // List order, whatever order the selection was made in.
  std::sort(rows.begin(), rows.end());
  // A selection made as 4, 1, 3 is converted as 1, 3, 4.
  m_view.ConvertRows(target, rows);
}

// Takes the rows present now: a list of three gives 0, 1, 2. The window's convert buttons come
// here too, through CMainDlg::OnConvertAll.
void CMainCommands::OnConvertAll(AudioFormat target) {
  const int count = m_view.RowCount();
  if (count <= 0) {
    ShowInfoBox(m_view.Window(), QStringLiteral("There aren't files in list."));
    return;
  }
  std::vector<int> rows(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) rows[static_cast<size_t>(i)] = i;
  m_view.ConvertRows(target, rows);
}

// The lowest row number counts, not the row clicked first: a selection of 7 and 2 gives 2. Callers
// must test for -1 before they ask the view for an entry.
int CMainCommands::FirstSelectedRow() const {
  const std::vector<int> selected = m_view.SelectedRows();
  return selected.empty() ? -1 : *std::min_element(selected.begin(), selected.end());
}

// A double-click lands here without its row number, so it is the selection that decides which file
// opens.
void CMainCommands::OnPlaySource() {
  const int row = FirstSelectedRow();
  if (row < 0) return;
  OpenFileOrSay(m_view.Window(), m_view.Entry(row).m_path);
}

void CMainCommands::OnPlayTarget() {
  const int row = FirstSelectedRow();
  if (row < 0) return;
  // A row without a target has nothing to play.
  const std::string target = m_view.Entry(row).m_targetPath;
  if (target.empty()) return;
  OpenFileOrSay(m_view.Window(), target);
}

void CMainCommands::OnBrowseSourceFolder() {
  const int row = FirstSelectedRow();
  if (row < 0) return;
  ShowFileOrSay(m_view.Window(), m_view.Entry(row).m_path);
}

void CMainCommands::OnBrowseTargetFolder() {
  const int row = FirstSelectedRow();
  if (row < 0) return;
  const std::string target = m_view.Entry(row).m_targetPath;
  // An empty target path means that there is no file to point to, so the command does nothing.
  if (target.empty()) return;
  ShowFileOrSay(m_view.Window(), target);
}

void CMainCommands::OnHelpTopics() { m_help->ShowTopics(); }

void CMainCommands::OnFirstStartHelp() { m_help->ShowBesideOwner(); }

void CMainCommands::OnTellFriend() { OpenAddressOrSay(m_view.Window(), TellFriendUrl()); }

void CMainCommands::OnFeedback() { OpenAddressOrSay(m_view.Window(), FeedbackUrl()); }

void CMainCommands::OnHomepage() { OpenAddressOrSay(m_view.Window(), HomepageUrl()); }

void CMainCommands::OnCheckLatestVersion() { OpenAddressOrSay(m_view.Window(), UpdateCheckUrl()); }

// exec() keeps the box open until the user closes it, so a local object lives long enough.
void CMainCommands::OnAbout() {
  CAboutDlg about(m_view.Window());
  about.exec();
}

void CMainCommands::CloseHelp() { m_help->Close(); }

}  // namespace tarnwick::app
