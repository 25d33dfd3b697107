// The older template-matching generation: free functions over process-wide state.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

#include "api/velk_search.h"

// Duplicate distance of the older searches: the smaller side of the template last loaded.
extern float maxDistanse;

// Template = "Template.jpg" under PathToFile as 8-bit grey (a zero 50 x 50 image when it is
// missing), TemplateQuality from "Template.yml", then the prepared data of the older searches.
// Catches its own failures and prints them.
void loadTemple(cv::Mat& Template, std::string PathToFile, std::string Detect_tyoe,
                std::string Decs_tyoe);

// Rotated template search on a host image; appends to Searchpoints and sizeOfArray.
void SearchAndDrawBig(cv::Mat Scene, cv::Mat Temple, int match_method, double level,
                      int& sizeOfArray, _MYSEARCHDATA*& Searchpoints);
// The same for an image file and the stream worker; returns the scene in colour, undrawn.
cv::Mat SearchAndDraw(cv::Mat Scene, cv::Mat Temple, int match_method, double level,
                      int& sizeOfArray, _MYSEARCHDATA*& Searchpoints);
// The older stream worker's body; the argument is not read.
uint32_t ImageSearch(void* param);
