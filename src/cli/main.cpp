// tarnwick-cli: the command-line front end of the converter.
#include <cstdio>

#include "platform/output_file.h"

int main(int argc, char** argv) {
  tarnwick::IgnoreFileSizeSignal();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH...\n", argv[0]);
    return 2;
  }
  return 0;
}
