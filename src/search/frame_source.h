// The current frame as the one-shot search takes it.
#pragma once

#include <opencv2/core.hpp>

// A new copy of the last undrawn frame; a zero-filled frame-size image before the first pass.
cv::Mat undrawnFrameCopy();
