// The overlay's success statistic: hits within a window of up to 20 frame passes.
#pragma once

#include <opencv2/core.hpp>

struct SuccessStatistic {
  double hits = 0;  // SuccesRate
  double max = 0;   // SuccesMax
  void add(bool found);
  double rate() const;
  cv::Scalar colour() const;  // ColorSucces
};

// Starts the statistic of the stream overlay anew (tests).
void resetOverlayStatistic();
