/*
 * Finds how far a round object is turned against a template by rotating the template and keeping
 * the angle with the highest normalised correlation. Both entry points,
 * SearchCircle::CircleAngleMatchTemplate and CoinAngleDetect, first shape the template and its
 * mask, then crop the object to the same square, since the stages refuse images of different size.
 * The coarse result seeds the optional middle sweep, and that seeds the fine one, each reading its
 * start from the angle it later overwrites. A centre shift found by the middle sweep leads to a
 * new crop before the fine stage runs.
 */
#include "search/circle/circle_angle.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <locale>
#include <opencv2/imgproc.hpp>

#include "core/core.h"
#include "search/circle/search_circle.h"
#include "search/search.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The template turned clockwise by angle degrees about (columns / 2, rows / 2), black around.
cv::Mat turned(const cv::Mat& templ, double angle) {
  const cv::Point2f centre(static_cast<float>(templ.cols * 0.5),
                           static_cast<float>(templ.rows * 0.5));
  cv::Mat rotated;
  // OpenCV takes positive angles as counter-clockwise, hence the minus sign. The output keeps the
  // template's size, so corners that turn out of the frame are lost.
  cv::warpAffine(templ, rotated, cv::getRotationMatrix2D(centre, -angle, 1.0), templ.size(),
                 cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return rotated;
}

double folded(double angle) {
  if (angle > 360) return angle - 360;
  if (angle < -360) return angle + 360;
  return angle;
}

cv::Mat discMask(cv::Size size) {
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  cv::circle(mask, cv::Point(size.width / 2, size.height / 2), size.width / 2, cv::Scalar(255),
             cv::FILLED);
  return mask;
}

// A log file of the stage, opened in the "C" locale; a failed open stays silent.
struct StageLog {
  // Each run of a stage replaces the log of the run before.
  explicit StageLog(const char* name) : out(name, std::ios::trunc) {
    out.imbue(std::locale::classic());
  }
  void line(int dX, int dY, double angle, double quality) {
    if (out)
      out << "(dX, dY)  (" << dX << ", " << dY << ") Angle " << angle << "  Quality  " << quality
          << std::endl;
  }
  std::ofstream out;
};

// The middle and fine stages: a sweep of count angles from A0 + first in steps of step on the
// image and template scaled by 1/scale, the template cut by inset pixels on each side and
// masked to a disc, matched over a (2 inset + 1)-square of positions.
void sweepWithShift(const char* logName, const cv::Mat& image, const cv::Mat& templ, int scale,
                    int inset, double first, double step, int count, int& shiftX, int& shiftY,
                    double& Angle, double& Quality) {
  StageLog log(logName);
  // The incoming angle must be saved before the outputs are cleared. The early returns below
  // therefore report angle 0, quality 0 and no shift, not the incoming angle.
  const double start = Angle;
  Angle = 0;
  Quality = 0;
  shiftX = shiftY = 0;
  if (image.size() != templ.size()) return;
  cv::Mat img = image, tpl = templ;
  if (image.cols / scale < 1 || image.rows / scale < 1) return;
  if (scale > 1) {
    cv::resize(image, img, cv::Size(image.cols / scale, image.rows / scale), 0, 0,
               cv::INTER_LINEAR);
    cv::resize(templ, tpl, cv::Size(templ.cols / scale, templ.rows / scale), 0, 0,
               cv::INTER_LINEAR);
  }
  // Too small a diameter for this stage: nothing to match.
  if (tpl.cols - 2 * inset < 1 || tpl.rows - 2 * inset < 1) return;
  // Cutting the template but not the image leaves room to slide it. With inset 3 the score map is
  // 7 x 7 and position (3, 3) means no shift.
  const cv::Mat cut = tpl(cv::Rect(inset, inset, tpl.cols - 2 * inset, tpl.rows - 2 * inset));
  // The disc keeps the corners, which turning fills with black, out of the score.
  const cv::Mat mask = discMask(cut.size());
  double bestAngle = start, bestScore = 0;
  cv::Point best(inset, inset);
  bool won = false;
  for (int i = 0; i < count; ++i) {
    const double a = folded(start + first + step * i);
    cv::Mat scores;
    cv::matchTemplate(img, turned(cut, a), scores, cv::TM_CCORR_NORMED, mask);
    double maxValue = 0;
    cv::Point at;
    cv::minMaxLoc(scores, nullptr, &maxValue, nullptr, &at);
    const double score = 100 * maxValue;
    log.line((at.x - inset) * scale, (at.y - inset) * scale, a, score);
    // Strictly greater, so the first of equal angles in the sweep wins, and if no score rises
    // above 0 the start angle is returned without a shift.
    if (score > bestScore) {
      bestScore = score;
      bestAngle = a;
      best = at;
      won = true;
    }
  }
  Angle = won ? bestAngle : start;
  Quality = bestScore;
  if (won) {
    // Back to full-size pixels: a best position of (5, 3) with inset 3 and scale 3 is a shift of
    // (6, 0). The middle stage can thus move the centre by up to 9 pixels per axis, the fine stage
    // by up to 2.
    shiftX = (best.x - inset) * scale;
    shiftY = (best.y - inset) * scale;
  }
}

void printStage(const char* name, double angle, double quality, double seconds) {
  std::cout << name << angle << "  Accuracy: " << quality << "  Time: " << seconds << std::endl;
}

}  // namespace

