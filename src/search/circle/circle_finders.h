// The circle finders of the circle search and the image steps they share.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "search/smoothing.h"

// What SearchCoinSettings::CoinAlgorithm selects; any other value finds nothing.
enum class CoinAlgorithmType : int32_t {
  Hough = 0,
  MinEnclosing = 1,
  Hough_line = 2,
  MinEnclosing_Line = 3,
};

// A found circle is (x, y, r); r = 0 means none.
using FoundCircle = cv::Vec3f;

// The first zoom of a Hough search of an image of that size: (pixels / 1,300,000) / 2 on
// integers above 1,300,000 pixels, never below 1.
int circleStartZoom(int columns, int rows);

// Radius window in full-size pixels from the expected radius (-1 = not given) and the image
// height. Empty (maximum < minimum) for images under 60 rows.
struct RadiusWindow {
  int minimum;
  int maximum;
};
RadiusWindow circleRadiusWindow(double expected, int rows);

// The zoom as it appears in the debug file names: fixed, six decimals, "C" locale.
std::string zoomText(double zoom);

// Grey, to-zero, white cut, opening, closing and inversion with the levels of the process-wide
// CoinSettings, in place. A failing step prints its number and the next one goes on.
void PreparingImage(cv::Mat& image);

// Hough search at a reduced size, refined in squares around the found circle at a quarter of
// the zoom per pass until a pass at zoom 1 has run. Writes the debug images of every pass to
// the current directory.
void HoughCircleZoom(cv::Mat image, double& zoom, int canny, int& minRadius, int& maxRadius,
                     cv::Rect roi, FoundCircle& circle);
// The pass image: a deep copy at zoom 1 or less (zoom then becomes 1), else resized by 1/zoom.
void ZoomImage(cv::Mat source, cv::Mat& destination, double& zoom);
// Cuts the pass image to the search rectangle at that zoom.
void checkROI(cv::Mat& image, cv::Rect roi, double zoom);
// Narrows the radius window and the search rectangle around the found circle for the next
// pass at a quarter of the zoom; false when the pass just run was at zoom 1.
bool checkZoom(double& zoom, int& minRadius, int& maxRadius, cv::Rect& roi, FoundCircle circle,
               cv::Size imageSize);
// The circle with the largest radius (the first of equal ones) of a non-empty list found at
// that zoom in the cut at roi, in full-size pixels.
FoundCircle largestCircleInFull(const std::vector<cv::Vec3f>& circles, double zoom, cv::Rect roi);
// Canny edges, then only the outer contours longer than half the image height, in white.
void DrawContoursWhite(cv::Mat& image, int canny);
// The enclosing circle of the outer contour with the most points.
void ContourCircle(cv::Mat& image, int canny, FoundCircle& circle);
// Centres x and y between the first non-zero pixels from both ends of the row and column
// through the centre.
void LineCorrector(const cv::Mat& image, float& x, float& y);

// One circle in the image by the algorithm (CoinAlgorithmType value), smoothing first; writes
// "CircleSearch.jpg" to the current directory. Nothing for an empty image or radius window.
FoundCircle findCircle(const cv::Mat& scene, double expectedRadius, int algorithm, int smooth);
