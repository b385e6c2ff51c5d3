/*
 * Turns paths into list rows and keeps m_rows and m_listed in step, so that a file holds at most
 * one row. The folder and drop operations open the progress window, collect all paths first and
 * hand both to AddFileList, which runs ProbeFile on the paths in turn and closes the window.
 * Failures are kept by path in m_reasons, which removing rows leaves alone.
 */
#include "engine/source_list.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/file_collector.h"
#include "engine/product_addresses.h"
#include "platform/files.h"

namespace tarnwick {

// The pointers stay good while rows are added or reordered, because a row owns its entry on the
// heap; Remove and RemoveAll end them.
std::vector<SourceEntry*> SourceList::Entries() {
  std::vector<SourceEntry*> entries;
  for (auto& row : m_rows) entries.push_back(row.entry.get());
  return entries;
}

int SourceList::ProbeFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    m_reasons[path] = std::strerror(errno);
    return -1;
  }
  // stat follows symbolic links, so a symbolic or hard link to a listed file has the same identity
  // and adds no row.
  const Identity identity{st.st_dev, st.st_ino};
  if (m_listed.count(identity) != 0) return 0;
  auto entry = std::make_unique<SourceEntry>();
  std::string reason;
  if (!tarnwick::ProbeFile(path, *entry, reason)) {
    m_reasons[path] = reason;
    return -1;
  }
  Row row;
  row.texts = MakeRowTexts(*entry);
  row.entry = std::move(entry);
  row.identity = identity;
  m_rows.push_back(std::move(row));
  ++m_listed[identity];
  return static_cast<int>(m_rows.size() - 1);
}

std::vector<std::string> SourceList::AddFileList(const std::vector<std::string>& paths,
                                                 IWindowHost& host, IAddProgressWindow* progress) {
  const auto n = static_cast<std::uint32_t>(paths.size());
  host.EnableMainWindow(false);
  if (progress == nullptr) {
    progress = host.CreateAddProgressWindow();
    progress->Show();
  }
  progress->SetRange(n);
  progress->SetPos(0);
  host.PumpMessages();

  std::vector<std::string> failed;
  for (std::uint32_t i = 0; i < n; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "Adding file %u of %u...", i + 1, n);
    progress->SetText(text);
    progress->Step();
    // ProbeFile returns 0 both for a duplicate and for the first row, so growth of m_rows is what
    // shows that a row was added.
    const std::size_t before = m_rows.size();
    if (ProbeFile(paths[i]) < 0) failed.push_back(paths[i]);
    if (m_rows.size() > before) host.EnsureRowVisible(static_cast<int>(m_rows.size() - 1));
    host.PumpMessages();
    // Checked after the file was handled: cancelling at file 3 of 10 keeps that file's result, and
    // the seven untried paths are not reported as failed.
    if (progress->Cancelled()) break;
  }
  progress->Close();
  host.EnableMainWindow(true);
  if (!failed.empty()) host.ShowWarning(FailureSummary(failed, kSupportAddress));
  return failed;
}

IAddProgressWindow* SourceList::OpenSearchWindow(IWindowHost& host) {
  host.PumpMessages();
  IAddProgressWindow* progress = host.CreateAddProgressWindow();
  progress->Show();
  progress->SetText("Searching files...");
  host.PumpMessages();
  return progress;
}

std::vector<std::string> SourceList::AddFolderFiles(const std::string& folder, IWindowHost& host) {
  IAddProgressWindow* progress = OpenSearchWindow(host);
  std::vector<std::string> paths;
  CollectFiles(paths, folder);
  return AddFileList(paths, host, progress);
}

std::vector<std::string> SourceList::AddDroppedItems(const std::vector<std::string>& items,
                                                     IWindowHost& host) {
  IAddProgressWindow* progress = OpenSearchWindow(host);
  std::vector<std::string> paths;
  CollectDroppedItems(paths, items);
  return AddFileList(paths, host, progress);
}

void SourceList::Remove(std::size_t row) {
  if (row >= m_rows.size()) return;
  const auto it = m_listed.find(m_rows[row].identity);
  // A key left at zero would still be found by count() in ProbeFile, and the removed file could
  // not be added again.
  if (it != m_listed.end() && --it->second == 0) m_listed.erase(it);
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
}

bool SourceList::Reorder(const std::vector<std::size_t>& order) {
  if (order.size() != m_rows.size()) return false;
  std::vector<bool> seen(order.size(), false);
  // With equal sizes, indexes in range and without repeats prove a permutation. The check ends
  // before the first move, so a refused order leaves m_rows intact.
  for (const std::size_t from : order) {
    if (from >= order.size() || seen[from]) return false;
    seen[from] = true;
  }
  std::vector<Row> rows;
  rows.reserve(m_rows.size());
  for (const std::size_t from : order) rows.push_back(std::move(m_rows[from]));
  m_rows = std::move(rows);
  return true;
}

void SourceList::RemoveAll() {
  m_rows.clear();
  m_listed.clear();
}

}  // namespace tarnwick
