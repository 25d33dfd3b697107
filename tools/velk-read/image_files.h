// The image files a velk-read mode reads, each as an 8-bit grey image.
#pragma once

#include <cstdio>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "image_decode.h"

// Calls use(file, image) for each file as a grey image; 2 when a file could not be
// opened (one line on stderr says why), else 0.
template <class Use>
int forEachImage(const std::vector<std::string>& files, Use use) {
  int rc = 0;
  for (const std::string& file : files) {
    std::string why;
    const cv::Mat image = velk::tools::readGreyImage(file, &why);
    if (image.empty()) {
      std::fprintf(stderr, "velk-read: cannot open %s: %s\n", file.c_str(), why.c_str());
      rc = 2;
      continue;
    }
    use(file, image);
  }
  return rc;
}