void prepareTemplateMatching(cv::Mat& templ, double& D, cv::Mat& mask, int cutRadius) {
  // The limited diameter goes back to the caller through D.
  if (D > templ.cols) D = templ.cols;
  const int side = static_cast<int>(D);
  // An empty mask makes the following cropCoin return false, which ends the detection.
  if (side < 1) {
    templ = cv::Mat();
    mask = cv::Mat();
    return;
  }
  // Centred window of at most the side along each axis, centred in the square.
  const int w = std::min(side, templ.cols), h = std::min(side, templ.rows);
  // For a 400 x 300 template and D = 350 the window is 350 x 300, taken from x = 25 and y = 0, and
  // lands 25 rows down in the 350 x 350 square.
  const int ox = side < templ.cols ? static_cast<int>((templ.cols - D) * 0.5) : 0;
  const int oy = side < templ.rows ? static_cast<int>((templ.rows - D) * 0.5) : 0;
  const cv::Mat cut = templ(cv::Rect(ox, oy, w, h));
  mask = cv::Mat::zeros(side, side, CV_8UC1);
  cv::circle(mask, cv::Point(side / 2, side / 2), static_cast<int>(D * 0.5), cv::Scalar(255),
             cv::FILLED);
  if (cutRadius > 0 && cutRadius < D)
    cv::circle(mask, cv::Point(side / 2, side / 2), cutRadius, cv::Scalar(0), cv::FILLED);
  cv::Mat square = cv::Mat::zeros(side, side, templ.type());
  const cv::Rect into((side - w) / 2, (side - h) / 2, w, h);
  cut.copyTo(square(into), mask(into));
  // templ now refers to new pixels; the image it referred to before is not written.
  templ = square;
}

bool cropCoin(const cv::Mat& image, double X, double Y, const cv::Mat& mask, cv::Mat& crop) {
  crop = cv::Mat();
  if (mask.empty() || image.empty()) return false;
  const int side = mask.cols;
  const cv::Rect square(static_cast<int>(X - side * 0.5), static_cast<int>(Y - side * 0.5), side,
                        side);
  const cv::Rect inside = square & cv::Rect(0, 0, image.cols, image.rows);
  if (inside.empty()) return false;
  crop = cv::Mat(side, side, image.type(), cv::Scalar::all(1));
  // Shifts the visible part to its place in the square: with X = 50 and side 200 the square starts
  // at -50, so the image's column 0 lands in column 50 of the crop.
  const cv::Rect at(inside.x - square.x, inside.y - square.y, inside.width, inside.height);
  image(inside).copyTo(crop(at), mask(at));
  return true;
}

