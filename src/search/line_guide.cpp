// The line guide: a white line from the middle of one image side to the first edge met
// looking inward from it, and the exports that switch and tune it.
#include <opencv2/imgproc.hpp>

#include "search/search.h"

std::atomic<bool> isLineSearch{false};
std::atomic<int32_t> SideLine{0};
std::atomic<bool> isLineSettingsShow{false};
std::atomic<int32_t> LineBlack{150};
std::atomic<int32_t> LineWhite{450};

namespace {

// Distance of the two side scan lines from the centre line.
constexpr int kScanLineOffset = 5;

// Where one side's scan starts, which lines it walks and in which direction.
struct SideScan {
  cv::Point start;
  bool alongRows;  // true: the scan lines are rows and the scan walks columns
  int centre;      // the centre scan line (row or column)
  int first;       // the first index walked
  int step;        // +1 or -1
  int length;      // indices walked
};

SideScan sideScan(int side, int rows, int cols) {
  switch (side) {
    case 0:
      return {{0, rows / 2}, true, rows / 2, 0, 1, cols};
    case 1:
      return {{cols / 2, rows}, false, cols / 2, rows - 1, -1, rows};
    case 2:
      return {{cols, rows / 2}, true, rows / 2, cols - 1, -1, cols};
    default:
      return {{cols / 2, 0}, false, cols / 2, 0, 1, rows};
  }
}

// The three scan lines walk together, index by index. Each keeps the position of its first
// edge; a position of 0 means "none yet", so a hit at index 0 is counted but the line keeps
// looking. Lines outside a small image are not scanned.
cv::Point scanForEdge(const cv::Mat& edges, int side) {
  const SideScan scan = sideScan(side, edges.rows, edges.cols);
  const int lineCount = scan.alongRows ? edges.rows : edges.cols;
  int lines[3] = {scan.centre - kScanLineOffset, scan.centre, scan.centre + kScanLineOffset};
  int found[3] = {0, 0, 0};
  int hits = 0;
  for (int n = 0, i = scan.first; n < scan.length && hits < 3; ++n, i += scan.step) {
    for (int k = 0; k < 3; ++k) {
      if (lines[k] < 0 || lines[k] >= lineCount || found[k] != 0) continue;
      const uchar edge =
          scan.alongRows ? edges.at<uchar>(lines[k], i) : edges.at<uchar>(i, lines[k]);
      if (edge == 0) continue;
      found[k] = i;
      ++hits;
    }
  }
  const int mean = (found[0] + found[1] + found[2]) / 3;
  return scan.alongRows ? cv::Point(mean, scan.start.y) : cv::Point(scan.start.x, mean);
}

}  // namespace

void LineSearch(cv::Mat& ImageforLine, int side) {
  if (ImageforLine.empty()) return;
  cv::Mat work;
  if (ImageforLine.channels() == 1)
    work = ImageforLine.clone();
  else
    cv::cvtColor(ImageforLine, work, cv::COLOR_BGR2GRAY);

  const int black = LineBlack;
  const int white = LineWhite;
  if (black > 0) cv::threshold(work, work, black, 0, cv::THRESH_TOZERO);
  if (white < 255) {
    cv::Mat bright;
    cv::threshold(work, bright, white, 255, cv::THRESH_BINARY);
    cv::bitwise_or(work, bright, work);
  }
  if (isLineSettingsShow) ImageforLine = work.clone();

  cv::Mat edges;
  cv::Canny(work, edges, 150, 450, 3, false);

  cv::Point start(0, 0);
  cv::Point end(0, 0);
  if (side >= 0 && side <= 3) {
    start = sideScan(side, edges.rows, edges.cols).start;
    end = scanForEdge(edges, side);
  }
  cv::line(ImageforLine, start, end, cv::Scalar(255, 255, 255), 3);
}

VELK_API ReturnCode ShowLineInStream(bool Enable) {
  isLineSearch = Enable;
  return ReturnCode::Ok;
}

// C++ remainders keep the sign of the dividend: a negative side switches the scan off.
VELK_API ReturnCode rotateLineInStream(int32_t sideLine) {
  SideLine = sideLine % 4;
  return ReturnCode::Ok;
}

VELK_API ReturnCode ShowLineSettingsInStream(bool Enable) {
  isLineSettingsShow = Enable;
  return ReturnCode::Ok;
}

VELK_API ReturnCode blackLineInStream(int32_t blackLevel) {
  LineBlack = blackLevel % 256;
  return ReturnCode::Ok;
}

VELK_API ReturnCode whiteLineInStream(int32_t whiteLavel) {
  LineWhite = whiteLavel % 256;
  return ReturnCode::Ok;
}
