// Loading the grabber library. The library stays loaded once found, so every case runs in a
// child process of its own.
#include <cstdio>
#include <cstdlib>

#include "cxp_fixture.h"

namespace velk::test {
namespace {

struct LibraryCase {
  const char* name;
  const char* library;  // VELK_CXP_LIBRARY; null unsets it
  bool refuseStart;
  int32_t result;
  const char* printed;
  bool enabledAfter;
};
void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }

// Runs in the child: exits 0 when the start behaved as expected, else says why on stderr.
void runCase(const LibraryCase& c) {
  if (c.library)
    setenv("VELK_CXP_LIBRARY", c.library, 1);
  else
    unsetenv("VELK_CXP_LIBRARY");
  if (c.refuseStart) {
    CxpSimulator sim;
    sim.fail("KYFGLib_Initialize", 0, kSimStatusFailure);
  }
  platform::setSleepHook([](int) {});
  CXP_Camera_enabled = true;
  testing::internal::CaptureStdout();
  const int32_t result = InitFrameGrabber();
  const std::string printed = testing::internal::GetCapturedStdout();
  bool good = result == c.result && printed == c.printed && CXP_Camera_enabled == c.enabledAfter &&
              cs_FrameTemp.isCreated();
  if (good && c.enabledAfter) {
    // Started: the second start is the repeated one and changes nothing.
    testing::internal::CaptureStdout();
    good = InitFrameGrabber() == c.result && DeInitFrameGrabber() == 0;
    good = good && testing::internal::GetCapturedStdout().empty() && !cs_FrameTemp.isCreated();
  }
  if (!good) std::fprintf(stderr, "result %d, printed [%s]\n", result, printed.c_str());
  std::fflush(stderr);
  std::_Exit(good ? 0 : 1);
}

class LibraryCases : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryCases, StartOfTheGrabberLibrary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runCase(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Library, LibraryCases,
    ::testing::Values(LibraryCase{"Absent", nullptr, false, -1, "CXP library missed\n", false},
                      LibraryCase{"NotThere", "/nonexistent/libgrabber.so", false, -1,
                                  "CXP library missed\n", false},
                      LibraryCase{"RelativeName", "libvelk_cxp_simulator.so", false, -1,
                                  "CXP library missed\n", false},
                      LibraryCase{"LackingEntryPoint", cxpSimulatorLackingPath(), false, -1,
                                  "CXP library Error KYFG_BufferQueueAll\n", false},
                      LibraryCase{"StartRefused", cxpSimulatorPath(), true, -1,
                                  "Library initialization failed \n ", false},
                      LibraryCase{"Present", cxpSimulatorPath(), false, 1,
                                  "Init Frame Grabbers: \n - Velk simulated grabber ID: 0 - Ok\n",
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velk::test
