// The older one-shot contour search, its template tests and its statistics file.
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>

#include "core/core.h"
#include "frame/frame.h"
#include "search/contour/older_contour.h"

namespace {

using velk::search::closedPerimeter;

// Two decimals in the classic locale, whatever the host set.
std::string twoDecimals(double value) {
  std::ostringstream out;
  // A host locale with a decimal comma would otherwise change the numbers in the file.
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(2) << value;
  return out.str();
}

// The lock is held through the whole test because the global template and its perimeter are read
// in place and must belong together. An exception counts as no match, so one bad contour does not
// end the caller's loop.
bool olderTemplateTest(const ContourPoints& contour, double maxDistance, bool withPerimeter) {
  try {
    velk::platform::ScopedLock lock(CS_ContoursTemplate);
    return velk::search::matchesTemplate(contour, ContourTemplate, TemplateContourSize,
                                         calibration.Correlation_mm_px, maxDistance, withPerimeter);
  } catch (...) {
    std::printf("Error compare Contour with template \n");
    return false;
  }
}

// "CStat.yml": the template and, per contour, its length and both test results; skipped
// when the file cannot be written.
void writeContourStatistics(const ContourList& contours, double maxDistance) {
  try {
    cv::FileStorage fs("CStat.yml", cv::FileStorage::WRITE);
    if (!fs.isOpened()) return;
    {
      // Held just for the template's own entries; the tests in the loop below take this lock again
      // for each contour.
      velk::platform::ScopedLock lock(CS_ContoursTemplate);
      fs.writeComment("Template");
      fs << "TemplateContour" << ContourTemplate;
      fs << "TemplateLenght_mm" << twoDecimals(TemplateContourSize);
    }
    fs.writeComment("\nCountours:");
    for (size_t i = 0; i < contours.size(); ++i) {
      fs.writeComment(std::to_string(i));
      fs << "Lenght_mm"
         << twoDecimals(closedPerimeter(contours[i]) * calibration.Correlation_mm_px);
      fs << "Match" << (compareContoursWithTemplateSimple(contours[i], maxDistance) ? 1 : 0);
      fs << "Final_Status" << (compareContoursWithTemplate(contours[i], maxDistance) ? 1 : 0);
      fs.writeComment("\n");
    }
  } catch (...) {
    // The statistics are a by-product; the search result stands without them.
  }
}

// The central square: side the smaller dimension, centred along the longer one.
cv::Rect centralSquare(cv::Size size) {
  // A 640 x 480 image gives side 480 at x = 80, y = 0.
  const int side = std::min(size.width, size.height);
  return {(size.width - side) / 2, (size.height - side) / 2, side, side};
}

}  // namespace

ContourList ContourSearch(cv::Mat& image) {
  const SearchContourSetting settings = contourSetting;
  return ContourSearch(image, settings);
}

// Opening comes first so that small specks are gone before closing could join them to an object.
// The default border value keeps the area outside the image from affecting the result at its
// edges.
void olderCutAndMorph(cv::Mat& image, const SearchContourSetting& settings) {
  velk::search::cutGreyLevels(image, settings.ContourTozeroTreashhold,
                              settings.ContourTruncTreashhold);
  cv::morphologyEx(image, image, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)), cv::Point(-1, -1),
                   1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  cv::morphologyEx(image, image, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)), cv::Point(-1, -1),
                   1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
}

// Overwrites image with the prepared picture or, when the Canny threshold is above 0, with its
// edges, so callers pass a buffer they can lose. Holes inside objects are not returned, and each
// border pixel is kept, which leaves thinning to approximateContour.
ContourList ContourSearch(cv::Mat& image, const SearchContourSetting& settings) {
  olderCutAndMorph(image, settings);
  if (settings.ContourCannyTreashhold > 0)
    cv::Canny(image, image, settings.ContourCannyTreashhold, 255, 3);
  ContourList contours;
  cv::findContours(image, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  return contours;
}

bool compareContoursWithTemplate(const ContourPoints& contour, double maxDistance) {
  return olderTemplateTest(contour, maxDistance, true);
}

bool compareContoursWithTemplateSimple(const ContourPoints& contour, double maxDistance) {
  return olderTemplateTest(contour, maxDistance, false);
}

bool compareContourPerim(const ContourPoints& a, const ContourPoints& b) {
  // Strictly greater, since the sort needs equal contours to compare false both ways.
  return closedPerimeter(a) > closedPerimeter(b);
}

int ContourSearchXY(cv::Mat& image, float& X, float& Y) {
  // One copy of the global settings serves all steps of this search, even if they are changed
  // meanwhile.
  const SearchContourSetting settings = contourSetting;
  cv::Mat grey = velk::search::greyCopy(image);
  // The clone separates the square from the grey image before ContourSearch overwrites it. X and Y
  // are later given in pixels of this square.
  cv::Mat square = grey(centralSquare(grey.size())).clone();
  ContourList contours = ContourSearch(square, settings);
  if (contours.empty()) {
    X = Y = 0;
    return static_cast<int>(ReturnCode::NoContours);
  }
  // Longest first, so that kept.front() is the largest match further down. The order uses the
  // perimeters before approximation.
  std::stable_sort(contours.begin(), contours.end(), compareContourPerim);
  // Written before the approximation loop, so the file shows the lengths and test results of the
  // full contours, which can differ slightly from those that decide the result.
  writeContourStatistics(contours, settings.ContourMatchError);
  ContourList kept;
  for (ContourPoints& c : contours) {
    velk::search::approximateContour(c, settings.ContourQualityApprx);
    if (compareContoursWithTemplate(c, settings.ContourMatchError)) kept.push_back(c);
  }
  if (kept.empty()) {
    X = Y = 0;
    return static_cast<int>(ReturnCode::ContourNotFound);
  }
  const cv::Point2f centre = velk::search::contourCentre(
      kept.front(), velk::search::positionMethodOf(settings.ContourAlgorithm));
  X = centre.x;
  Y = centre.y;
  return static_cast<int>(kept.size() == 1 ? ReturnCode::Ok : ReturnCode::SeveralContoursFound);
}

VELK_API ReturnCode ContourSearchXY_Frame(float* X, float* Y) {
  if (!X || !Y) return ReturnCode::Error;
  return velk::core::guarded(ReturnCode::Error, [&] {
    // The frame copy is owned here and freed on each way out.
    std::unique_ptr<cv::Mat> copy(FrameC(true));
    if (!copy) return ReturnCode::Error;
    float x = 0, y = 0;
    const auto result = static_cast<ReturnCode>(ContourSearchXY(*copy, x, y));
    // The caller's values change for a single match alone; with several matches the code is
    // returned and X and Y stay as they were.
    if (result == ReturnCode::Ok) {
      *X = x;
      *Y = y;
    }
    return result;
  });
}
