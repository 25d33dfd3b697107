#include "render_fixture.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace velk::test {

Rendered render(const ModuleMatrix& m, int modulePx, double angleDeg, bool lightFinder) {
  const int w = (m.cols + 2 * kQuiet) * modulePx, h = (m.rows + 2 * kQuiet) * modulePx;
  cv::Mat flat(h, w, CV_8U, cv::Scalar(lightFinder ? 0 : 255));
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c)
      if (m.at(r, c))
        flat(cv::Rect((c + kQuiet) * modulePx, (r + kQuiet) * modulePx, modulePx, modulePx)) =
            lightFinder ? 255 : 0;
  // Rotate about the centre into a canvas large enough for every angle.
  const int side = static_cast<int>(std::ceil(std::hypot(w, h))) + 8;
  cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(w / 2.0f, h / 2.0f), angleDeg, 1.0);
  rot.at<double>(0, 2) += (side - w) / 2.0;
  rot.at<double>(1, 2) += (side - h) / 2.0;
  Rendered out;
  cv::warpAffine(flat, out.image, rot, cv::Size(side, side), cv::INTER_AREA, cv::BORDER_CONSTANT,
                 cv::Scalar(lightFinder ? 0 : 255));
  // OpenCV puts pixel centres at integer coordinates, the reader at half-integers: a module
  // edge at x lies at x - 0.5 for OpenCV.
  auto map = [&](double x, double y) {
    x -= 0.5;
    y -= 0.5;
    const double X = rot.at<double>(0, 0) * x + rot.at<double>(0, 1) * y + rot.at<double>(0, 2);
    const double Y = rot.at<double>(1, 0) * x + rot.at<double>(1, 1) * y + rot.at<double>(1, 2);
    return PointF{static_cast<float>(Y + 0.5), static_cast<float>(X + 0.5)};
  };
  const double x0 = kQuiet * modulePx, y0 = kQuiet * modulePx;
  const double x1 = x0 + m.cols * modulePx, y1 = y0 + m.rows * modulePx;
  out.lCorner = map(x0, y1);
  out.armTop = map(x0, y0);
  out.armRight = map(x1, y1);
  out.far = map(x1, y0);
  return out;
}

cv::Mat renderDots(const ModuleMatrix& m, int modulePx, double dotPx, double angleDeg) {
  // Drawn at 8x and reduced, so that the circle outlines are anti-aliased.
  constexpr int kScale = 8;
  const int w = (m.cols + 2 * kQuiet) * modulePx, h = (m.rows + 2 * kQuiet) * modulePx;
  cv::Mat big(h * kScale, w * kScale, CV_8U, cv::Scalar(255));
  const int radius = static_cast<int>(dotPx * kScale / 2);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c)
      if (m.at(r, c)) {
        const cv::Point centre(((c + kQuiet) * modulePx * 2 + modulePx) * kScale / 2,
                               ((r + kQuiet) * modulePx * 2 + modulePx) * kScale / 2);
        cv::circle(big, centre, radius, cv::Scalar(0), cv::FILLED, cv::LINE_8);
      }
  cv::Mat flat;
  cv::resize(big, flat, cv::Size(w, h), 0, 0, cv::INTER_AREA);
  const int side = static_cast<int>(std::ceil(std::hypot(w, h))) + 8;
  cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(w / 2.0f, h / 2.0f), angleDeg, 1.0);
  rot.at<double>(0, 2) += (side - w) / 2.0;
  rot.at<double>(1, 2) += (side - h) / 2.0;
  cv::Mat out;
  cv::warpAffine(flat, out, rot, cv::Size(side, side), cv::INTER_AREA, cv::BORDER_CONSTANT,
                 cv::Scalar(255));
  return out;
}

cv::Mat unevenLight(const cv::Mat& in) {
  cv::Mat out(in.size(), CV_8U);
  const double w = in.cols, h = in.rows;
  for (int y = 0; y < in.rows; ++y)
    for (int x = 0; x < in.cols; ++x) {
      const double g = 0.25 + 0.75 * (x / w + y / h) / 2;
      const double band = std::abs(x - 0.6 * w) < 0.08 * w ? 0.6 : 1.0;
      out.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(in.at<uint8_t>(y, x) * g * band + 10);
    }
  return out;
}

}  // namespace velk::test
