/*
 * Locates one circle in a picture and returns its centre and radius in full-size pixels, or zeros
 * when there is none. findCircle works on a copy: it smooths and prepares it, derives the range of
 * plausible radii and then runs the chosen algorithm. The Hough variants start on a reduced image
 * and repeat on a smaller region at a finer scale until full size is reached, while the contour
 * variants enclose the contour with the most points. Two of the four algorithms then recentre the
 * result with LineCorrector. Debug images with fixed names are written along the way, so each
 * search overwrites those of the last.
 */
#include "search/circle/circle_finders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <locale>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <vector>

#include "core/core.h"

std::string zoomText(double zoom) {
  std::ostringstream out;
  // The classic locale keeps the decimal point, so file names do not vary with the user's locale:
  // zoom 4 gives "4.000000".
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(6);
  out << zoom;
  return out.str();
}

namespace {

using Contours = std::vector<std::vector<cv::Point>>;

// The image in colour with the circle and its centre in green, as the debug files show it.
void writeWithCircle(const std::string& file, const cv::Mat& grey, const FoundCircle& circle) {
  if (grey.empty() || (grey.channels() != 1 && grey.channels() != 3)) return;
  cv::Mat shown;
  if (grey.channels() == 1)
    cv::cvtColor(grey, shown, cv::COLOR_GRAY2BGR);
  else
    shown = grey.clone();
  // Radius 0 stands for no circle found, and then the image is written without a mark.
  if (circle[2] > 0) {
    const cv::Point centre(static_cast<int>(circle[0]), static_cast<int>(circle[1]));
    cv::circle(shown, centre, static_cast<int>(circle[2]), cv::Scalar(0, 255, 0), 1);
    cv::line(shown, centre, centre, cv::Scalar(0, 255, 0), 1);
  }
  cv::imwrite(file, shown);
}

}  // namespace

int circleStartZoom(int columns, int rows) {
  const int64_t pixels = static_cast<int64_t>(columns) * rows;
  // Both divisions drop fractions, so reduction starts only at four times 1300000 pixels. 4000 x
  // 3000 gives 9, then 4; 1920 x 1080 gives 1, then 0, which is raised to 1.
  int64_t zoom = pixels > 1300000 ? (pixels / 1300000) / 2 : 1;
  return static_cast<int>(std::max<int64_t>(zoom, 1));
}

// Allows 30 pixels either side of the expected radius, but no less than 30 and no more than half
// the rows; -1 means unknown and opens the full range. With 480 rows, 100 gives 70 to 130 and -1
// gives 30 to 240. The minimum can exceed the maximum, which callers must check.
RadiusWindow circleRadiusWindow(double expected, int rows) {
  const double low = expected - 30 >= 30 ? expected - 30 : 30;
  double high = expected + 30;
  if (expected == -1 || high > rows / 2) high = rows / 2;
  return {static_cast<int>(low), static_cast<int>(high)};
}

void PreparingImage(cv::Mat& image) {
  const SearchCoinSettings& s = CoinSettings;
  int step = 0;
  // Each step on its own: a failure is reported and the image goes on as the step left it.
  auto run = [&](auto&& body) {
    try {
      body();
    } catch (...) {
      std::printf("Error PreparingImage %d\n", step);
    }
    // Counts failed steps too, so the printed number always names the same step, from 0 for the
    // grey conversion to 5 for the inversion.
    ++step;
  };
  run([&] {
    if (image.channels() != 1) cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);
  });
  run([&] {
    if (s.CoinTozeroTreashhold > 0)
      cv::threshold(image, image, s.CoinTozeroTreashhold, 0, cv::THRESH_TOZERO);
  });
  run([&] {
    // Lifts bright pixels to full white and leaves the rest alone: with a threshold of 200, 230
    // becomes 255 and 180 stays. 255 switches the step off.
    if (s.CoinTruncTreashhold < 255) {
      cv::Mat white;
      cv::threshold(image, white, s.CoinTruncTreashhold, 255, cv::THRESH_BINARY);
      cv::bitwise_or(image, white, image);
    }
  });
  run([&] {
    cv::morphologyEx(image, image, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)),
                     cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  });
  run([&] {
    cv::morphologyEx(image, image, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)),
                     cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  });
  run([&] {
    // Comes last so that both thresholds and the morphology see the original brightness.
    if (s.CoinInvertImage) cv::bitwise_not(image, image);
  });
}

void ZoomImage(cv::Mat source, cv::Mat& destination, double& zoom) {
  if (zoom <= 1) {
    zoom = 1;
    // A real copy, because HoughCircleZoom draws into the result and its source must stay intact
    // for the next pass.
    destination = source.clone();
    return;
  }
  cv::resize(source, destination,
             cv::Size(static_cast<int>(source.cols / zoom), static_cast<int>(source.rows / zoom)),
             0, 0, cv::INTER_LINEAR);
}

