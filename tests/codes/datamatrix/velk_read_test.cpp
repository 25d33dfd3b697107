// velk-read on rendered libzint DataMatrix symbols: one line per symbol with its text,
// identifier and corners, exit 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

struct Output {
  std::vector<std::string> lines;
  int exitCode = -1;
};

Output run(const std::string& command) {
  Output out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  const int status = pclose(pipe);
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.lines.push_back(line);
  return out;
}

TEST(VelkRead, PrintsTextIdentifierAndCornersOfEachSymbol) {
  struct Case {
    std::string text;
    int size;
    int modulePx;
    double angle;
  };
  const std::vector<Case> cases = {
      {"HELLO WORLD", 0, 6, 0.0},
      {"0123456789012345", 0, 5, 30.0},
      {"Velk64 DataMatrix velk-read check", 0, 4, -75.0},
  };
  TempFolder folder;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text);
    const ModuleMatrix m = encodeDataMatrix(c.text, c.size);
    ASSERT_TRUE(m.ok()) << m.error;
    const Rendered r = render(m, c.modulePx, c.angle, false);
    const std::string file = folder.file("dm" + std::to_string(i) + ".png");
    ASSERT_TRUE(cv::imwrite(file, r.image));

    const Output out = run(std::string("'") + VELK_READ_TOOL + "' --data '" + folder.path() +
                           "' --only dm '" + file + "'");
    EXPECT_EQ(out.exitCode, 0);
    ASSERT_EQ(out.lines.size(), 1u);
    const std::string& line = out.lines[0];
    const size_t tab1 = line.find('\t');
    ASSERT_NE(tab1, std::string::npos);
    const size_t tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos);
    EXPECT_EQ(line.substr(0, tab1), c.text);
    const std::string id = line.substr(tab1 + 1, tab2 - tab1 - 1);
    EXPECT_EQ(id.substr(0, 2), "]d");
    EXPECT_EQ(id.size(), 3u);
    // Four "x,y" corners inside the image.
    std::istringstream corners(line.substr(tab2 + 1));
    int count = 0;
    for (std::string pt; corners >> pt; ++count) {
      double x = -1, y = -1;
      ASSERT_EQ(std::sscanf(pt.c_str(), "%lf,%lf", &x, &y), 2) << pt;
      EXPECT_GE(x, 0.0);
      EXPECT_GE(y, 0.0);
      EXPECT_LE(x, r.image.cols);
      EXPECT_LE(y, r.image.rows);
    }
    EXPECT_EQ(count, 4);
  }
}

// Dot-printed symbols through the driver's normal DataMatrix set (full resolution, then the
// half-resolution dot pass).
TEST(VelkRead, ReadsDotPrintedSymbols) {
  const std::vector<std::pair<std::string, double>> cases = {{"DOTTY 12345", 0.0},
                                                             {"Dotted lot 0815", 40.0}};
  TempFolder folder;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    const ModuleMatrix m = encodeDataMatrix(cases[i].first);
    ASSERT_TRUE(m.ok()) << m.error;
    const std::string file = folder.file("dots" + std::to_string(i) + ".png");
    ASSERT_TRUE(cv::imwrite(file, renderDots(m, 10, 6, cases[i].second)));
    const Output out = run(std::string("'") + VELK_READ_TOOL + "' --data '" + folder.path() +
                           "' --only dm '" + file + "'");
    EXPECT_EQ(out.exitCode, 0);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].substr(0, out.lines[0].find('\t')), cases[i].first);
  }
}

}  // namespace
}  // namespace velk::test
