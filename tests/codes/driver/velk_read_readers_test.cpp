// Which readers velk-read runs: those --only names, else those the data folder's "CPS.yml"
// switches on, else every reader (the library's own default is DataMatrix alone).
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/symbol_render.h"
#include "support/temp_folder.h"
#include "support/zint_symbols.h"

namespace velk::test {
namespace {

struct Symbol {
  int symbology;
  std::string text;
};
// One symbol of each reader: DataMatrix, QR Code, the linear reader, PDF417, Aztec.
const std::vector<Symbol> kSymbols = {{BARCODE_DATAMATRIX, "READERS DM 0123"},
                                      {BARCODE_QRCODE, "READERS QR 0123"},
                                      {BARCODE_CODE128, "READERS-128"},
                                      {BARCODE_PDF417, "READERS PDF417"},
                                      {BARCODE_AZTEC, "READERS AZTEC 0123"}};

// The symbols side by side on one light canvas, each with its quiet zone.
cv::Mat canvasOfAll() {
  std::vector<cv::Mat> parts;
  int width = 0, height = 0;
  for (const Symbol& s : kSymbols) {
    ZintRequest r;
    r.symbology = s.symbology;
    r.data = s.text;
    RenderOptions o;
    o.modulePx = s.symbology == BARCODE_CODE128 ? 3 : 4;
    o.quiet = 10;
    o.rowHeights = s.symbology == BARCODE_PDF417 || s.symbology == BARCODE_CODE128;
    const ModuleMatrix m = encodeWithZint(r);
    EXPECT_TRUE(m.ok()) << m.error;
    parts.push_back(renderModules(m, o).image);
    width += parts.back().cols;
    height = std::max(height, parts.back().rows);
  }
  cv::Mat canvas(height, width, CV_8U, cv::Scalar(255));
  int x = 0;
  for (const cv::Mat& p : parts) {
    p.copyTo(canvas(cv::Rect(x, 0, p.cols, p.rows)));
    x += p.cols;
  }
  return canvas;
}

// The texts velk-read prints (the first field of each line), sorted.
std::vector<std::string> textsRead(const std::string& arguments) {
  const CommandOutput out = runCommand(std::string("'") + VELK_READ_TOOL + "' " + arguments);
  EXPECT_EQ(out.exitCode, 0) << arguments;
  std::vector<std::string> texts;
  for (const std::string& line : out.lines)
    if (!line.empty()) texts.push_back(line.substr(0, line.find('\t')));
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(VelkReadReaders, EveryReaderUnlessOnlyOrTheSettingsFileChoose) {
  TempFolder folder;
  const std::string image = folder.file("all.png");
  ASSERT_TRUE(cv::imwrite(image, canvasOfAll()));
  std::vector<std::string> all;
  for (const Symbol& s : kSymbols) all.push_back(s.text);
  std::sort(all.begin(), all.end());

  const std::string data = "--data '" + folder.path() + "' ";
  EXPECT_EQ(textsRead(data + "'" + image + "'"), all) << "no --only, no \"CPS.yml\"";
  EXPECT_EQ(textsRead(data + "--only dm --only aztec '" + image + "'"),
            (std::vector<std::string>{"READERS AZTEC 0123", "READERS DM 0123"}));

  // QR Code ("EPISODE 5") alone switched on in the data folder.
  std::string settings = "%YAML:1.0\n---\n";
  for (int i = 1; i <= 7; ++i)
    settings += "EPISODE " + std::to_string(i) + ": " + (i == 5 ? "1" : "0") + "\n";
  folder.write("CPS.yml", settings + "DEPTH: 1\n");
  EXPECT_EQ(textsRead(data + "'" + image + "'"), std::vector<std::string>{"READERS QR 0123"});
  EXPECT_EQ(textsRead(data + "--only linear '" + image + "'"),
            std::vector<std::string>{"READERS-128"});
}

TEST(VelkReadReaders, HelpSaysWhichReadersRead) {
  const CommandOutput out = runCommand(std::string("'") + VELK_READ_TOOL + "' --help");
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_NE(out.text.find("usage: velk-read"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("every"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("\"CPS.yml\""), std::string::npos) << out.text;
}

}  // namespace
}  // namespace velk::test
