/*
 * Runs the command through popen and gathers its standard output chunk by chunk, handing each
 * growing text to the callback, then takes the exit code and splits the lines.
 */
#include "support/run_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

namespace velk::test {

CommandOutput runCommand(const std::string& command) { return runCommand(command, {}); }

CommandOutput runCommand(const std::string& command,
                         const std::function<void(const std::string&)>& onOutput) {
  CommandOutput out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  ssize_t n;
  // read() rather than fread(): a running tool's lines arrive as it prints them.
  for (;;) {
    n = ::read(fileno(pipe), buf, sizeof buf);
    // A signal can interrupt the read; without the retry the output would end early.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.text.append(buf, static_cast<size_t>(n));
    if (onOutput) onOutput(out.text);
  }
  const int status = pclose(pipe);
  // Death by a signal gives -1, as a failed popen does.
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(out.text);
  for (std::string line; std::getline(in, line);) out.lines.push_back(line);
  return out;
}

}  // namespace velk::test
