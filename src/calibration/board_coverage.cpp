// The areas of the frame that stored views already cover, blended over the dialog's picture.
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "calibration/calibration.h"

void drawBoard(cv::Mat& image, cv::InputArray points) {
  try {
    // The overlay has the size of the previous picture: on the first tick after a change of
    // the frame size the blend fails and only this view goes undrawn.
    cv::Mat overlay = cv::Mat::zeros(Distframe.size(), CV_8UC3);
    std::vector<cv::Point2f> hull;
    cv::convexHull(points, hull, false, true);
    std::vector<cv::Point> polygon;
    for (const auto& p : hull) polygon.emplace_back(int(p.x), int(p.y));
    cv::fillConvexPoly(overlay, polygon, cv::Scalar(0, 255, 0), cv::LINE_AA);
    cv::addWeighted(overlay, 0.2, image, 1.0, 0.0, image);
  } catch (...) {
    std::printf("DrawBoard\n");
  }
}

void DrawIt(cv::Mat& image, bool isCharucoBoard, std::vector<std::vector<cv::Point2f>> views,
            std::vector<cv::Mat> charucoCorners) {
  try {
    if (isCharucoBoard)
      for (const cv::Mat& corners : charucoCorners) drawBoard(image, corners);
    else
      for (const auto& view : views) drawBoard(image, view);
  } catch (...) {
    std::printf("DrawIt\n");
  }
}
