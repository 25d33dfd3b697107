// velk-cams get and set on the simulated grabber, each run a process of its own that loads the
// simulator by path and so starts from its default camera (1280 x 1024). A set is read back in
// the same run, with the camera still open: nothing of it outlives the process.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "support/cxp_simulator.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

// The last lines of a run: the tool prints its answer and value after the library's lines.
std::vector<std::string> lastLines(const CommandOutput& run, size_t n) {
  const size_t from = run.lines.size() > n ? run.lines.size() - n : 0;
  return {run.lines.begin() + static_cast<std::ptrdiff_t>(from), run.lines.end()};
}

TEST(VelkCamsCxp, GetAndSetWidthOnTheDefaultCamera) {
  TempFolder data;
  data.write("initList.json", R"({"WEB": 0, "GigE": 0, "CXP": 1, "CXP_start_delay": 100})");
  const std::string tool = std::string("VELK_CXP_LIBRARY='") + cxpSimulatorPath() + "' '" +
                           VELK_CAMS_PATH + "' --data '" + data.path() + "' ";
  // Each run waits for the grabber's camera discovery and the list's rescan: both run at once.
  auto get = std::async(std::launch::async, [&] { return runCommand(tool + "get cxp 0 3 d"); });
  auto set =
      std::async(std::launch::async, [&] { return runCommand(tool + "set cxp 0 3 d 1000"); });
  const CommandOutput got = get.get(), written = set.get();

  EXPECT_EQ(got.exitCode, 0) << got.text;
  EXPECT_EQ(lastLines(got, 1), std::vector<std::string>{"value: 1280"}) << got.text;
  EXPECT_EQ(written.exitCode, 0) << written.text;
  EXPECT_EQ(lastLines(written, 2), (std::vector<std::string>{"answer: 0", "value: 1000"}))
      << written.text;
}

}  // namespace
}  // namespace velk::test
