// The template contour's hand-over and the older, free-function contour search.
#pragma once

#include <atomic>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "core/settings_records.h"
#include "search/contour/contour_steps.h"

// Hand-over between the contour chooser dialog and CreateTemplateContour. While the chooser
// is open a sent contour goes here instead of becoming the template; the points are complete
// before waitingForContour reads false.
struct ContourChooser {
  std::vector<cv::Point2f> contour;  // guarded by CS_ContoursTemplate
  std::atomic<bool> waitingForContour{false};
  std::atomic<bool> chooserOpen{false};
};
extern ContourChooser contoursChooser;

// The older stream overlay's worker: whether it runs, what it searches, what it found last
// (guarded by CS_ContoursData).
extern std::atomic<bool> isContourSearchNow;
extern cv::Mat ContourSearchImageTemp;
extern ContourList ContoursForDraw;

// The template from count x, y pairs (millimetres), or the chooser's contour while it is
// open; the template is also saved with the camera's settings. False on a failure.
bool addTemplateContour(int count, const float* points);

// The older pre-processing (fixed elliptic 3 x 3 opening and 5 x 5 closing) and the outer
// contours, in place on a grey image; the settings default to contourSetting.
ContourList ContourSearch(cv::Mat& image);
ContourList ContourSearch(cv::Mat& image, const SearchContourSetting& settings);
// Its first steps: to-zero, white cut, the fixed opening and closing.
void olderCutAndMorph(cv::Mat& image, const SearchContourSetting& settings);
// Template tests against ContourTemplate: with and without the perimeter window.
bool compareContoursWithTemplate(const ContourPoints& contour, double maxDistance);
bool compareContoursWithTemplateSimple(const ContourPoints& contour, double maxDistance);
// Sort order: true when a has the strictly greater closed perimeter.
bool compareContourPerim(const ContourPoints& a, const ContourPoints& b);

// The one-shot older search on the image's central square: Ok with the centre of the one
// matching contour, NoContours, ContourNotFound or SeveralContoursFound (then the centre of the
// largest match), as ReturnCode values. Writes "CStat.yml" in the current directory.
int ContourSearchXY(cv::Mat& image, float& X, float& Y);

// The overlay's worker body; the argument is not read. Always 0.
uint32_t SearchContourforDraw(void* param);
