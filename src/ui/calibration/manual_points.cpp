// The manual grid and its file "ManualPoints.yml": Y rows x X columns of two-channel floats,
// element (y, x) holding point [x][y].
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <stdexcept>

#include "core/core.h"
#include "ui/calibration/distortion_set.h"

namespace velk::ui::calibration {

// Keeps the process-wide grid of dragged points and moves it to and from its YAML file. The array
// is indexed [x][y] but the matrix is addressed (row y, column x), so both copying loops swap the
// indices. Neither direction lets a file error out: it is printed and the caller carries on.
// Reading overwrites just the points the file covers and returns their extent.
cv::Point2f ManualPoints[kManualPointsMax][kManualPointsMax];

std::string manualPointsFile() { return PathToSaveFiles + "ManualPoints.yml"; }

void writeManualPoints(int32_t xCount, int32_t yCount) {
  // Keeps the matrix non-empty and the array index in range: 0 becomes 1 and 40 becomes 30.
  xCount = std::clamp(xCount, 1, kManualPointsMax);
  yCount = std::clamp(yCount, 1, kManualPointsMax);
  cv::Mat grid(yCount, xCount, CV_32FC2);
  for (int y = 0; y < yCount; ++y)
    for (int x = 0; x < xCount; ++x)
      grid.at<cv::Vec2f>(y, x) = cv::Vec2f(ManualPoints[x][y].x, ManualPoints[x][y].y);
  try {
    cv::FileStorage out(manualPointsFile(), cv::FileStorage::WRITE);
    if (!out.isOpened()) throw std::runtime_error("cannot be opened");
    out << "Manual Points" << grid;
  } catch (...) {
    std::printf("%s not written\n", manualPointsFile().c_str());
  }
}

cv::Size readManualPoints() {
  const std::string file = manualPointsFile();
  std::error_code absent;
  // With the error code the check does not throw; a failed query counts as absent.
  if (!std::filesystem::exists(file, absent)) return {};
  cv::Mat grid;
  try {
    cv::FileStorage in(file, cv::FileStorage::READ);
    if (!in.isOpened()) throw std::invalid_argument("unreadable");
    const cv::FileNode node = in["Manual Points"];
    // OpenCV stores a matrix as a map node, so a plain number or list under this key is refused.
    if (node.empty() || !node.isMap()) throw std::invalid_argument("no grid");
    node >> grid;
    if (grid.empty() || grid.channels() != 2 || (grid.depth() != CV_32F && grid.depth() != CV_64F))
      throw std::invalid_argument("not two-channel floats");
    grid.convertTo(grid, CV_32FC2);
    // Checked after narrowing, so a double too large for a float is refused too. ManualPoints is
    // untouched until this passes.
    if (!cv::checkRange(grid, true)) throw std::invalid_argument("not finite");
  } catch (...) {
    std::printf("%s ignored: no grid of points in it\n", file.c_str());
    return {};
  }
  // The array holds 30 x 30: a larger grid gives what fits.
  const int rows = std::min(grid.rows, kManualPointsMax);
  const int columns = std::min(grid.cols, kManualPointsMax);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const cv::Vec2f p = grid.at<cv::Vec2f>(y, x);
      ManualPoints[x][y] = cv::Point2f(p[0], p[1]);
    }
  return {columns, rows};
}

}  // namespace velk::ui::calibration
