// The older generation's template load: the template and its quality, then the rotated set
// or the template keypoints the searches work with.
#include <algorithm>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>

#include "search/search.h"
#include "search/template/features_search.h"
#include "search/template/older_search.h"
#include "search/template/template_vars.h"

std::atomic<float> maxDistanse{0};

namespace {

void loadTemplateAndQuality(cv::Mat& Template, const std::string& PathToFile) {
  const std::string file = velk::platform::joinPath(PathToFile, "Template.jpg");
  cv::Mat loaded;
  if (velk::platform::fileExists(file)) loaded = cv::imread(file, cv::IMREAD_GRAYSCALE);
  // Replaced, never written in place: header copies elsewhere keep their pixels.
  Template = loaded.empty() ? cv::Mat::zeros(50, 50, CV_8UC1) : loaded;

  const std::string yml = velk::platform::joinPath(PathToFile, "Template.yml");
  if (!velk::platform::fileExists(yml)) {
    searchSetting.TemplateQuality = 10;
    return;
  }
  cv::FileStorage fs(yml, cv::FileStorage::READ);
  if (fs.isOpened()) {
    // A missing key reads as 0.
    int q = fs["Quality"].empty() ? 0 : static_cast<int>(fs["Quality"]);
    searchSetting.TemplateQuality = (q >= 1 && q <= 9) ? q : 10;
  }
}

// The template's keypoints and descriptors, described by fresh detector and descriptor
// objects that the scenes after it then share.
void describeTemplate(const cv::Mat& Template, const std::string& Detect_tyoe,
                      const std::string& Decs_tyoe) {
  velk::platform::ScopedLock lock(Protect_KeyPoints1_search);
  try {
    FeatureDetect.reset();
    FeatureSearch.reset();
    kpts1.clear();
    desc1.release();
    cv::Mat image = Template;  // a header: the template itself is never written
    detect_and_compute(Detect_tyoe, Decs_tyoe, image, kpts1, desc1);
  } catch (...) {
    std::printf("loadTemplate2() - failed \n");
  }
}

}  // namespace

void loadTemple(cv::Mat& Template, std::string PathToFile, std::string Detect_tyoe,
                std::string Decs_tyoe) {
  try {
    loadTemplateAndQuality(Template, PathToFile);
  } catch (...) {
    std::printf("loadTemplate() - failed \n");
  }
  bool prepared = true;
  if (!searchSetting.FeaturesSearch && searchSetting.Match_method == 3) {
    try {
      writeRotatedSet(Template, PathToFile, searchSetting.TMatchAngleMax,
                      searchSetting.TMatchAngleStep);
    } catch (...) {
      std::printf("Making Mask Error\n");
      prepared = false;
    }
  }
  if (prepared) maxDistanse = static_cast<float>(std::min(Template.cols, Template.rows));
  if (searchSetting.FeaturesSearch) describeTemplate(Template, Detect_tyoe, Decs_tyoe);
  std::fflush(stdout);
}
