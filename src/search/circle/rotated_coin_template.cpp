// The circular template turned by the editor's template angle: cut (or taken from the canvas),
// rotated, whitened outside its disc, saved and reloaded.
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "api/velk_search.h"
#include "search/search.h"

namespace {

// The square the template comes from: the circle cut from the editor's source image when it
// must be cut again, else the canvas. A copy: the rotation must not reach the editor's images.
cv::Mat templateSource() {
  using namespace CoinTemplateValue;
  if (!UpdateTemplate) return BackImg.clone();
  const int d = static_cast<int>(2 * CircleRadius);
  const cv::Rect square(static_cast<int>(CircleCenter.x - CircleRadius),
                        static_cast<int>(CircleCenter.y - CircleRadius), d, d);
  // A square outside the source image throws here, before anything changed.
  cv::Mat source = ImageFromCam(square).clone();
  UpdateTemplate = false;
  return source;
}

}  // namespace

void saveCoinTemplate(const cv::Mat& templ) {
  velk::platform::ScopedLock lock(Protect_TemplImg);
  try {
    if (!cv::imwrite(velk::platform::joinPath(PathToSaveFiles, "Template.jpg"), templ))
      throw std::runtime_error("Template.jpg");
    cv::FileStorage fs(velk::platform::joinPath(PathToSaveFiles, "Template.yml"),
                       cv::FileStorage::WRITE);
    if (!fs.isOpened()) throw std::runtime_error("Template.yml");
    fs << "Quality" << searchSetting.QualityFrame;
  } catch (...) {
    std::printf("Error MC05A! \n");
    std::fflush(stdout);
  }
}

void MakeTemplatewithAngle() {
  if (!CoinTemplateValue::addAngleChanged || CoinSettings.CoinTemplateAngle == 0.0) return;
  try {
    cv::Mat source = templateSource();
    if (source.channels() != 1) cv::cvtColor(source, source, cv::COLOR_BGR2GRAY);
    const int d = source.cols;
    cv::Mat mask = cv::Mat::zeros(d, d, CV_8UC1);
    cv::circle(mask, cv::Point(d / 2, d / 2), d / 2, cv::Scalar(255), cv::FILLED);
    const cv::Mat turn = cv::getRotationMatrix2D(
        cv::Point2f(static_cast<float>(source.cols * 0.5), static_cast<float>(source.rows * 0.5)),
        -CoinSettings.CoinTemplateAngle, 1.0);
    cv::warpAffine(source, source, turn, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(0));
    cv::Mat templ(d, d, CV_8UC1, cv::Scalar(255));
    source.copyTo(templ, mask);
    BackImg = templ;
    saveCoinTemplate(templ);
    LoadTemplate();
    if (ForceImageTemplate.exchange(false)) ForceImage.release();
    SaveParam(static_cast<int>(cameraSetting.cameraType));
  } catch (...) {
    std::printf("Error MC099! \n");
    std::fflush(stdout);
  }
}
