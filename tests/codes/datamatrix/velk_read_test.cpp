// velk-read on rendered libzint DataMatrix symbols: one line per symbol with its text,
// identifier and corners, exit 0; and the driver's DataMatrix instances on dot-printed symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "codes/datamatrix/context.h"
#include "codes/driver.h"
#include "core/core.h"
#include "render_fixture.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

using Output = velk::test::CommandOutput;
using velk::test::runCommand;

// Works from the outside: each case is rendered to a PNG, the built tool runs on it as a separate
// process, and only its exit code and printed lines are judged.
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

    // Single quotes keep the tool path, the data folder and the file as one argument each, even
    // when a temporary path holds spaces.
    const Output out = runCommand(std::string("'") + VELK_READ_TOOL + "' --data '" + folder.path() +
                                  "' --only dm '" + file + "'");
    EXPECT_EQ(out.exitCode, 0);
    // An assert, because the next line indexes the first printed line, which does not exist when
    // nothing was read.
    ASSERT_EQ(out.lines.size(), 1u);
    const std::string& line = out.lines[0];
    // A line splits at its first two tabs into text, identifier and corners, so the texts in the
    // table must hold no tab themselves.
    const size_t tab1 = line.find('\t');
    ASSERT_NE(tab1, std::string::npos);
    const size_t tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos);
    EXPECT_EQ(line.substr(0, tab1), c.text);
    // For "HELLO WORLD" the tabs stand at 11 and 15, so this takes 15 - 11 - 1 = 3 characters from
    // position 12.
    const std::string id = line.substr(tab1 + 1, tab2 - tab1 - 1);
    EXPECT_EQ(id.substr(0, 2), "]d");
    EXPECT_EQ(id.size(), 3u);
    // Four "x,y" corners inside the image.
    std::istringstream corners(line.substr(tab2 + 1));
    int count = 0;
    // Corners are separated by white space. The count rises once per token until the stream runs
    // out, so a missing or an extra corner shows in the check after the loop.
    for (std::string pt; corners >> pt; ++count) {
      double x = -1, y = -1;
      ASSERT_EQ(std::sscanf(pt.c_str(), "%lf,%lf", &x, &y), 2) << pt;
      EXPECT_GE(x, 0.0);
      EXPECT_GE(y, 0.0);
      // The width and height themselves pass, since a corner may lie on the outer edge of the last
      // pixel.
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
    const Output out = runCommand(std::string("'") + VELK_READ_TOOL + "' --data '" + folder.path() +
                                  "' --only dm '" + file + "'");
    EXPECT_EQ(out.exitCode, 0);
    ASSERT_EQ(out.lines.size(), 1u);
    // Only the text is compared here; identifier and corners are covered by the test above.
    EXPECT_EQ(out.lines[0].substr(0, out.lines[0].find('\t')), cases[i].first);
  }
}

}  // namespace
}  // namespace velk::test

namespace velk::test {
namespace {

// Each of the driver's three DataMatrix instances reaches the dot pass: dot-printed symbols,
// evenly and unevenly lit, are read there, flagged as half-resolution results.
TEST(DriverSets, EveryDataMatrixSetReadsDotPrintedSymbolsInTheDotPass) {
  TempFolder data;
  // The path is global state of the engine. The folder object lives to the end of the test, so it
  // is there for the load, every decode and the unload.
  PathToSaveFiles = data.path();
  ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
  // Two texts at three angles, each evenly and unevenly lit, make twelve images for every
  // instance.
  std::vector<std::pair<cv::Mat, std::string>> images;
  for (const std::string text : {"A1B2C3", "Lot 4711 exp 2027-03 serial 000123"})
    for (double angle : {0.0, 23.0, 147.0}) {
      const ModuleMatrix m = encodeDataMatrix(text);
      ASSERT_TRUE(m.ok()) << m.error;
      const cv::Mat dots = renderDots(m, 12, 6, angle);
      images.emplace_back(dots, text);
      images.emplace_back(unevenLight(dots), text);
    }
  for (int slot : {toIndex(velk::codes::DecOptSlot::DataMatrix),
                   toIndex(velk::codes::DecOptSlot::DataMatrixDeep),
                   toIndex(velk::codes::DecOptSlot::DataMatrixAdd)}) {
    SCOPED_TRACE(slot);
    // The slots hold untyped pointers; this cast is right only because the three listed slots
    // belong to DataMatrix instances.
    auto* o = static_cast<TDM_DecOpt*>(pDecOpts[slot]);
    ASSERT_NE(o, nullptr);
    EXPECT_GT(o->options.imageMode, 2) << "deep mode";
    EXPECT_EQ(o->options.resolutionMode, 3) << "full resolution, then the dot pass";
    int dotReads = 0;
    for (const auto& [image, text] : images) {
      // The decoder takes one pointer per row, so padding between rows does not matter. The
      // pointers borrow the image's pixels, which must stay alive through the call.
      std::vector<const uint8_t*> rows(image.rows);
      for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
      DM_Decode(o, image.rows, image.cols, rows.data());
      for (int32_t i = 0; i < DM_GetImageInfo(o)->count; ++i) {
        const TDM_Info* r = DM_GetInfo(o, i);
        // A result counts only if it decoded, came from the half-resolution pass and matches the
        // text by its stated length; a full-resolution read of the same symbol does not.
        if (r->decodeStatus >= 0 && r->halfResolution == 1 &&
            std::string(r->data, r->length) == text)
          ++dotReads;
      }
    }
    // One hit among the twelve images is enough: the point is that each instance gets as far as
    // the dot pass, not how often it reads.
    EXPECT_GE(dotReads, 1);
  }
  EXPECT_TRUE(DisconnectDM());
}

}  // namespace
}  // namespace velk::test
