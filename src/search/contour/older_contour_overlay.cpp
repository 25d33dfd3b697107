// The older contour overlay of the live stream: one worker at a time finds the contours of a
// frame copy; every frame draws the last ones found, green where they match the template.
#include <opencv2/imgproc.hpp>

#include "core/core.h"
#include "search/contour/older_contour.h"
#include "search/search.h"
#include "search/smoothing.h"

std::atomic<bool> isContourSearchNow{false};
cv::Mat ContourSearchImageTemp;
ContourList ContoursForDraw;
std::atomic<bool> ShowAdvancedContour{false};

namespace {

// The settings of the frame that started the running worker (written only while none runs).
SearchContourSetting workerSettings;

}  // namespace

uint32_t SearchContourforDraw(void*) {
  try {
    SmoothImage(ContourSearchImageTemp, velk::search::smoothingOf(workerSettings.ContourAlgorithm));
    ContourList contours = ContourSearch(ContourSearchImageTemp, workerSettings);
    velk::platform::ScopedLock lock(CS_ContoursData);
    ContoursForDraw.swap(contours);
  } catch (...) {
    // The stream goes on drawing the contours found before.
    velk::core::printException(std::current_exception());
  }
  isContourSearchNow = false;
  return 0;
}

void Search_and_draw_contours(cv::Mat& frame) {
  const SearchContourSetting settings = contourSetting;
  const int method = velk::search::positionMethodOf(settings.ContourAlgorithm);
  const int smoothing = velk::search::smoothingOf(settings.ContourAlgorithm);
  if (!isContourSearchNow.exchange(true)) {
    try {
      ContourSearchImageTemp = velk::search::greyCopy(frame);
      workerSettings = settings;
      velk::platform::startDetachedThread([] { SearchContourforDraw(nullptr); });
    } catch (...) {
      isContourSearchNow = false;
      throw;
    }
  }
  ContourList contours;
  {
    velk::platform::ScopedLock lock(CS_ContoursData);
    contours = ContoursForDraw;
  }
  if (ShowAdvancedContour) {
    if (frame.channels() != 1) cv::cvtColor(frame, frame, cv::COLOR_BGR2GRAY);
    SmoothImage(frame, smoothing);
    olderCutAndMorph(frame, settings);
    cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
  }
  for (ContourPoints& c : contours) {
    velk::search::approximateContour(c, settings.ContourQualityApprx);
    const bool match = compareContoursWithTemplate(c, settings.ContourMatchError) &&
                       velk::search::closedPerimeter(c) > 10.0;
    const cv::Scalar colour = match ? cv::Scalar(0, 255, 0) : cv::Scalar(0, 255, 255);
    if (match) {
      const cv::Point2f centre = velk::search::contourCentre(c, method);
      const cv::Point at(static_cast<int>(centre.x), static_cast<int>(centre.y));
      cv::line(frame, at, at, colour, 1);
    }
    cv::drawContours(frame, ContourList{c}, 0, colour, 3, cv::LINE_8);
  }
}
