// The older coin finders: Hough with zoom passes over the whole image, or the enclosing circle
// of the largest contour, each optionally followed by the centre correction; and the wrappers
// that report and store what they found.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "search/circle/older_coin.h"

namespace {

using Contours = std::vector<std::vector<cv::Point>>;
using Clock = std::chrono::steady_clock;

// To-zero, white cut, opening and closing, in place on the grey copy.
void olderPreparation(cv::Mat& image, const SearchCoinSettings& s) {
  // Levels at or below the to-zero value go black and brighter ones keep their value; a level of 0
  // or less skips the step.
  if (s.CoinTozeroTreashhold > 0)
    cv::threshold(image, image, s.CoinTozeroTreashhold, 0, cv::THRESH_TOZERO);
  // OR-ing the mask in lifts each pixel above the level to 255 and leaves the rest as they were:
  // at level 200, 201 becomes 255 and 200 stays 200. No 8-bit pixel exceeds 255, so that level has
  // nothing to cut.
  if (s.CoinTruncTreashhold < 255) {
    cv::Mat white;
    cv::threshold(image, white, s.CoinTruncTreashhold, 255, cv::THRESH_BINARY);
    cv::bitwise_or(image, white, image);
  }
  // Opening comes first so that small bright specks are gone before the larger closing kernel
  // could join them to the coin.
  cv::morphologyEx(image, image, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
  cv::morphologyEx(image, image, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
}

// A line from a point to itself colours one pixel; the coordinates are truncated, not rounded.
void dot(cv::Mat& image, float x, float y, const cv::Scalar& colour) {
  const cv::Point at(static_cast<int>(x), static_cast<int>(y));
  cv::line(image, at, at, colour, 1);
}

// The result never shares pixels with the input, so marks drawn on it cannot disturb an image that
// is still to be measured.
cv::Mat inColour(const cv::Mat& grey) {
  cv::Mat shown;
  if (grey.channels() == 1)
    cv::cvtColor(grey, shown, cv::COLOR_GRAY2BGR);
  else
    shown = grey.clone();
  return shown;
}

// Edges, then only the outer contours with more points than half the rows, in white; with no
// contour at all the edge image stays.
void longContoursOnly(cv::Mat& pass, int level) {
  cv::Canny(pass, pass, level, 255, 3);
  Contours contours;
  // CHAIN_APPROX_NONE keeps each border pixel, so the point count below serves as a length; a
  // compressed chain would make long straight edges look short.
  cv::findContours(pass, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  if (contours.empty()) return;
  pass.setTo(cv::Scalar(0));
  // Integer half of the rows: with 301 rows the limit is 150 and a contour needs at least 151
  // points. When contours exist but none is that long, the image ends up black.
  const size_t shortest = static_cast<size_t>(pass.rows / 2);
  for (size_t i = 0; i < contours.size(); ++i)
    if (contours[i].size() > shortest)
      cv::drawContours(pass, contours, static_cast<int>(i), cv::Scalar(255), 1);
}

// The zoom passes of the older Hough finders; lastPass is the last pass image before its cut.
FoundCircle houghPasses(const cv::Mat& image, const SearchCoinSettings& s, cv::Mat& lastPass) {
  // For 4000 x 2600 pixels, 10,400,000 / 1,300,000 = 8, halved to a zoom of 4, so the passes run
  // at 4 and then 1. A start of 2 would go on to 0.5, which ZoomImage turns into 1.
  double zoom = circleStartZoom(image.cols, image.rows);
  cv::Rect roi(0, 0, image.cols, image.rows);
  // This is the upper edge threshold inside HoughCircles, which needs a value even when the
  // settings switch the separate Canny step off.
  const int level = s.CoinCannyTreashhold > 0 ? s.CoinCannyTreashhold : 150;
  FoundCircle result(0, 0, 0);
  for (;;) {
    // Taken anew in each pass, so the ten-second limit below applies to a single pass and not to
    // the whole search.
    const Clock::time_point start = Clock::now();
    cv::Mat pass;
    // Each pass starts again from the prepared full-size image; the deep copy at zoom 1 keeps
    // inversion and edge drawing out of it.
    ZoomImage(image, pass, zoom);
    if (s.CoinInvertImage) cv::bitwise_not(pass, pass);
    if (s.CoinCannyTreashhold > 0) longContoursOnly(pass, s.CoinCannyTreashhold);
    lastPass = pass;
    const cv::Rect scaled(static_cast<int>(roi.x / zoom), static_cast<int>(roi.y / zoom),
                          static_cast<int>(roi.width / zoom), static_cast<int>(roi.height / zoom));
    // The intersection keeps the cut inside the pass image, since a rectangle reaching over its
    // border would make OpenCV throw.
    const cv::Mat cut = pass(scaled & cv::Rect(0, 0, pass.cols, pass.rows));
    cv::imwrite("HCircle" + zoomText(zoom) + ".jpg", cut);
    std::vector<cv::Vec3f> circles;
    // Radii are in pass pixels, from 30 to half the cut's height, so at zoom 4 the smallest coin
    // is 120 full-size pixels in radius. Centres must lie a full cut height apart, which leaves
    // few candidates.
    cv::HoughCircles(cut, circles, cv::HOUGH_GRADIENT, 1.0, cut.rows, level, s.CoinHoughAccumulator,
                     30, cut.rows / 2);
    // A miss in a later pass also discards the circle an earlier, coarser pass had found.
    if (circles.empty()) {
      result = FoundCircle(0, 0, 0);
      std::cout << "Miss\n" << std::endl;
      break;
    }
    result = largestCircleInFull(circles, zoom, roi);
    if (zoom <= 1) break;
    // The margin is ten full-size pixels per unit of zoom. A circle (1000, 800, 300) found at zoom
    // 4 gets m = 40, hence a square at (660, 460) with side 680, and the next pass at zoom 1
    // allows radii up to 340.
    const float m = static_cast<float>(static_cast<int>(zoom * 10));
    roi.x = std::max(static_cast<int>(result[0] - result[2] - m), 0);
    roi.y = std::max(static_cast<int>(result[1] - result[2] - m), 0);
    const int side = static_cast<int>(2 * (m + result[2]));
    // Clipped at the right and lower borders: with x = 660, a side of 680 and 1200 columns, the
    // width becomes 540.
    roi.width = roi.x + side > image.cols ? image.cols - roi.x : side;
    roi.height = roi.y + side > image.rows ? image.rows - roi.y : side;
    zoom *= 0.25;
    // Checked only after a pass has finished, so a slow pass is not interrupted and its circle is
    // still returned.
    if (std::chrono::duration<double>(Clock::now() - start).count() > 10.0) {
      std::printf("Stop Search - time break \n");
      std::fflush(stdout);
      break;
    }
  }
  return result;
}

// The largest outer contour of the prepared (and, with a Canny level, edge) image and its
// enclosing circle; an empty contour and (0, 0, 0) when there is none.
FoundCircle largestContourCircle(cv::Mat& image, const SearchCoinSettings& s,
                                 std::vector<cv::Point>& contour) {
  olderPreparation(image, s);
  // Without a Canny level the contours come from the grey image itself, where any non-zero pixel
  // counts as foreground; the to-zero step then decides what is background.
  if (s.CoinCannyTreashhold > 0) cv::Canny(image, image, s.CoinCannyTreashhold, 255, 3);
  Contours contours;
  cv::findContours(image, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  if (contours.empty()) return FoundCircle(0, 0, 0);
  // The strict comparison keeps the first of equally long contours. The pointer refers into
  // contours, so the winner is copied out before that list goes away.
  const std::vector<cv::Point>* most = &contours[0];
  for (const std::vector<cv::Point>& c : contours)
    if (c.size() > most->size()) most = &c;
  contour = *most;
  cv::Point2f centre;
  float radius = 0;
  cv::minEnclosingCircle(contour, centre, radius);
  return FoundCircle(centre.x, centre.y, radius);
}

// Console text of one wrapper; the pointers refer to string literals, so the struct can be
// returned by value and owns nothing.
struct WrapperLines {
  const char* found;
  const char* radiusLabel;
  const char* notFound;
};

// The default covers Hough and any unknown value, matching the fallback in olderCoinSearch.
WrapperLines linesOf(CoinAlgorithmType algorithm) {
  switch (algorithm) {
    case CoinAlgorithmType::MinEnclosing:
      return {"Counter :: Found coin info: ", " R = ", "Counter ::  Coin not found!\n"};
    case CoinAlgorithmType::Hough_line:
      return {"HoughLine :: Found coin info: ", "   R = ", "HoughLine :: Coin not found!\n"};
    case CoinAlgorithmType::MinEnclosing_Line:
      return {"CounterLine :: Found coin info: ", " R = ", "CounterLine ::  Coin not found!\n"};
    default:
      return {"Hough :: Found coin info: ", "   R = ", "Hough :: Coin not found!\n"};
  }
}

}  // namespace

void AfterSearch(const cv::Mat& image, float& x, float& y) { LineCorrector(image, x, y); }

// Passing a cv::Mat by value copies only its header, so the clone is what protects the caller's
// pixels from the in-place preparation.
FoundCircle SearchCircleHough(cv::Mat image, const SearchCoinSettings& settings) {
  cv::Mat copy = image.clone(), lastPass;
  olderPreparation(copy, settings);
  const FoundCircle result = houghPasses(copy, settings, lastPass);
  cv::Mat shown = inColour(lastPass);
  dot(shown, result[0], result[1], cv::Scalar(0, 255, 0));
  cv::imwrite("Hough.jpg", shown);
  return result;
}

FoundCircle SearchCircleLine(cv::Mat image, const SearchCoinSettings& settings) {
  cv::Mat copy = image.clone(), lastPass;
  olderPreparation(copy, settings);
  FoundCircle result = houghPasses(copy, settings, lastPass);
  cv::Mat shown = inColour(lastPass);
  dot(shown, result[0], result[1], cv::Scalar(0, 255, 0));
  cv::imwrite("Hough.jpg", shown);
  // The correction reads lastPass, not the marked picture, so the green dot cannot count as an
  // edge. The radius is not passed on, so a miss keeps r = 0 and is still rejected by reportCoin.
  AfterSearch(lastPass, result[0], result[1]);
  dot(shown, result[0], result[1], cv::Scalar(255, 0, 0));
  cv::imwrite("HoughLine.jpg", shown);
  return result;
}

FoundCircle SearchCircleCounter(cv::Mat image, const SearchCoinSettings& settings) {
  cv::Mat copy = image.clone();
  std::vector<cv::Point> contour;
  const FoundCircle result = largestContourCircle(copy, settings, contour);
  if (contour.empty()) {
    cv::imwrite("Canny.jpg", copy);
    return result;
  }
  cv::Mat shown = inColour(copy);
  cv::drawContours(shown, Contours{contour}, 0, cv::Scalar(255, 255, 0), 1);
  dot(shown, result[0], result[1], cv::Scalar(0, 255, 0));
  dot(shown, result[0], result[1], cv::Scalar(255, 0, 0));
  // The red dot is the contour's centroid, to compare with the centre of the enclosing circle. A
  // contour without area, such as a single pixel, has m00 = 0 and would divide by zero.
  const cv::Moments m = cv::moments(contour);
  if (m.m00 != 0)
    dot(shown, static_cast<float>(m.m10 / m.m00), static_cast<float>(m.m01 / m.m00),
        cv::Scalar(0, 0, 255));
  cv::imwrite("Canny.jpg", shown);
  return result;
}

FoundCircle SearchCircleCounterLine(cv::Mat image, const SearchCoinSettings& settings) {
  cv::Mat copy = image.clone();
  std::vector<cv::Point> contour;
  FoundCircle result = largestContourCircle(copy, settings, contour);
  // Runs on the prepared or edge image that largestContourCircle left in copy, which is full size,
  // so the centre needs no scaling.
  AfterSearch(copy, result[0], result[1]);
  cv::Mat shown = inColour(copy);
  if (!contour.empty()) cv::drawContours(shown, Contours{contour}, 0, cv::Scalar(255, 255, 0), 1);
  dot(shown, result[0], result[1], cv::Scalar(0, 255, 0));
  cv::imwrite("CannyLine.jpg", shown);
  return result;
}

bool reportCoin(CoinAlgorithmType algorithm, const FoundCircle& circle, double& X, double& Y,
                double& R) {
  const WrapperLines lines = linesOf(algorithm);
  // The limit drops both r = 0 and specks: a contour of one pixel has an enclosing circle far
  // smaller than 1.
  const bool found = circle[2] >= 1;
  if (found)
    std::cout << lines.found << "X = " << circle[0] << " Y = " << circle[1] << lines.radiusLabel
              << circle[2] << std::endl;
  else
    std::cout << lines.notFound << std::flush;
  // X, Y and R may be the overlay's shared coin, so they change together under the lock and a
  // reader never mixes two searches. The finder has already returned by now, so drawing does not
  // wait for it.
  velk::platform::ScopedLock lock(CS_CoinsData);
  X = found ? circle[0] : 0;
  Y = found ? circle[1] : 0;
  R = found ? circle[2] : 0;
  return found;
}

bool CoinSearch(cv::Mat& image, double& X, double& Y, double& R,
                const SearchCoinSettings& settings) {
  return reportCoin(CoinAlgorithmType::Hough, SearchCircleHough(image, settings), X, Y, R);
}

bool CoinSearchC(cv::Mat& image, double& X, double& Y, double& R,
                 const SearchCoinSettings& settings) {
  return reportCoin(CoinAlgorithmType::MinEnclosing, SearchCircleCounter(image, settings), X, Y, R);
}

bool CoinSearchLine(cv::Mat& image, double& X, double& Y, double& R,
                    const SearchCoinSettings& settings) {
  return reportCoin(CoinAlgorithmType::Hough_line, SearchCircleLine(image, settings), X, Y, R);
}

bool CoinSearchCLine(cv::Mat& image, double& X, double& Y, double& R,
                     const SearchCoinSettings& settings) {
  return reportCoin(CoinAlgorithmType::MinEnclosing_Line, SearchCircleCounterLine(image, settings),
                    X, Y, R);
}

// The same settings object picks the wrapper and supplies its levels, so a caller's copy stays
// consistent throughout a search. If a finder throws, X, Y and R keep their former values.
bool olderCoinSearch(cv::Mat& image, double& X, double& Y, double& R,
                     const SearchCoinSettings& settings) {
  switch (settings.CoinAlgorithm) {
    case 1:
      return CoinSearchC(image, X, Y, R, settings);
    case 2:
      return CoinSearchLine(image, X, Y, R, settings);
    case 3:
      return CoinSearchCLine(image, X, Y, R, settings);
    default:
      return CoinSearch(image, X, Y, R, settings);
  }
}
