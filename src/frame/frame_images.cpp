// The frame images shared between the frame pass, its readers and the host.
#include "frame/frame.h"

cv::Mat frame;
cv::Mat frameWithoutDrawing;
cv::Mat Homoframe;
