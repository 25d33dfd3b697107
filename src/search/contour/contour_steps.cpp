/*
 * Image and contour steps that keep no state between calls, so the searches can call them from
 * several threads on their own data. A search first takes a grey copy and cuts its grey levels,
 * then approximates the contours it found, tests them against the template and derives centre and
 * angle from the matches. Lengths are in pixels until a caller's mm-per-pixel factor converts
 * them.
 */
#include "search/contour/contour_steps.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace velk::search {

void cutGreyLevels(cv::Mat& grey, int tozero, int whiteCut) {
  if (tozero > 0) cv::threshold(grey, grey, tozero, 0, cv::THRESH_TOZERO);
  if (whiteCut < 255) {
    // The mask is 255 above whiteCut and 0 elsewhere, so the OR below whitens bright pixels and
    // leaves the rest as they were.
    cv::Mat mask;
    cv::threshold(grey, mask, whiteCut, 255, cv::THRESH_BINARY);
    cv::bitwise_or(grey, mask, grey);
  }
}

double closedPerimeter(const ContourPoints& contour) {
  if (contour.empty()) return 0;
  return std::abs(cv::arcLength(contour, true));
}

double closedPerimeter(const std::vector<cv::Point2f>& contour) {
  if (contour.empty()) return 0;
  return std::abs(cv::arcLength(contour, true));
}

namespace {

template <class Points>
double angleOf(const Points& points) {
  const cv::RotatedRect rr = cv::minAreaRect(points);
  // Measures along the longer side: a 40 x 10 rectangle at 30 gives -120, folded to 60; a 10 x 40
  // one gives -30.
  double a = rr.size.width > rr.size.height ? -(rr.angle + 90.0) : -rr.angle;
  if (a > 91)
    a -= 180;
  else if (a < -89)
    a += 180;
  return a;
}

}  // namespace

double contourAngle(const std::vector<cv::Point2f>& points) { return angleOf(points); }

double contourAngle(const ContourPoints& contour) { return angleOf(contour); }

cv::Point2f contourCentre(const ContourPoints& contour, int positionMethod) {
  if (positionMethod == static_cast<int>(ContourPositionMethod::CenterOfMass)) {
    const cv::Moments m = cv::moments(contour);
    return {static_cast<float>(m.m10 / m.m00), static_cast<float>(m.m01 / m.m00)};
  }
  return cv::minAreaRect(contour).center;
}

void approximateContour(ContourPoints& contour, int quality) {
  if (quality <= 0) return;
  // With quality 4 and a perimeter of 1000 pixels, epsilon is 2 pixels.
  const double epsilon = quality * (cv::arcLength(contour, true) * 0.0005);
  ContourPoints approximated;
  cv::approxPolyDP(contour, approximated, epsilon, true);
  contour.swap(approximated);
}

bool matchesTemplate(const ContourPoints& contour, const std::vector<cv::Point2f>& templ,
                     double templatePerimeter, double mmPerPx, double maxDistance,
                     bool withPerimeter) {
  if (contour.empty() || templ.empty()) return false;
  if (withPerimeter) {
    const double length = closedPerimeter(contour) * mmPerPx;
    // Written as a negated range so that a NaN length is rejected too.
    if (!(length > 0.4 * templatePerimeter && length < 1.6 * templatePerimeter)) return false;
  }
  const double d = cv::matchShapes(contour, templ, cv::CONTOURS_MATCH_I3, 0);
  return d <= (maxDistance > 0 ? maxDistance : 0.001);
}

cv::Mat greyCopy(const cv::Mat& image) {
  if (image.channels() == 1) return image.clone();
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

}  // namespace velk::search