void SearchAngleFast(const cv::Mat& image, const cv::Mat& templ, double& Angle, double& Quality) {
  Angle = 0;
  Quality = 0;
  if (image.size() != templ.size()) return;
  const cv::Size small(image.cols / 5, image.rows / 5);
  if (small.empty()) return;
  cv::Mat img, tpl;
  cv::resize(image, img, small, 0, 0, cv::INTER_LINEAR);
  cv::resize(templ, tpl, small, 0, 0, cv::INTER_LINEAR);
  double best = 0;
  int bestAngle = 0;
  bool any = false;
  for (int a = 0; a <= 358; ++a) {
    cv::Mat score;
    // Image and template have the same size here, so the score map is a single value and this
    // stage compares angles only, never positions.
    cv::matchTemplate(img, turned(tpl, a), score, cv::TM_CCORR_NORMED);
    double maxValue = 0;
    cv::minMaxLoc(score, nullptr, &maxValue);
    const double s = 100 * maxValue;
    // The first angle is taken whatever its score. 359 degrees is not tried; the middle sweep
    // reaches it from 358, or as -1 from 0.
    if (!any || s > best) {
      best = s;
      bestAngle = a;
      any = true;
    }
  }
  Angle = bestAngle;
  Quality = best;
}

void SearchAngleCoordinate(const cv::Mat& image, const cv::Mat& templ, int& shiftX, int& shiftY,
                           double& Angle, double& Quality) {
  // Nine angles from -2 to +2 degrees around the coarse one: -2 + 0.5 x 8 = 2.
  sweepWithShift("MidAngle.txt", image, templ, 3, 3, -2, 0.5, 9, shiftX, shiftY, Angle, Quality);
}

void SearchAngleBig(const cv::Mat& image, const cv::Mat& templ, int& shiftX, int& shiftY,
                    double& Angle, double& Quality) {
  // Twenty angles, the last at -0.5 + 0.05 x 19 = +0.45 degrees.
  sweepWithShift("FinalAngle.txt", image, templ, 1, 2, -0.5, 0.05, 20, shiftX, shiftY, Angle,
                 Quality);
}

std::string angleQualityMessage(double quality, bool older) {
  // Both limits are exclusive: exactly 98 gives the warning and exactly 95 the error.
  if (quality > 98) return older ? "\n\n" : "";
  if (quality > 95)
    return older ? "   WARNING - low Precision. Check angle!\n\n\n"
                 : "   WARNING - low Precision. Check angle!\n";
  return older ? "   ERROR - Coin search succes < 95 % \n\n\n"
               : "   ERROR - Coin search succes < 95 %\n";
}

// Returns false, with all outputs untouched, when there is no template or the object's square
// misses the image. True only means the stages ran; whether the match is good must be read from
// Quality.
bool SearchCircle::CircleAngleMatchTemplate(cv::Mat Image, double& X, double& Y, double R,
                                            double& Angle, double& Quality) {
  double D = 2 * R;
  cv::Mat templ;
  SearchCoinSettings s;
  {
    // Template and settings are copied under the lock, so the long search runs without holding it
    // and is not disturbed by a change of either.
    std::lock_guard<std::mutex> guard(configMutex_);
    templ = Template.clone();
    s = settings;
  }
  if (templ.empty()) return false;
  if (Image.channels() != 1) cv::cvtColor(Image, Image, cv::COLOR_BGR2GRAY);
  if (templ.channels() != 1) cv::cvtColor(templ, templ, cv::COLOR_BGR2GRAY);
  cv::Mat mask, crop;
  prepareTemplateMatching(templ, D, mask, CoinSettings.CoinCutCenterRadius);
  if (!cropCoin(Image, X, Y, mask, crop)) return false;
  double angle = 0, quality = 0;
  this->SearchAngleFast(crop, templ, angle, quality);
  int shiftX = 0, shiftY = 0;
  if (s.CoinCheckMiddle != 0) {
    this->SearchAngleCoordinate(crop, templ, shiftX, shiftY, angle, quality);
    if (shiftX != 0 || shiftY != 0) {
      X += shiftX;
      Y += shiftY;
      // The fine stage slides by only 2 pixels, so it needs a crop around the moved centre.
      cropCoin(Image, X, Y, mask, crop);
    }
  }
  // The middle shift is already in X and Y. When CoinUseGPU skips the fine stage, nothing else
  // clears it, and it would be added a second time below.
  shiftX = shiftY = 0;
  const Clock::time_point start = Clock::now();
  if (!s.CoinUseGPU) this->SearchAngleBig(crop, templ, shiftX, shiftY, angle, quality);
  const double seconds = secondsSince(start);
  std::cout << "\n";
  if (s.CoinUseGPU)
    std::cout << "GPU Final Angle : " << angle << "  Accuracy : " << quality
              << "  Time : " << seconds << std::endl;
  else
    std::cout << "CPU Final Angle: " << angle << "  Accuracy: " << quality << "  Time: " << seconds
              << std::endl;
  // Only after the last stage, since each stage expects the clockwise angle of the one before as
  // its start.
  if (s.CoinInvertAngle) angle = -angle;
  Angle = angle;
  Quality = quality;
  if (s.CoinCheckMiddle != 0 && (shiftX != 0 || shiftY != 0)) {
    X += shiftX;
    Y += shiftY;
  }
  std::cout << angleQualityMessage(quality, false) << std::flush;
  return true;
}

