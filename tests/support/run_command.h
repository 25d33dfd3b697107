// Runs a shell command of a test (a tool of the build) and keeps its output lines and exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velk::test {

struct CommandOutput {
  std::string text;                // standard output as printed
  std::vector<std::string> lines;  // the same, split at newlines
  int exitCode = -1;               // -1 when it did not exit normally
};

CommandOutput runCommand(const std::string& command);
// The same, calling onOutput with the output so far each time more of it arrives (a test that
// acts on what a running tool printed).
CommandOutput runCommand(const std::string& command,
                         const std::function<void(const std::string&)>& onOutput);

}  // namespace velk::test
