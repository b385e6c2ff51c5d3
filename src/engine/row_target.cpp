#include "engine/row_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "options/conv_options.h"
#include "platform/files.h"
#include "engine/status_texts.h"

namespace tarnwick {
namespace {

// Times the finished file may lose a free name to another program before
// the row gives up.
constexpr int kRenameRaces = 100;

bool NameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string WithError(std::string text, int error) {
  if (error != 0) text += std::string(" (") + std::strerror(error) + ")";
  return text;
}

}  // namespace

bool RowTarget::Commit(std::int32_t targetExistsOpt, const HeldTargetNames& held,
                       std::string& status, std::string& reason) {
  const bool overwrite = targetExistsOpt == TARGET_OVERWRITE && m_number == 0;
  CommitResult result = m_temp.Commit(overwrite ? CommitMode::Replace : CommitMode::NoReplace);
  if (result == CommitResult::TargetTaken) {
    if (targetExistsOpt == TARGET_SKIP) {
      // Another program took the name meanwhile; its file is kept.
      status = kTargetExistsSkippedText;
      m_temp.Discard();
      return false;
    }
    // Auto rename (or a numbered name in overwrite mode): the next free
    // number, as the policy would have chosen had the other file been there
    // already.
    int races = 0;
    for (unsigned n = 1; result == CommitResult::TargetTaken; ++n) {
      const std::string path = m_name.Path(n);
      if (NameTaken(path) || held.Held(path)) continue;
      m_temp.SetFinalPath(path);
      result = m_temp.Commit(CommitMode::NoReplace);
      if (result == CommitResult::TargetTaken && ++races == kRenameRaces) {
        reason = "no free name could be found for the finished file: other programs took each "
                 "one first";
        m_temp.Discard();
        return false;
      }
    }
  }
  if (result == CommitResult::Done) {
    m_path = m_temp.FinalPath();
    return true;
  }
  // A folder that turned read-only may not let the file go either.
  reason = WithError("the finished file could not take the target's name", m_temp.LastError());
  const std::string left(FileNamePart(m_temp.Path()));
  if (!m_temp.Discard())
    reason += "; its temporary file " + left + " is left in the folder until the next "
              "conversion there";
  return false;
}

void RowTarget::RemoveMadeFolders() {
  // rmdir removes only empty folders: one that another row or program
  // put a file into stays.
  for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) ::rmdir(it->c_str());
  m_made.clear();
}

void RowTarget::Abandon() {
  m_temp.Discard();
  RemoveMadeFolders();
}

}  // namespace tarnwick
