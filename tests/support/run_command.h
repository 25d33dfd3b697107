// Runs a shell command of a test (a tool of the build) and keeps its output lines and exit code.
#pragma once

#include <string>
#include <vector>

namespace velk::test {

struct CommandOutput {
  std::string text;                // standard output as printed
  std::vector<std::string> lines;  // the same, split at newlines
  int exitCode = -1;               // -1 when it did not exit normally
};

CommandOutput runCommand(const std::string& command);

}  // namespace velk::test
