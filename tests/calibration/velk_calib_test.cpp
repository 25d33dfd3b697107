// velk-calib as a user runs it: chessboard images in a folder, the lens model on its output.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/aruco.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "calibration/charuco_fixture.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace {

// Runs the calibration tool as a separate process and judges it by its exit status, the text it
// prints and the image files it writes. The calibrating tests write rendered board views to a
// temporary folder, pass the paths through velkCalib and look up the model's lines in the returned
// text. Standard error is merged into that text, so a failed status check can show the tool's own
// message. The remaining tests cover blank pictures, printable boards, the perspective command and
// unusable arguments.
struct ToolRun {
  int status = -1;
  std::string out;
};

// The arguments are pasted unchanged into one command line, so a caller has to supply separating
// spaces and quote a path or pattern that must stay whole.
ToolRun velkCalib(const std::string& args) {
  const auto out = velk::test::runCommand(std::string(VELK_CALIB_TOOL) + " " + args + " 2>&1");
  return {out.exitCode, out.text};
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
  // Checked before the scan below, which adds this position to a pointer: npos would take it out
  // of the text. The leading newline in the key ties the match to the start of a line.
  ASSERT_NE(at("\nfx "), std::string::npos) << run.out;
  ASSERT_EQ(std::sscanf(run.out.c_str() + at("\nfx "), "\nfx %lf fy %lf cx %lf cy %lf", &fx, &fy,
                        &cx, &cy),
            4);
  ASSERT_EQ(std::sscanf(run.out.c_str() + at("\nrms "), "\nrms %lf", &rms), 1);
  // One percent either side of 1100, the same band the tick test gives to expectCalibrated as 1100
  // and 11.
  EXPECT_GE(fx, 1089);
  EXPECT_LE(fx, 1111);
  EXPECT_GE(fy, 1089);
  EXPECT_LE(fy, 1111);
  EXPECT_EQ(cx, 640);
  EXPECT_EQ(cy, 512);
  EXPECT_LT(rms, 0.5);
  EXPECT_NE(at("\nDist_enable 1\n"), std::string::npos) << run.out;
  // Twelve images go in but ten views are expected, the same number as in the tick test with the
  // same poses.
  EXPECT_NE(at("\nviews 10\n"), std::string::npos) << run.out;
}

// The model velk-calib printed.
struct PrintedLens {
  double fx = 0, fy = 0, cx = 0, cy = 0, rms = -1;
  bool enabled = false;
};

// A line that is missing leaves its fields at their defaults instead of failing here. Without an
// fx line, for example, fx stays 0 and expectCalibrated rejects it against the wanted focal
// length.
PrintedLens printedLens(const std::string& out) {
  PrintedLens lens;
  const auto fx = out.find("\nfx "), rms = out.find("\nrms ");
  if (fx != std::string::npos)
    std::sscanf(out.c_str() + fx, "\nfx %lf fy %lf cx %lf cy %lf", &lens.fx, &lens.fy, &lens.cx,
                &lens.cy);
  if (rms != std::string::npos) std::sscanf(out.c_str() + rms, "\nrms %lf", &lens.rms);
  // The newlines on both sides demand the whole line, so a value such as 10 would not count as 1.
  lens.enabled = out.find("\nDist_enable 1\n") != std::string::npos;
  return lens;
}

// A 1280 x 1024 model with fx = fy = focal (within tolerance), centred, fitting well.
void expectCalibrated(const std::string& out, double focal, double tolerance) {
  const PrintedLens lens = printedLens(out);
  EXPECT_NEAR(lens.fx, focal, tolerance) << out;
  EXPECT_NEAR(lens.fy, focal, tolerance);
  EXPECT_EQ(lens.cx, 640);
  EXPECT_EQ(lens.cy, 512);
  EXPECT_LT(lens.rms, 0.5);
  EXPECT_TRUE(lens.enabled);
}

TEST(VelkCalib, CalibratesFromTwelveCharucoImages) {
  velk::test::TempFolder folder;
  std::string files;
  int index = 0;
  for (const auto& view : velk::test::charucoViews({}, 12)) {
    const std::string file = folder.file("view" + std::to_string(index++) + ".png");
    ASSERT_TRUE(cv::imwrite(file, view.image));
    files += " " + file;
  }
  const ToolRun run = velkCalib("charuco 5x7" + files);
  ASSERT_EQ(run.status, 0) << run.out;
  // Accepts 1632.65 to 1632.75, far narrower than the 11 pixels allowed for the chessboard.
  expectCalibrated(run.out, 1632.7, 0.05);
}

