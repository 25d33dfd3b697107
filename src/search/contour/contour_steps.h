// Steps shared by the class-based and the older contour search.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

using ContourPoints = std::vector<cv::Point>;
using ContourList = std::vector<ContourPoints>;

// The units digit of SearchContourSetting::ContourAlgorithm.
enum class ContourPositionMethod : int32_t {
  CenterOfMass = 0,
  MinimalShape = 1,
};

namespace velk::search {

// Units and hundreds digit of ContourAlgorithm: position method and smoothing code.
inline int positionMethodOf(int contourAlgorithm) { return contourAlgorithm % 10; }
inline int smoothingOf(int contourAlgorithm) { return contourAlgorithm / 100 % 10; }

// To-zero below tozero (> 0) and every pixel above whiteCut (< 255) made white, in place.
void cutGreyLevels(cv::Mat& grey, int tozero, int whiteCut);

// Absolute closed perimeter.
double closedPerimeter(const ContourPoints& contour);
double closedPerimeter(const std::vector<cv::Point2f>& contour);

// Rotation of a contour by its minimum-area rectangle, folded once into [-89, 91].
double contourAngle(const std::vector<cv::Point2f>& points);
double contourAngle(const ContourPoints& contour);

// Centre by the position method: 0 the centroid of the moments, anything else the centre of
// the minimum-area rectangle.
cv::Point2f contourCentre(const ContourPoints& contour, int positionMethod);

// The polygon approximation of the searches: quality > 0 replaces the contour in place by its
// closed approximation with epsilon quality * perimeter * 0.0005.
void approximateContour(ContourPoints& contour, int quality);

// The template test: an empty contour or template fails; with the window, the contour's
// perimeter in millimetres (pixels * mmPerPx) must lie strictly between 0.4 and 1.6 times the
// template's; then the I3 shape distance must be at most maxDistance (0.001 when it is 0 or
// below). Throws what OpenCV throws.
bool matchesTemplate(const ContourPoints& contour, const std::vector<cv::Point2f>& templ,
                     double templatePerimeter, double mmPerPx, double maxDistance,
                     bool withPerimeter = true);

// A grey copy: a clone of a single-channel image, the BGR conversion otherwise.
cv::Mat greyCopy(const cv::Mat& image);

}  // namespace velk::search
