// velk-calib as a user runs it: chessboard images in a folder, the lens model on its output.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "support/board_views.h"
#include "support/temp_folder.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string out;
};

ToolRun velkCalib(const std::string& args) {
  ToolRun run;
  FILE* pipe = popen((std::string(VELK_CALIB_TOOL) + " " + args + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(VelkCalib, CalibratesFromTwelveBoardImages) {
  velk::test::TempFolder folder;
  velk::test::LensModel lens;
  lens.dist = {-0.2, 0, 0, 0, 0};
  std::string files;
  int index = 0;
  for (const auto& pose : velk::test::seededPoses(lens, {9, 6}, 12, 51)) {
    const std::string file = folder.file("view" + std::to_string(index++) + ".png");
    ASSERT_TRUE(cv::imwrite(file, velk::test::renderBoardView(lens, {9, 6}, pose).image));
    files += " " + file;
  }
  const ToolRun run = velkCalib("chess 9x6" + files);
  ASSERT_EQ(run.status, 0) << run.out;
  double fx = 0, fy = 0, cx = 0, cy = 0, rms = -1;
  const auto at = [&](const char* key) { return run.out.find(key); };
  ASSERT_NE(at("\nfx "), std::string::npos) << run.out;
  ASSERT_EQ(std::sscanf(run.out.c_str() + at("\nfx "), "\nfx %lf fy %lf cx %lf cy %lf", &fx, &fy,
                        &cx, &cy),
            4);
  ASSERT_EQ(std::sscanf(run.out.c_str() + at("\nrms "), "\nrms %lf", &rms), 1);
  EXPECT_GE(fx, 1089);
  EXPECT_LE(fx, 1111);
  EXPECT_GE(fy, 1089);
  EXPECT_LE(fy, 1111);
  EXPECT_EQ(cx, 640);
  EXPECT_EQ(cy, 512);
  EXPECT_LT(rms, 0.5);
  EXPECT_NE(at("\nDist_enable 1\n"), std::string::npos) << run.out;
  EXPECT_NE(at("\nviews 10\n"), std::string::npos) << run.out;
}

TEST(VelkCalib, BlankImageIsNoBoard) {
  velk::test::TempFolder folder;
  const std::string file = folder.file("blank.png");
  ASSERT_TRUE(cv::imwrite(file, cv::Mat(1024, 1280, CV_8UC3, cv::Scalar::all(180))));
  const ToolRun run = velkCalib("chess 9x6 " + file);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("blank.png: no board"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Dist_enable 0"), std::string::npos) << run.out;
}

TEST(VelkCalib, BoardAndPerspectiveCommands) {
  velk::test::TempFolder folder;
  ToolRun run = velkCalib("board chess 9x6 --square 40 " + folder.file("board.png"));
  ASSERT_EQ(run.status, 0) << run.out;
  const cv::Mat board = cv::imread(folder.file("board.png"), cv::IMREAD_GRAYSCALE);
  EXPECT_EQ(board.size(), cv::Size(12 * 40, 9 * 40));

  run = velkCalib(
      "perspective --size 1280x1024 --corners 100,120,900,80,60,700,1000,820 "
      "--square 110");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("A (100.00, 120.00) -> (128.00, 0.00)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("D (1000.00, 820.00) -> (1151.00, 1023.00)"), std::string::npos);
  EXPECT_NE(run.out.find("scale 0.107527 mm/px"), std::string::npos);

  EXPECT_EQ(velkCalib("chess").status, 2);
  EXPECT_EQ(velkCalib("perspective --size 0x5 --corners 1,2").status, 2);
}

}  // namespace