// roi is in full-size pixels and is scaled down here. The image becomes a view into the same
// pixels, not a copy.
void checkROI(cv::Mat& image, cv::Rect roi, double zoom) {
  if (zoom < 1) return;
  cv::Rect scaled(static_cast<int>(roi.x / zoom), static_cast<int>(roi.y / zoom),
                  static_cast<int>(roi.width / zoom), static_cast<int>(roi.height / zoom));
  // Truncation may reach one pixel past the resized image.
  image = image(scaled & cv::Rect(0, 0, image.cols, image.rows));
}

// Prepares the next, finer pass from the circle just found and returns false when the last pass
// was already at full size. For zoom 4, circle (2000, 1500, 600) and a 4000 x 3000 image the
// margin is 40, which gives radii 560 to 640, a region of 1280 x 1280 from (1360, 860) and zoom 1.
bool checkZoom(double& zoom, int& minRadius, int& maxRadius, cv::Rect& roi, FoundCircle circle,
               cv::Size imageSize) {
  if (zoom <= 1) return false;
  const float x = circle[0], y = circle[1], r = circle[2];
  const float m = static_cast<float>(static_cast<int>(zoom * 10));
  minRadius = static_cast<int>(std::max(r - m, 30.f));
  maxRadius = static_cast<int>(std::min(r + m, static_cast<float>(imageSize.width / 2)));
  roi.x = static_cast<int>(std::max(x - r - m, 0.f));
  roi.y = static_cast<int>(std::max(y - r - m, 0.f));
  const float side = 2 * (r + m);
  roi.width = roi.x + side > imageSize.width ? imageSize.width - roi.x : static_cast<int>(side);
  roi.height = roi.y + side > imageSize.height ? imageSize.height - roi.y : static_cast<int>(side);
  zoom = std::max(zoom * 0.25, 1.0);
  // The region stays in full-size pixels, but the radii are handed over in pixels of the next
  // pass, so HoughCircleZoom must not divide them again.
  minRadius = static_cast<int>(minRadius / zoom);
  maxRadius = static_cast<int>(maxRadius / zoom);
  return true;
}

void HoughCircleZoom(cv::Mat image, double& zoom, int canny, int& minRadius, int& maxRadius,
                     cv::Rect roi, FoundCircle& circle) {
  using Clock = std::chrono::steady_clock;
  // Only the first pass needs this: the radii arrive in full-size pixels.
  minRadius = static_cast<int>(minRadius / zoom);
  maxRadius = static_cast<int>(maxRadius / zoom);
  circle = FoundCircle(0, 0, 0);
  for (;;) {
    const Clock::time_point start = Clock::now();
    cv::Mat pass;
    ZoomImage(image, pass, zoom);
    if (canny > 0) DrawContoursWhite(pass, canny);
    checkROI(pass, roi, zoom);
    const std::string zoomName = zoomText(zoom);
    if (!pass.empty()) cv::imwrite("Prepared_Image_zoom_" + zoomName + ".jpg", pass);
    std::vector<cv::Vec3f> circles;
    // OpenCV refuses a Canny threshold of 0 and an empty window or image.
    if (!pass.empty() && maxRadius >= minRadius)
      cv::HoughCircles(pass, circles, cv::HOUGH_GRADIENT, 1.0, pass.rows, std::max(canny, 1),
                       CoinSettings.CoinHoughAccumulator, minRadius, maxRadius);
    // A finer pass that finds nothing also discards the circle of the coarser pass.
    if (circles.empty()) {
      circle = FoundCircle(0, 0, 0);
      return;
    }
    circle = largestCircleInFull(circles, zoom, roi);
    writeWithCircle("Found_Image_zoom_" + zoomName + ".jpg", image, circle);
    if (!checkZoom(zoom, minRadius, maxRadius, roi, circle, image.size())) return;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    // The clock restarts with each pass, so this limits a single pass, not the whole search. The
    // circle found so far is kept at its coarser precision.
    if (seconds > 10) {
      std::printf("Stop Search - time break \n");
      return;
    }
  }
}

// circles must not be empty, as the first element is read unchecked. The scale is undone before
// the region's offset is added, because that offset is already in full-size pixels: at zoom 4
// without an offset, x = 160 becomes 640.
FoundCircle largestCircleInFull(const std::vector<cv::Vec3f>& circles, double zoom, cv::Rect roi) {
  const cv::Vec3f* largest = &circles[0];
  for (const cv::Vec3f& c : circles)
    if (c[2] > (*largest)[2]) largest = &c;
  const float z = static_cast<float>(zoom);
  return FoundCircle((*largest)[0] * z + static_cast<float>(roi.x),
                     (*largest)[1] * z + static_cast<float>(roi.y), (*largest)[2] * z);
}

