/*
 * Turns a found object into an outline of four whole-pixel corners and paints it on the frame.
 * Both outline builders end in the same rounding, and drawFoundObject adds a cross turned by the
 * record's angle and a tint showing its quality.
 */
#include "search/template/found_object_drawing.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

ObjectOutline rotatedOutline(cv::Size2f size, int x, int y, double angle) {
  cv::Point2f corners[4];
  // RotatedRect turns clockwise for positive angles, the records the other way.
  cv::RotatedRect(cv::Point2f(static_cast<float>(x), static_cast<float>(y)), size,
                  static_cast<float>(-angle))
      .points(corners);
  return quadOutline(corners);
}

ObjectOutline quadOutline(const cv::Point2f* corners) {
  ObjectOutline poly;
  for (int j = 0; j < 4; ++j) poly[j] = cv::Point(cvRound(corners[j].x), cvRound(corners[j].y));
  return poly;
}

void drawFoundObject(cv::Mat& image, const _MYSEARCHDATA& rec, const ObjectOutline& outline,
                     int outlineThickness, cv::Scalar crossColour) {
  for (int j = 0; j < 4; ++j)
    cv::line(image, outline[j], outline[(j + 1) % 4], cv::Scalar(0, 255, 0), outlineThickness,
             cv::LINE_8);
  const int x = static_cast<int>(rec.X), y = static_cast<int>(rec.Y);
  const float t = static_cast<float>(-rec.Angle * 3.1415926 / 180);
  const float c = std::cos(t), s = std::sin(t);
  // Each arm is 50 pixels long: at Angle 90, c50 is 0 and s50 is -50, so the first line is
  // vertical.
  const int c50 = static_cast<int>(50 * c), s50 = static_cast<int>(50 * s);
  cv::line(image, cv::Point(x - c50, y - s50), cv::Point(x + c50, y + s50), crossColour, 1);
  cv::line(image, cv::Point(x + s50, y - c50), cv::Point(x - s50, y + c50), crossColour, 1);
  // The mask confines the tint to the outline.
  cv::Mat inside = cv::Mat::zeros(image.size(), CV_8UC1);
  cv::fillConvexPoly(inside, outline.data(), 4, cv::Scalar(1));
  // In BGR order, quality 90 adds 45 green and 20 red, quality 20 adds 10 and 160; sums stop at
  // 255.
  cv::add(
      image,
      cv::Scalar(0, static_cast<int>(rec.Quality * 0.5), static_cast<int>((100 - rec.Quality) * 2)),
      image, inside);
}
