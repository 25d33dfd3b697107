// What both template-matching generations share: the rotated template with the mask of its
// pixels, the peaks of one match and the working list of found objects.
#pragma once

#include <cstddef>
#include <functional>
#include <opencv2/core.hpp>
#include <vector>

#include "api/velk_search.h"

// The template turned by -angle degrees about its centre into its rounded bounding box, and
// an 8-bit mask (255) of the rectangle it covers there. At 0 exactly: a clone and no mask.
// False for an empty template or an angle that cannot be prepared.
bool rotatedTemplate(const cv::Mat& templ, double angle, cv::Mat& rotated, cv::Mat& mask);

// How the peaks of one match become candidates.
struct PeakRule {
  int method;    // OpenCV template-match method
  bool lowest;   // the best location is the minimum
  double level;  // a quality not above it ends the peaks
  size_t maxCount;
  // Quality in percent of a result value.
  double (*quality)(int method, double value);
  // A candidate closer than mergeDistance to a record of the list merges with it.
  bool mergeNear;
  float mergeDistance;
};

// Matches templ (with mask unless it is empty; a three-channel templ is made grey) over the
// grey scene and puts up to maxCount peaks, best first, into found with Angle = recordedAngle.
// Around each peak a window of about twice the template size is excluded from the next.
// A failing match throws; a candidate that cannot be evaluated ends the peaks.
void collectPeaks(const cv::Mat& scene, cv::Mat templ, const cv::Mat& mask, double recordedAngle,
                  const PeakRule& rule, std::vector<_MYSEARCHDATA>& found);

// The peaks of one match, best first, as collectPeaks finds them, without merging them.
void peakCandidates(const cv::Mat& scene, cv::Mat templ, const cv::Mat& mask, double recordedAngle,
                    const PeakRule& rule, std::vector<_MYSEARCHDATA>& candidates);

// What one angle of a sweep matches and how its candidates merge.
struct AngleMatch {
  cv::Mat templ;
  cv::Mat mask;  // empty: no mask
  double recordedAngle = 0;
  bool mergeNear = true;
};

// Angles 0 .. count - 1 of a sweep: prepare fills the match of an angle, false skips it. The
// angles are prepared and matched in parallel, each into its own slot, and merged into found
// afterwards in angle order, so the list is exactly the one collectPeaks would build angle
// after angle. A failing preparation or match is rethrown after the angles before it merged,
// as the sweep one angle after the other would have left.
void sweepInParallel(const cv::Mat& scene, size_t count,
                     const std::function<bool(size_t, AngleMatch&)>& prepare, const PeakRule& rule,
                     std::vector<_MYSEARCHDATA>& found);

// Puts a candidate into the list: merged into the first near record (which it replaces when
// better), else appended while the list is short, else replacing the weakest when better.
void addCandidate(std::vector<_MYSEARCHDATA>& found, const _MYSEARCHDATA& cand, bool mergeNear,
                  float mergeDistance, size_t maxCount);
