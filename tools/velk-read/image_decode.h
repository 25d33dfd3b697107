// The image files velk-read reads, decoded to 8-bit grey by libpng, libjpeg and libwebp
// directly (PGM by hand): the grey pixels are those cv::imread(file, cv::IMREAD_GRAYSCALE) gives
// (same libraries, same conversions, a JPEG's EXIF orientation applied), without loading OpenCV's
// codec module and the hundred-odd libraries it pulls in at start-up.
#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <string>

namespace velk::tools {

// The largest image decoded: a header claiming more is refused before any pixel memory is
// asked for (a few bytes of header can claim terabytes).
struct ImageBound {
  int64_t maxPixels = 100'000'000;
  int32_t maxSide = 65535;
};

// The file as a grey image; empty when it cannot be read, is larger than the bound or is not
// a PNG, JPEG, WebP or 8-bit PGM file (other formats: convert them first). When empty and why
// is given, *why says in one line what stopped it.
cv::Mat readGreyImage(const std::string& file, std::string* why = nullptr,
                      const ImageBound& bound = {});

}  // namespace velk::tools
