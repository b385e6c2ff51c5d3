// Runs a program as a child process and collects what it wrote and its exit
// status, for tests of the command-line front end.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::test {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally or could not start
  std::string out;    // everything written to standard output
  std::string err;    // everything written to standard error
};

// Runs `program` with `args` (argv[1]...), standard input empty, in the
// folder `workDir` (the test's own when empty).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir = std::string());

}  // namespace tarnwick::test