// The leading :: in this and the next two members selects the free function; without it the member
// would call itself without end.
void SearchCircle::SearchAngleFast(cv::Mat image, cv::Mat templ, double& Angle, double& Quality) {
  ::SearchAngleFast(image, templ, Angle, Quality);
}

void SearchCircle::SearchAngleCoordinate(cv::Mat image, cv::Mat templ, int& shiftX, int& shiftY,
                                         double& Angle, double& Quality) {
  ::SearchAngleCoordinate(image, templ, shiftX, shiftY, Angle, Quality);
}

void SearchCircle::SearchAngleBig(cv::Mat image, cv::Mat templ, int& shiftX, int& shiftY,
                                  double& Angle, double& Quality) {
  ::SearchAngleBig(image, templ, shiftX, shiftY, Angle, Quality);
}

// Nothing is converted to grey here, so image and template must already have the same type, as
// matchTemplate demands.
bool CoinAngleDetect(cv::Mat image, float& X, float& Y, double R, double& Angle, double& Quality) {
  cv::Mat templ = templateHeader().clone();
  if (templ.empty()) return false;
  double D = 2 * R;
  cv::Mat mask, crop;
  prepareTemplateMatching(templ, D, mask, CoinSettings.CoinCutCenterRadius);
  if (!cropCoin(image, X, Y, mask, crop)) return false;
  const bool checkMiddle = CoinSettings.CoinCheckMiddle != 0;
  std::cout << "Search Angle:\n";
  double angle = 0, quality = 0;
  Clock::time_point start = Clock::now();
  SearchAngleFast(crop, templ, angle, quality);
  printStage("Fast Angle: ", angle, quality, secondsSince(start));
  int shiftX = 0, shiftY = 0;
  if (checkMiddle) {
    start = Clock::now();
    SearchAngleCoordinate(crop, templ, shiftX, shiftY, angle, quality);
    printStage("Mid Angle: ", angle, quality, secondsSince(start));
    if (shiftX != 0 || shiftY != 0) {
      std::printf("Delta X = %i Y = %i \n", shiftX, shiftY);
      std::fflush(stdout);
      X += static_cast<float>(shiftX);
      Y += static_cast<float>(shiftY);
      cropCoin(image, X, Y, mask, crop);
    }
  }
  start = Clock::now();
  // Clears the shifts itself before searching, so what is added to X and Y below is the fine shift
  // alone.
  SearchAngleBig(crop, templ, shiftX, shiftY, angle, quality);
  printStage("Final Angle: ", angle, quality, secondsSince(start));
  if (CoinSettings.CoinInvertAngle) angle = -angle;
  Angle = angle;
  Quality = quality;
  if (checkMiddle && (shiftX != 0 || shiftY != 0)) {
    std::printf("\nDelta X = %i Y = %i \n", shiftX, shiftY);
    std::fflush(stdout);
    X += static_cast<float>(shiftX);
    Y += static_cast<float>(shiftY);
  }
  std::cout << "Final X: " << X << "  Y: " << Y << std::endl;
  std::cout << angleQualityMessage(quality, true) << std::flush;
  return true;
}
