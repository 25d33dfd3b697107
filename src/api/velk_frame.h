// Frames: the frame pass, the frame copies handed to the host, orientation and quality.
#pragma once

#include <opencv2/core.hpp>

#include "api/velk_api.h"

// One grab-correct-draw pass. Exported with C++ linkage: hosts call it by its decorated name.
VELK_API_CPP void Frame();

// A new image of the last drawn (FrameC) or undrawn (FrameClear) pass; the host deletes it.
// They start the grab thread when the camera streams and none runs, and never wait for it.
VELK_API cv::Mat* FrameC(bool FullFrame);
VELK_API cv::Mat* FrameClear(bool FullFrame);

VELK_API ReturnCode Rotate_plus90();
VELK_API ReturnCode Rotate_minus90();
VELK_API ReturnCode Reverse_X();
VELK_API ReturnCode Reverse_Y();
VELK_API ReturnCode InvertFrame();
// A Windows long is 32 bits wide.
VELK_API ReturnCode SetQualityFrame(int32_t Value);
VELK_API int32_t GetQualityFrame();
VELK_API int32_t GetSizeQFrame(bool widthIng);
VELK_API int32_t MaxSizeSearchFrame();

// Drops the frames buffered in the camera: BufferSize grabs, then one pass.
VELK_API void CLearGigEBuffer();
