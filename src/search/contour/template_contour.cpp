// The template contour sent by the host, as the new template or to the open contour chooser.
#include <cstdio>

#include "core/core.h"
#include "search/contour/older_contour.h"
#include "search/search.h"

ContourChooser contoursChooser;

namespace {

std::vector<cv::Point2f> pointsOf(int count, const float* points) {
  std::vector<cv::Point2f> contour;
  if (count <= 0) return contour;
  contour.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) contour.emplace_back(points[2 * i], points[2 * i + 1]);
  return contour;
}

// The dialog polls the flag and reads the points under the template's lock: they are in
// place before the flag clears, and a click that reads them never sees half a copy.
void deliverToChooser(int count, const float* points) {
  std::vector<cv::Point2f> contour = pointsOf(count, points);
  {
    velk::platform::ScopedLock lock(CS_ContoursTemplate);
    contoursChooser.contour.swap(contour);
  }
  contoursChooser.waitingForContour = false;
}

}  // namespace

bool addTemplateContour(int count, const float* points) {
  try {
    if (contoursChooser.chooserOpen) {
      deliverToChooser(count, points);
      return true;
    }
    std::vector<cv::Point2f> contour = pointsOf(count, points);
    {
      velk::platform::ScopedLock lock(CS_ContoursTemplate);
      ContourTemplate.swap(contour);
      TemplateContourSize = templateContourPerimeter(ContourTemplate);
    }
    SaveParam(static_cast<int>(cameraSetting.cameraType));
    return true;
  } catch (...) {
    std::printf("Error Contour Template \n");
    return false;
  }
}

VELK_API ReturnCode CreateTemplateContour(int32_t count, float* points) {
  return velk::core::guarded(ReturnCode::Error, [&] {
    if (count > 0 && !points) {
      std::printf("CreateTemplateContour: no points for %d\n", static_cast<int>(count));
      return ReturnCode::Error;
    }
    if (contoursChooser.chooserOpen) {
      deliverToChooser(count, points);
      return ReturnCode::Ok;
    }
    addTemplateContour(count, points);
    if (auto object = SearchforShow.load()) object->UpdateConfig();
    return ReturnCode::Ok;
  });
}
