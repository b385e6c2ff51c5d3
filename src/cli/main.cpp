// tarnwick-cli: the command-line front end of the converter.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/list_command.h"
#include "platform/output_file.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tarnwick-cli [--] PATH...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tarnwick::IgnoreFileSizeSignal();
  std::vector<std::string> paths;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return Usage();  // no options are known yet
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) return Usage();
  return tarnwick::ListFiles(paths, std::cout, std::cerr);
}
