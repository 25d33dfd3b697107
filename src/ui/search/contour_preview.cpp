// What the contour dialogs share: the level rules of the stored settings and the drawing of a
// contour preview.
#include <charconv>
#include <climits>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "core/core.h"
#include "ui/search/contour_dialogs.h"

namespace velk::ui::contour {

// Set at the end of SearchContourSettings::load(); until then that dialog's changed() drops every
// store.
std::atomic<bool> FormLoaded{false};
std::atomic<bool> FormLoad{false};
// The same gate for ContourSettings, which clears it at the start of each loading.
std::atomic<bool> CountourFormLoaded{false};
// True when SearchContourSettings::load() found the search view off and turned it on, so closed()
// has to turn it off again.
std::atomic<bool> isShowSearchDisabled{false};
// True when ShowContour was already on before ContourSettings opened, so closing leaves it on.
std::atomic<bool> ContourShowed{false};
// This flag and the next record that ContourSettings itself opened or started the camera. They are
// taken with exchange(false), so each is undone once.
std::atomic<bool> CameraConnectforShow{false};
std::atomic<bool> CameraStartforShow{false};
cv::Mat ImageWithContour;
cv::Mat ImageforShowContours;
cv::Mat ContourImageFromCamera;

namespace {

constexpr int kMaxLevel = 10;
// log10 of a stored 1000 / 10^level lands a hair below the level.
constexpr double kLevelSlack = 1e-9;
// Qt draws no image wider or higher than this.
constexpr int kMaxPreviewSide = 32767;

bool inRange(int v, int low, int high) { return v >= low && v <= high; }

}  // namespace

// Each level divides the allowed error by ten: 0 gives 1000, 3 gives 1 and 10 gives 1e-7.
double matchErrorOf(int level) { return 1000.0 / std::pow(10.0, level); }

// The inverse of matchErrorOf(), rounded down to a whole level: 1 gives 3, and 50 gives log10(20)
// = 1.3, so 1. An error above 1000 has a negative level and yields nothing, as do zero, negative
// and NaN errors.
std::optional<int> matchLevelOf(double error) {
  // Written as a negated comparison so that NaN, which compares false, is refused too.
  if (!(error > 0) || !std::isfinite(error)) return std::nullopt;
  const double level = std::log10(1000.0 / error) + kLevelSlack;
  // A tiny error can make the division overflow to infinity, and converting that to int would be
  // undefined.
  if (!std::isfinite(level) || level < 0 || level >= kMaxLevel + 1) return std::nullopt;
  return static_cast<int>(level);
}

// Changes the settings in place, so a caller passing contourSetting alters the live values. An
// error between two levels is kept as stored: 50 stays 50 although the returned level is 1.
int repairContourLevels(SearchContourSetting& s) {
  if (!inRange(s.ContourCannyTreashhold, 5, 255)) s.ContourCannyTreashhold = 150;
  std::optional<int> level = matchLevelOf(s.ContourMatchError);
  if (!level) {
    s.ContourMatchError = 1000.0;
    level = 0;
  }
  if (!inRange(s.ContourTozeroTreashhold, 0, 250)) s.ContourTozeroTreashhold = 0;
  if (!inRange(s.ContourTruncTreashhold, 5, 255)) s.ContourTruncTreashhold = 255;
  return *level;
}

// ContourAlgorithm holds the smoothing in its hundreds and the method in its units; the tens are
// dropped, so 213 with smoothing 4 becomes 403.
int32_t withSmoothing(int32_t algorithm, int smoothing) { return smoothing * 100 + algorithm % 10; }

// The integer division clears the last two digits before the method is added: 213 with method 1
// becomes 201.
int32_t withMethod(int32_t algorithm, int method) { return method + algorithm / 100 * 100; }

// Converts the millimetre points to whole pixels, centres them by their smallest enclosing
// rectangle and draws them on white with a 5 px margin. Throws when the scale or the resulting
// size is unusable.
cv::Mat drawContourPreview(const std::vector<cv::Point2f>& contourMm, double mmPerPx,
                           bool colourful) {
  if (!(mmPerPx > 0) || !std::isfinite(mmPerPx))
    throw std::runtime_error("the millimetre scale is not positive");
  std::vector<cv::Point> points;
  points.reserve(contourMm.size());
  for (const cv::Point2f& p : contourMm) {
    // The rounding stays in double until the range check has passed, since casting an oversized
    // value to int is undefined.
    const double x = std::round(p.x / mmPerPx), y = std::round(p.y / mmPerPx);
    // Room for the centring below without an overflow.
    if (!(std::fabs(x) < INT_MAX / 4) || !(std::fabs(y) < INT_MAX / 4))
      throw std::runtime_error("a contour point lies beyond the image range");
    points.emplace_back(static_cast<int>(x), static_cast<int>(y));
  }
  const cv::RotatedRect r = cv::minAreaRect(points);
  const cv::Rect b = r.boundingRect();
  if (b.width > kMaxPreviewSide - 10 || b.height > kMaxPreviewSide - 10)
    throw std::runtime_error("the contour is too large to draw");
  for (cv::Point& p : points) {
    // With a width of 101 and a centre of 50, x 0 lands on column 5 and x 100 on column 105 of a
    // 111 px wide image.
    p.x = static_cast<int>(p.x - r.center.x) + b.width / 2 + 5;
    // The sign flips because image rows grow downwards.
    p.y = -static_cast<int>(p.y - r.center.y) + b.height / 2 + 5;
  }
  cv::Mat image(b.height + 10, b.width + 10, CV_8UC3, cv::Scalar(255, 255, 255));
  const std::vector<std::vector<cv::Point>> contours{points};
  if (colourful) {
    cv::Point2f corners[4];
    // Computed again because the points have been moved and mirrored since `r` was taken.
    cv::minAreaRect(points).points(corners);
    for (int i = 0; i < 4; ++i)
      cv::line(image, corners[i], corners[(i + 1) % 4], cv::Scalar(80, 80, 80), 1);
    for (const cv::Point& p : points) cv::circle(image, p, 1, cv::Scalar(200, 0, 0), 1);
    cv::drawContours(image, contours, 0, cv::Scalar(0, 255, 0), 1);
  } else {
    cv::drawContours(image, contours, 0, cv::Scalar(0, 0, 0), 1);
  }
  return image;
}

// A contour is closed when its last point equals its first exactly, and the repeated point is then
// not counted: four corners plus the first again give 4. The sizes are the sides of the smallest
// rotated rectangle in the contour's own millimetres, so they need not follow the axes.
ContourStatistics contourStatistics(const std::vector<cv::Point2f>& contourMm) {
  ContourStatistics s;
  s.points = static_cast<int>(contourMm.size());
  if (!contourMm.empty() && contourMm.front() == contourMm.back()) {
    s.closed = true;
    --s.points;
  }
  if (!contourMm.empty()) {
    const cv::RotatedRect r = cv::minAreaRect(contourMm);
    s.width = r.size.width;
    s.height = r.size.height;
  }
  return s;
}

// Without a precision, to_chars gives the shortest text that reads back as the same float, such as
// "0.1", and ignores the locale.
std::string floatText(float value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

// An image that fits the box, equal sizes included, is centred at its own size; a larger one is
// scaled to fit.
void showPreview(forms::PictureBox& box, const cv::Mat& bgr) {
  cv::Mat bgra;
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  const forms::Rect at = box.bounds();
  box.setSizeMode(bgra.cols <= at.width && bgra.rows <= at.height
                      ? forms::PictureSizeMode::CenterImage
                      : forms::PictureSizeMode::Zoom);
  box.setImage(bgra);
}

// The returned copy is made before the lock is released, so callers can draw from it without
// holding the lock.
std::vector<cv::Point2f> templateContour() {
  velk::platform::ScopedLock lock(CS_ContoursTemplate);
  return ContourTemplate;
}

}  // namespace velk::ui::contour
