// How a found object is drawn on the stream: its outline, a cross along its axes and a tint
// that turns greener for a good match and redder for a poor one.
#pragma once

#include <array>
#include <opencv2/core.hpp>

#include "api/velk_search.h"

using ObjectOutline = std::array<cv::Point, 4>;

// The rectangle of the template's size centred at (x, y), turned by -angle degrees, with its
// corners rounded to pixels.
ObjectOutline rotatedOutline(cv::Size2f size, int x, int y, double angle);
// Corner points rounded to pixels.
ObjectOutline quadOutline(const cv::Point2f* corners);

// Draws the outline (corner to corner, the last to the first), the cross of 50 px arms at the
// record's centre and angle, and the tint inside the outline.
void drawFoundObject(cv::Mat& image, const _MYSEARCHDATA& rec, const ObjectOutline& outline,
                     int outlineThickness, cv::Scalar crossColour);