void DrawContoursWhite(cv::Mat& image, int canny) {
  cv::Canny(image, image, canny, 255, 3);
  Contours contours;
  cv::findContours(image, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  // Without contours the image stays as the edge detection left it, not as the grey picture.
  if (contours.empty()) return;
  image.setTo(cv::Scalar(0));
  // Drops short edges such as texture and specks; only outlines longer than half the image height
  // are drawn back.
  const double shortest = image.rows / 2;
  for (size_t i = 0; i < contours.size(); ++i)
    if (cv::arcLength(contours[i], true) > shortest)
      cv::drawContours(image, contours, static_cast<int>(i), cv::Scalar(255), 1, cv::LINE_8);
}

// Overwrites image with its edges when canny is above 0, and findCircle relies on that for the
// line correction that follows. Otherwise every non-zero pixel counts as foreground.
void ContourCircle(cv::Mat& image, int canny, FoundCircle& circle) {
  circle = FoundCircle(0, 0, 0);
  if (canny > 0) DrawContoursWhite(image, canny);
  Contours contours;
  cv::findContours(image, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  if (contours.empty()) return;
  const std::vector<cv::Point>* most = &contours[0];
  for (const std::vector<cv::Point>& c : contours)
    if (c.size() > most->size()) most = &c;
  cv::Point2f centre;
  float radius = 0;
  cv::minEnclosingCircle(*most, centre, radius);
  circle = FoundCircle(centre.x, centre.y, radius);
}

void LineCorrector(const cv::Mat& image, float& x, float& y) {
  if (image.empty() || image.type() != CV_8UC1) return;
  // Both are read before x or y changes, so the vertical scan uses the original column and not the
  // corrected one.
  const int row = static_cast<int>(y), column = static_cast<int>(x);
  // A centre outside the image has no row or column to scan.
  if (row >= 0 && row < image.rows) {
    const uchar* p = image.ptr<uchar>(row);
    int left = 0, right = 0;
    for (int c = 0; c < image.cols; ++c)
      if (p[c]) {
        left = c;
        break;
      }
    for (int c = image.cols - 1; c >= 1; --c)
      if (p[c]) {
        right = c;
        break;
      }
    // Index 0 also stands for nothing found, so x stays as it was when the row is blank or its
    // first lit pixel lies in column 0. Hits at 100 and 301 give 200.5.
    if (left > 0 && right > 0) x = static_cast<float>((left + right) * 0.5);
  }
  if (column >= 0 && column < image.cols) {
    int top = 0, bottom = 0;
    for (int r = 0; r < image.rows; ++r)
      if (image.at<uchar>(r, column)) {
        top = r;
        break;
      }
    for (int r = image.rows - 1; r >= 1; --r)
      if (image.at<uchar>(r, column)) {
        bottom = r;
        break;
      }
    if (top > 0 && bottom > 0) y = static_cast<float>((top + bottom) * 0.5);
  }
}

FoundCircle findCircle(const cv::Mat& scene, double expectedRadius, int algorithm, int smooth) {
  FoundCircle circle(0, 0, 0);
  if (scene.empty()) return circle;
  cv::Mat image = scene.clone();
  const cv::Rect whole(0, 0, image.cols, image.rows);
  double zoom = circleStartZoom(image.cols, image.rows);
  RadiusWindow window = circleRadiusWindow(expectedRadius, image.rows);
  const int canny = CoinSettings.CoinCannyTreashhold;
  SmoothImage(image, smooth);
  PreparingImage(image);
  // Too few rows for the smallest radius: nothing to find.
  if (window.maximum >= window.minimum) {
    switch (algorithm) {
      case static_cast<int>(CoinAlgorithmType::Hough):
        HoughCircleZoom(image, zoom, canny, window.minimum, window.maximum, whole, circle);
        break;
      case static_cast<int>(CoinAlgorithmType::MinEnclosing):
        ContourCircle(image, canny, circle);
        break;
      case static_cast<int>(CoinAlgorithmType::Hough_line):
        HoughCircleZoom(image, zoom, canny, window.minimum, window.maximum, whole, circle);
        // HoughCircleZoom drew only into its own copies, so the edges LineCorrector scans have to
        // be made here.
        if (canny > 0) DrawContoursWhite(image, canny);
        LineCorrector(image, circle[0], circle[1]);
        break;
      case static_cast<int>(CoinAlgorithmType::MinEnclosing_Line):
        ContourCircle(image, canny, circle);
        LineCorrector(image, circle[0], circle[1]);
        break;
      default:
        break;
    }
  }
  // LineCorrector may have moved the centre although no circle was found; this restores plain
  // zeros. The negated test also catches a radius that is not a number.
  if (!(circle[2] > 0)) circle = FoundCircle(0, 0, 0);
  writeWithCircle("CircleSearch.jpg", image, circle);
  return circle;
}
