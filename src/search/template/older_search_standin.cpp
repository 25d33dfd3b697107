// Stand-in of the older generation: the template load does its steps on the template image
// and its quality; no rotated set or keypoints are prepared, and the searches find nothing.
#include <algorithm>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "search/search.h"
#include "search/template/older_search.h"

float maxDistanse = 0;

void loadTemple(cv::Mat& Template, std::string PathToFile, std::string, std::string) {
  try {
    const std::string file = velk::platform::joinPath(PathToFile, "Template.jpg");
    cv::Mat loaded;
    if (velk::platform::fileExists(file)) loaded = cv::imread(file, cv::IMREAD_GRAYSCALE);
    // Replaced, never written in place: header copies elsewhere keep their pixels.
    Template = loaded.empty() ? cv::Mat::zeros(50, 50, CV_8UC1) : loaded;

    const std::string yml = velk::platform::joinPath(PathToFile, "Template.yml");
    if (!velk::platform::fileExists(yml)) {
      searchSetting.TemplateQuality = 10;
    } else {
      cv::FileStorage fs(yml, cv::FileStorage::READ);
      if (fs.isOpened()) {
        // A missing key reads as 0.
        int q = fs["Quality"].empty() ? 0 : static_cast<int>(fs["Quality"]);
        searchSetting.TemplateQuality = (q >= 1 && q <= 9) ? q : 10;
      }
    }
  } catch (...) {
    std::printf("loadTemplate() - failed \n");
  }
  maxDistanse = static_cast<float>(std::min(Template.cols, Template.rows));
}

void SearchAndDrawBig(cv::Mat, cv::Mat, int, double, int&, _MYSEARCHDATA*&) {}

cv::Mat SearchAndDraw(cv::Mat Scene, cv::Mat, int, double, int&, _MYSEARCHDATA*&) {
  cv::Mat result = Scene.clone();
  if (result.channels() == 1) cv::cvtColor(result, result, cv::COLOR_GRAY2BGR);
  return result;
}

void SearchForShow(cv::Mat, cv::Mat, int&, int&, std::string, std::string, std::string) {}

uint32_t ImageSearch(void*) { return 0; }
