// The image files velk-read reads, decoded to 8-bit grey by libpng, libjpeg and libwebp
// directly (PGM by hand): the grey pixels are those cv::imread(file, cv::IMREAD_GRAYSCALE) gives
// (same libraries, same conversions, a JPEG's EXIF orientation applied), without loading OpenCV's
// codec module and the hundred-odd libraries it pulls in at start-up.
#pragma once

#include <opencv2/core/mat.hpp>
#include <string>

namespace velk::tools {

// The file as a grey image; empty when it cannot be read or is not a PNG, JPEG,
// WebP or 8-bit PGM file (other formats: convert them first).
cv::Mat readGreyImage(const std::string& file);

}  // namespace velk::tools
