// The "TemplateVars" folder of the data folder: for each angle of the rotated set one 8-bit
// grey JPEG of the rotated template and one of its mask.
#pragma once

#include <opencv2/core.hpp>
#include <string>

// dataFolder + "TemplateVars/Template/Template" + angle text + ".jpg".
std::string rotatedTemplateFile(const std::string& dataFolder, float angle);
// dataFolder + "TemplateVars/Mask/Mask" + angle text + ".jpg".
std::string rotatedMaskFile(const std::string& dataFolder, float angle);

// Creates the folders when missing and writes the pair of every angle of the range and step
// (both end angles included). Throws when a folder or a file cannot be made.
void writeRotatedSet(const cv::Mat& templ, const std::string& dataFolder, float range, float step);

// The pair of one angle read as grey; false when either file is missing or unreadable.
bool readRotatedPair(const std::string& dataFolder, float angle, cv::Mat& templ, cv::Mat& mask);
