// The search template image: give, load, copy and measure.
#include <opencv2/imgcodecs.hpp>

#include "core/dialogs.h"
#include "search/search.h"
#include "search/template/older_search.h"

cv::Mat TemplImg;
cv::Mat ForceImage;
std::atomic<bool> ForceImageTemplate{false};
cv::Mat BackImg;
cv::Mat OutImage;
bool PFormReady = false;
namespace CoinTemplateValue {
cv::Mat ImageFromCam(100, 100, CV_8UC1, cv::Scalar(255));
cv::Point2f CircleCenter(0, 0);
float CircleRadius = 0;
bool UpdateTemplate = false;
bool addAngleChanged = false;
}  // namespace CoinTemplateValue

namespace {

std::string templateFile() { return velk::platform::joinPath(PathToSaveFiles, "Template.jpg"); }

// The host's 8-bit grey buffer as an image of its own; empty for a null or empty buffer.
cv::Mat copyHostImage(const unsigned char* data, int32_t Width, int32_t Height) {
  if (!data || Width <= 0 || Height <= 0) return {};
  return cv::Mat(Height, Width, CV_8UC1, const_cast<unsigned char*>(data)).clone();
}

}  // namespace

cv::Mat templateHeader() {
  velk::platform::ScopedLock lock(Protect_TemplImg);
  return TemplImg;
}

VELK_API ReturnCode LoadTemplate() {
  return velk::core::guarded(ReturnCode::Error, [] {
    velk::platform::ScopedLock lock(Protect_TemplImg);
    loadTemple(TemplImg, PathToSaveFiles, searchSetting.FeaturesDetectType,
               searchSetting.FeaturesDescType);
    return ReturnCode::Ok;
  });
}

VELK_API ReturnCode TakeTemplate(unsigned char* data, int32_t Width, int32_t Height) {
  return velk::core::guarded(ReturnCode::Error, [&] {
    cv::Mat image = copyHostImage(data, Width, Height);
    if (image.empty()) return ReturnCode::Error;
    {
      velk::platform::ScopedLock lock(Protect_TemplImg);
      // Saved first: a template that cannot be saved changes nothing.
      if (!cv::imwrite(templateFile(), image)) {
        std::printf("Template.jpg cannot be written\n");
        return ReturnCode::Error;
      }
      TemplImg = image;
    }
    // TemplImg ends as the image read back from the file, and the prepared data follow.
    LoadTemplate();
    return ReturnCode::Ok;
  });
}

VELK_API cv::Mat* CopyTemplate() {
  return velk::core::guarded<cv::Mat*>(nullptr, [] {
    cv::Mat result;
    {
      velk::platform::ScopedLock lock(Protect_TemplImg);
      if (!TemplImg.empty()) result = TemplImg.clone();
    }
    if (result.empty() && cameraSetting.HeightFrame > 0 && cameraSetting.WidthFrame > 0)
      result = cv::Mat::zeros(cameraSetting.HeightFrame, cameraSetting.WidthFrame, CV_8UC1);
    return new cv::Mat(result);
  });
}

VELK_API ReturnCode FSize(int32_t* sizeT) {
  if (!sizeT) return ReturnCode::Error;
  sizeT[0] = -1;
  sizeT[1] = -1;
  try {
    const std::string file = templateFile();
    if (velk::platform::fileExists(file)) {
      cv::Mat image = cv::imread(file, cv::IMREAD_GRAYSCALE);
      sizeT[0] = image.cols;
      sizeT[1] = image.rows;
    }
    return ReturnCode::Ok;
  } catch (...) {
    velk::core::printException(std::current_exception());
    sizeT[0] = -1;
    sizeT[1] = -1;
    return ReturnCode::Error;
  }
}

VELK_API ReturnCode TakeMatAndMakeTemplate(unsigned char* data, int32_t Width, int32_t Height) {
  return velk::core::guarded(ReturnCode::Error, [&] {
    cv::Mat image = copyHostImage(data, Width, Height);
    if (image.empty()) return ReturnCode::Error;
    ForceImage = image;
    ForceImageTemplate = true;
    velk::ui::dialogService().showModal("Dorvan::Temple");
    // The editor lets go of the host image when it closes; so does a host without one.
    ForceImageTemplate = false;
    ForceImage.release();
    return ReturnCode::Ok;
  });
}
