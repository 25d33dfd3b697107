// The Qt dialog service in the environments a host may give it, one child process per case.
#include <gtest/gtest.h>

#include <string>

#include "support/run_command.h"

namespace velk::test {
namespace {

// Starts a child program once per case under a chosen environment and checks its exit code and
// output. A case gives the variables to set, the child's mode, the texts that must appear in order
// and those that must not appear. Since the child is a separate process, an abort inside it fails
// one case and leaves the rest of the run intact.
struct ServiceCase {
  const char* what;
  const char* environment;  // before the child's command
  const char* which;
  std::vector<std::string> expected;  // lines, in this order
  std::vector<std::string> absent;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's description
// instead of its raw bytes.
void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.what; }

class ServiceCases : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceCases, AnswerAsTheirDisplayAllows) {
  const ServiceCase& c = GetParam();
  // The display variables inherited from the machine are removed before the case's own assignments
  // apply, so a case sees only the display it names. Standard error is merged in, which lets the
  // absent texts catch messages Qt prints there.
  CommandOutput out =
      runCommand(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") +
                 c.environment + " " UI_SERVICE_CHILD " " + c.which + " 2>&1");
  EXPECT_EQ(out.exitCode, 0) << out.text;
  size_t from = 0;
  for (const std::string& line : c.expected) {
    // Each search resumes behind the previous match, so other output may lie between the texts but
    // their order is fixed. An entry listed twice needs two occurrences, as with the thread case's
    // refusal message.
    size_t at = out.text.find(line, from);
    EXPECT_NE(at, std::string::npos) << "missing \"" << line << "\" in\n" << out.text;
    // A missing text leaves the position alone, so the later ones are still checked from the last
    // match.
    if (at != std::string::npos) from = at + line.size();
  }
  for (const std::string& line : c.absent)
    EXPECT_EQ(out.text.find(line), std::string::npos) << line << " in\n" << out.text;
}

// The child's form closes itself on its third tick, so the rows that follow the timer to its end
// expect "tick 3" and forbid "tick 4". Where no display can be used, the service has to answer
// "cancelled" and let the child reach "alive" instead of Qt aborting the process. The locale row
// expects "C" although LC_ALL says otherwise, because a Qt application on Unix adopts the
// environment's locale when it is created.
INSTANTIATE_TEST_SUITE_P(
    Environments, ServiceCases,
    ::testing::Values(
        ServiceCase{"no display",
                    "",
                    "modal",
                    {"No dialog is available on this host: Ticker\nmodal cancelled",
                     "No dialog is available on this host: NoSuchDialog\n", "choice cancelled",
                     "widgets no", "alive"},
                    {"tick"}},
        ServiceCase{"offscreen",
                    "QT_QPA_PLATFORM=offscreen",
                    "modal",
                    {"tick 1", "tick 3", "modal handled",
                     "No dialog is available on this host: NoSuchDialog\n", "choice cancelled",
                     "widgets yes", "alive"},
                    {"tick 4"}},
        ServiceCase{"locale kept under LC_ALL=C.UTF-8",
                    "LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen",
                    "modal",
                    {"modal handled", "locale C\n", "alive"},
                    {}},
        ServiceCase{"DISPLAY naming no server",
                    "DISPLAY=:93",
                    "modal",
                    {"No dialog is available on this host: Ticker\nmodal cancelled", "alive"},
                    {"could not connect", "Aborted"}},
        ServiceCase{"a platform whose plugin is missing",
                    "QT_QPA_PLATFORM=nosuchplatform",
                    "modal",
                    {"No dialog is available on this host: Ticker\nmodal cancelled", "alive"},
                    {"Aborted"}},
        ServiceCase{"a host application without widgets",
                    "QT_QPA_PLATFORM=offscreen",
                    "widgetless",
                    {"No dialog is available on this host: Ticker\nmodal cancelled", "alive"},
                    {}},
        ServiceCase{"another thread",
                    "QT_QPA_PLATFORM=offscreen",
                    "thread",
                    {"No dialog is available on this thread: Ticker\n", "other modal cancelled",
                     "No dialog is available on this thread: Ticker\n", "other modeless 0",
                     "other events -1", "other went on", "box MessageBox", "alive"},
                    {"tick"}},
        ServiceCase{"ProcessDialogEvents runs a modeless timer",
                    "QT_QPA_PLATFORM=offscreen",
                    "events",
                    {"before -1", "modeless 1", "tick 1", "tick 3", "open 0", "alive"},
                    {"tick 4"}}));

}  // namespace
}  // namespace velk::test
