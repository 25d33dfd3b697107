// The chessboard worker pass: detection, take requests, stored views and its failure paths.
#include <chrono>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/calibration_fixture.h"

namespace {

using velk::calibration::shared;
using velk::test::BoardView;
using velk::test::LensModel;

// Runs the chessboard search on rendered views and reads the outcome from chessSnapshot, the
// calibration flags and the stored view count. A pass with true raises a take request; one with
// false leaves an earlier request pending. The request is met by the first frame that shows the
// board, whose corners then go to ImagePoints while FramesTaken rises. The last test uses
// startChessSearch instead, which works in the background, so it waits for idle workers before
// reading results.
class ChessWorker : public velk::test::CalibrationTest {
 protected:
  // The two views are rendered once, on first use, and shared by the tests, so index must be 0 or
  // 1 and nobody may draw into the images.
  static const BoardView& view(int index) {
    static const std::vector<BoardView> views = [] {
      const LensModel lens;
      std::vector<BoardView> out;
      for (const auto& pose : velk::test::seededPoses(lens, {9, 6}, 2, 7))
        out.push_back(velk::test::renderBoardView(lens, {9, 6}, pose));
      return out;
    }();
    return views[index];
  }
  static cv::Mat blank() { return cv::Mat(1024, 1280, CV_8UC3, cv::Scalar(200, 200, 200)); }
};

TEST_F(ChessWorker, BoardPositionsAreRowFirst) {
  // The entry put in beforehand must disappear: appending would give 55 positions instead of 54.
  std::vector<cv::Point3f> positions{{5, 5, 5}};
  calcBoardCornerPositions(positions);
  ASSERT_EQ(positions.size(), 54u);
  // The row goes in x and the column in y: k = 10 is (1, 1, 0).
  for (int k = 0; k < 54; ++k) EXPECT_EQ(positions[k], cv::Point3f(k / 9, k % 9, 0)) << k;
}

TEST_F(ChessWorker, DetectorPointKIsBoardPositionNineRPlusC) {
  // Stored point k = 9 r + c lies on board row r, column c, the position the calibration pairs
  // it with, up to where the detector starts: the board looks the same turned half round or
  // seen from its back.
  pass(view(0).image, true);
  const auto corners = velk::calibration::chessSnapshot().ImagePoints.at(0);
  const auto& truth = view(0).corners;
  ASSERT_EQ(corners.size(), 54u);
  // Tries the four possible starting corners. With both flips, k = 10 becomes row 4, column 7,
  // which is truth[43]. The worst of the 54 distances counts, so one orientation has to fit all
  // the points.
  double best = 1e30;
  for (bool flipRows : {false, true})
    for (bool flipColumns : {false, true}) {
      double worst = 0;
      for (int k = 0; k < 54; ++k) {
        const int r = flipRows ? 5 - k / 9 : k / 9, c = flipColumns ? 8 - k % 9 : k % 9;
        worst = std::max(worst, double(cv::norm(corners[k] - truth[9 * r + c])));
      }
      best = std::min(best, worst);
    }
  EXPECT_LT(best, 0.3);
}

TEST_F(ChessWorker, CornersStayForDrawingWithoutTake) {
  pass(view(0).image, false);
  const auto chess = velk::calibration::chessSnapshot();
  EXPECT_TRUE(calibration.CornersFound);
  EXPECT_EQ(chess.Corners.size(), 54u);
  EXPECT_EQ(chess.BoardSize, cv::Size(9, 6));
  EXPECT_TRUE(chess.ImagePoints.empty());
  EXPECT_EQ(calibration.FramesTaken, 0);
}

TEST_F(ChessWorker, FastSearchMissEmptiesCorners) {
  // Fills Corners first, so the empty list afterwards is the work of the miss.
  pass(view(0).image, false);
  pass(blank(), false);
  EXPECT_FALSE(calibration.CornersFound);
  EXPECT_TRUE(velk::calibration::chessSnapshot().Corners.empty());
}

TEST_F(ChessWorker, TakeWaitsForAFrameWithTheBoard) {
  pass(blank(), true);
  EXPECT_TRUE(calibration.TakePoints);
  EXPECT_EQ(storedViews(), 0);
  pass(view(1).image, false);  // the request made earlier is still pending
  EXPECT_FALSE(calibration.TakePoints);
  EXPECT_TRUE(calibration.PatternFound);
  EXPECT_EQ(storedViews(), 1);
  EXPECT_EQ(calibration.FramesTaken, 1);
  // Refined corners are stored as the last detection too.
  const auto chess = velk::calibration::chessSnapshot();
  EXPECT_EQ(chess.Corners, chess.ImagePoints[0]);
}

TEST_F(ChessWorker, FramesWithoutTheRightBoardStoreNothing) {
  cv::Mat noise(1024, 1280, CV_8UC3);
  cv::randu(noise, 0, 255);
  // A 7 by 7 pattern needs more rows than the 9 by 6 board has, so even a clear view of that board
  // has to count as a miss.
  calibration.Nunber_X = 7;
  calibration.Nunber_Y = 7;
  const cv::Mat nineBySix = view(0).image;
  for (const cv::Mat& image : {blank(), noise, nineBySix}) {
    pass(image, true);
    EXPECT_FALSE(calibration.CornersFound);
    EXPECT_TRUE(calibration.TakePoints);
  }
  EXPECT_EQ(storedViews(), 0);
  EXPECT_EQ(calibration.FramesTaken, 0);
  EXPECT_FALSE(calibration.Dist_enable);
}

TEST_F(ChessWorker, FailedPassesKeepTheViewsAndClearBusy) {
  // With one view stored beforehand, a count of 1 after a failed pass rules out both a lost view
  // and an added one.
  pass(view(0).image, true);
  ASSERT_EQ(storedViews(), 1);
  cv::Mat grey;
  cv::cvtColor(view(1).image, grey, cv::COLOR_BGR2GRAY);

  struct Case {
    const char* what;
    cv::Mat image;
    cv::Size board;
  } cases[] = {
      {"no frame", cv::Mat(), {9, 6}},
      {"board size refused", view(1).image, {2, 6}},
      {"negative board size", view(1).image, {9, -6}},
      // A grey frame passes detection and throws in the grey conversion of the take.
      {"throwing pass", grey, {9, 6}},
  };
  for (const auto& c : cases) {
    // OpenCV's chessboard search accepts only sizes above 2 in both directions, so 2 by 6 and 9 by
    // -6 cannot be searched. The size is set anew per case because the previous one leaves its own
    // behind.
    calibration.Nunber_X = c.board.width;
    calibration.Nunber_Y = c.board.height;
    testing::internal::CaptureStdout();
    pass(c.image, true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error Chess found \n"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(storedViews(), 1) << c.what;
  }
}

TEST_F(ChessWorker, StarterHandsOverOneFrameAtATime) {
  // While a worker runs the frame is not touched and no second worker starts.
  shared(calibration.DetectBusy).store(true);
  EXPECT_FALSE(velk::calibration::startChessSearch(view(0).image));
  EXPECT_TRUE(DistframeSearch.empty());
  shared(calibration.DetectBusy).store(false);

  // Raised before the start, so the worker finds the request when it reaches the frame.
  shared(calibration.TakePoints).store(true);
  ASSERT_TRUE(velk::calibration::startChessSearch(view(0).image));
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(30)));
  // The acquire order keeps the reads below from moving ahead of this check.
  ASSERT_FALSE(shared(calibration.DetectBusy).load(std::memory_order_acquire));
  EXPECT_EQ(shared(calibration.FramesTaken).load(), 1);
  EXPECT_EQ(storedViews(), 1);
  // No new take request here: this start finds corners without asking for a stored view. That it
  // succeeds also shows that the first worker released the busy flag.
  ASSERT_TRUE(velk::calibration::startChessSearch(view(1).image));
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(30)));
  EXPECT_EQ(velk::calibration::chessSnapshot().Corners.size(), 54u);
}

}  // namespace
