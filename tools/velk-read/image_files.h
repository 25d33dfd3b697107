// The image files a velk-read mode reads, each as an 8-bit grey image.
#pragma once

#include <cstdio>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "image_decode.h"

// Calls use(file, image) for each file as a grey image; 2 when a file could not be opened, else 0.
template <class Use>
int forEachImage(const std::vector<std::string>& files, Use use) {
  int rc = 0;
  for (const std::string& file : files) {
    const cv::Mat image = velk::tools::readGreyImage(file);
    if (image.empty()) {
      std::fprintf(stderr, "velk-read: cannot open %s\n", file.c_str());
      rc = 2;
      continue;
    }
    use(file, image);
  }
  return rc;
}
