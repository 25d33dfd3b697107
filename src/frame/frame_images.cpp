// The frame images shared between the frame pass, its readers and the host.
#include "frame/frame.h"

cv::Mat frame;
cv::Mat frameWithoutDrawing;
cv::Mat Homoframe;

std::atomic<int32_t> HomorotateCam{0};
std::atomic<int32_t> HomoReverseX{0};
std::atomic<int32_t> HomoReverseY{0};
