// Lists one source file as the file list does (its probe, then the row's
// texts) and prints them: the cost of adding a file, for
// bench/mkv_attachment_memory.sh.
#include <cstdio>
#include <string>

#include "engine/file_list.h"

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  SourceEntry entry;
  std::string reason;
  if (!ProbeFile(argv[1], entry, reason)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], reason.c_str());
    return 1;
  }
  const RowTexts row = MakeRowTexts(entry);
  std::printf("%s\t%s\t%s\t%s\t%s\n", row.name.c_str(), row.length.c_str(), row.bitRate.c_str(),
              row.frequency.c_str(), row.channels.c_str());
  return 0;
}
