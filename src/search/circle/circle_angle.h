// The rotation angle of a circular object against the circular search template: a coarse full
// turn on a fifth-size image, a middle ±2 degree sweep at a third of the size that can also
// move the centre, and a fine ±0.5 degree sweep at full size. Angles are clockwise degrees,
// qualities 100 x the normalised cross-correlation.
#pragma once

#include <opencv2/core.hpp>
#include <string>

// Cuts the template to the diameter D (the template width when it is narrower; per axis for a
// non-square template), masks it to a disc, or a ring when 0 < cutRadius < D, and puts the
// mask into mask.
void prepareTemplateMatching(cv::Mat& templ, double& D, cv::Mat& mask, int cutRadius);

// The object's square of side D around (X, Y), copied through the mask into a square filled
// with 1 of the image's type; only what lies inside the image is copied. False (and crop
// empty) when nothing of the square does.
bool cropCoin(const cv::Mat& image, double X, double Y, const cv::Mat& mask, cv::Mat& crop);

// Coarse stage: whole angles 0..358 on a fifth of the size.
void SearchAngleFast(const cv::Mat& image, const cv::Mat& templ, double& Angle, double& Quality);
// Middle stage around Angle, writes "MidAngle.txt"; the shift is in full-size pixels.
void SearchAngleCoordinate(const cv::Mat& image, const cv::Mat& templ, int& shiftX, int& shiftY,
                           double& Angle, double& Quality);
// Fine stage around Angle, writes "FinalAngle.txt".
void SearchAngleBig(const cv::Mat& image, const cv::Mat& templ, int& shiftX, int& shiftY,
                    double& Angle, double& Quality);

// What is printed after the detection for its quality: nothing above 98 (the older function
// two line ends), a warning above 95, else an error.
std::string angleQualityMessage(double quality, bool older);

// The older generation's angle detection with the process-wide template and settings; false
// when TemplImg is empty (nothing written).
bool CoinAngleDetect(cv::Mat image, float& X, float& Y, double R, double& Angle, double& Quality);