TEST(VelkCalib, TicksASequenceAsTheDialogDoes) {
  velk::test::TempFolder folder;
  velk::test::LensModel lens;
  lens.dist = {-0.2, 0, 0, 0, 0};
  int index = 0;
  for (const auto& pose : velk::test::seededPoses(lens, {9, 6}, 12, 51)) {
    char name[32];
    // Two digits with a leading zero, view00.png to view11.png, because the tool gets the pattern
    // view%02d.png instead of a file list.
    std::snprintf(name, sizeof name, "view%02d.png", index++);
    ASSERT_TRUE(
        cv::imwrite(folder.file(name), velk::test::renderBoardView(lens, {9, 6}, pose).image));
  }
  const std::string picture = folder.file("p.png");
  const ToolRun run =
      velkCalib("chess 9x6 --tick --picture " + picture + " '" + folder.file("view%02d.png") + "'");
  ASSERT_EQ(run.status, 0) << run.out;
  expectCalibrated(run.out, 1100, 11);
  EXPECT_NE(run.out.find("\nviews 10\n"), std::string::npos) << run.out;

  // The last picture: the worker's last corners in colour and the covered areas in green over
  // a grey scene.
  const cv::Mat shown = cv::imread(picture, cv::IMREAD_COLOR);
  // imread gives an empty image when it cannot read the file, so this stops the test before the
  // channels are split and indexed.
  ASSERT_EQ(shown.size(), cv::Size(1280, 1024));
  std::vector<cv::Mat> bgr;
  cv::split(shown, bgr);
  // Channels are in blue, green, red order. A grey pixel has three equal values and fails both
  // masks: 120 is not above 120 + 30, so only drawn colour is counted.
  cv::Mat greenish = (bgr[1] > bgr[0] + 30) & (bgr[1] > bgr[2] + 30);
  cv::Mat reddish = (bgr[2] > bgr[1] + 60) & (bgr[2] > bgr[0] + 60);
  // About 7.6 percent of the 1280 x 1024 = 1310720 pixels.
  EXPECT_GT(cv::countNonZero(greenish), 100000);
  EXPECT_GT(cv::countNonZero(reddish), 50);
}

TEST(VelkCalib, BlankTicksDoNotCalibrate) {
  velk::test::TempFolder folder;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(cv::imwrite(folder.file("blank" + std::to_string(i) + ".png"),
                            cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(180))));
  for (const char* board : {"chess 9x6", "charuco 5x7"}) {
    const ToolRun run =
        velkCalib(std::string(board) + " --tick '" + folder.file("blank%d.png") + "'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("tick 3: views 0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Dist_enable 0"), std::string::npos) << run.out;
  }
}

TEST(VelkCalib, PrintableCharucoBoardIsDetected) {
  velk::test::TempFolder folder;
  const ToolRun run = velkCalib("board charuco 5x7 --square 80 " + folder.file("board.png"));
  ASSERT_EQ(run.status, 0) << run.out;
  const cv::Mat board = cv::imread(folder.file("board.png"), cv::IMREAD_GRAYSCALE);
  EXPECT_EQ(board.size(), cv::Size(6 * 80, 8 * 80));
  std::vector<std::vector<cv::Point2f>> corners;
  std::vector<int> ids;
  // The dictionary has to be the one the tool draws with, or the markers would not be recognised.
  cv::aruco::detectMarkers(board, cv::aruco::getPredefinedDictionary(cv::aruco::DICT_7X7_1000),
                           corners, ids);
  // A 5 x 7 board has 35 squares, and its markers sit in the 17 white ones.
  EXPECT_EQ(ids.size(), 17u);
  EXPECT_EQ(velkCalib("board charuco 1x7 --square 80 " + folder.file("b.png")).status, 2);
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
  // 9 x 6 counts inner corners, which makes 10 x 7 squares; one further square on each side gives
  // 12 x 9.
  EXPECT_EQ(board.size(), cv::Size(12 * 40, 9 * 40));

  run = velkCalib(
      "perspective --size 1280x1024 --corners 100,120,900,80,60,700,1000,820 "
      "--square 110");
  ASSERT_EQ(run.status, 0) << run.out;
  // A and D end up 1151 - 128 = 1023 pixels apart across and 1023 down: a square as high as the
  // image, centred with (1280 - 1024) / 2 = 128 pixels to its left. The scale below is the
  // square's 110 mm over that side, 110 / 1023 = 0.107527.
  EXPECT_NE(run.out.find("A (100.00, 120.00) -> (128.00, 0.00)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("D (1000.00, 820.00) -> (1151.00, 1023.00)"), std::string::npos);
  EXPECT_NE(run.out.find("scale 0.107527 mm/px"), std::string::npos);

  // Status 2 stands for a command line the tool cannot use, as opposed to 1 for pictures without a
  // board.
  EXPECT_EQ(velkCalib("chess").status, 2);
  EXPECT_EQ(velkCalib("perspective --size 0x5 --corners 1,2").status, 2);
}

}  // namespace
