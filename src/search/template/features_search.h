// Feature-point matching of the template with a homography (older generation).
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "api/velk_search.h"

// Appends at most one record to Searchpoints and sizeOfArray; returns a clone of the scene.
cv::Mat FeaturesSearchAndDraw(cv::Mat Scene, cv::Mat Temple, int match_method, double level,
                              int& sizeOfArray, _MYSEARCHDATA*& Searchpoints,
                              std::string Detect_tyoe, std::string Decs_tyoe,
                              std::string match_tyoe);
