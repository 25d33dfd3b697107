// The frame pass as its neighbours see it: the corrected frame images.
#pragma once

#include <opencv2/core.hpp>

#include "core/core.h"

// The last drawn frame and its undrawn copy, both 8-bit BGR; guarded by Protect_frame.
extern cv::Mat frame;
extern cv::Mat frameWithoutDrawing;
// The last perspective-corrected frame.
extern cv::Mat Homoframe;
