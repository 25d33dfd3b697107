// The code-reading driver as the rest of the library (and the tools) call it.
#pragma once

#include <atomic>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "api/velk_codes.h"

// Reads the code-reading settings file "CPS.yml" of the data folder into the reader
// switches and the search depth; never writes it.
void LoadCodeSet();
// Writes the switches and the depth to "CPS.yml".
void SaveCodeSet();

// The stream overlay runs (the frame pass calls CodesForShow while it is on).
extern std::atomic<bool> ShowCodes;
// The overlay also draws the success statistic.
extern std::atomic<bool> StatisticCode;
// The frame pass draws the target rectangle.
extern std::atomic<bool> ShowTarget;

// The frame pass's code overlay: starts a background search when none runs and draws the
// codes of the last one (and the statistic) on frame.
void CodesForShow(cv::Mat& frame);
// Draws the rotated target rectangle (centre, size in pixels; angle in degrees) in red.
void TargetForShow(cv::Mat& frame, cv::Rect rect, float angle);
// The target as TargetOfCodes last set it.
cv::Rect currentTarget();
float currentTargetAngle();

namespace velk::codes {

// Registers the codes overlay (the codes and the code target) with the frame pass.
void registerStreamOverlay();

// One code of a search with the symbology identifier the reader keeps before the text
// ("]d1", "]Q1", ...; empty when the reader keeps none).
struct FoundCode {
  _CODEDATA code;
  std::string identifier;
};

// Runs the multi-pass search of SearchData on image (grey or BGR) with the given depth and
// answers the published codes. Loads the engine when needed; empty when it cannot be loaded.
std::vector<FoundCode> searchImage(const cv::Mat& image, int depth);

}  // namespace velk::codes
