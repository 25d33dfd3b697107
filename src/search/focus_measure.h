// The focus measure's own steps, apart from the frame copy they work on.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace velk::search {

// Sharpness of an 8-bit grey image: the variance of its Laplacian, or the mean spectral
// magnitude outside the low frequencies. -1.0 when the image is too small to have any
// frequency outside that band.
double focusOf(const cv::Mat& grey, bool laplacian);

// The host's rectangle clamped to an image of the given size: the corner into the image, and
// a width or height that does not fit replaced by the rest of the image from that corner.
cv::Rect focusArea(cv::Size image, int32_t X, int32_t Y, int32_t Width, int32_t Height);

}  // namespace velk::search
