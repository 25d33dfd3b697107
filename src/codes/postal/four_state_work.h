// What the four-state decoder works out for one candidate, kept for its grading step.
// Internal to the postal reader.
#pragma once

#include <cstdint>

#include "codes/postal/postal.h"

namespace velk::codes {

struct FourStateWork {
  int64_t longSq = 0, shortSq = 0;  // second-largest and second-smallest squared bar length
  double axis[3] = {};              // line through the middle of the bars
  double crossRow[kPostalMaxBars] = {}, crossCol[kPostalMaxBars] = {};  // each bar on the axis
  int32_t corners[8] = {};  // (row, column) of A∩S, S∩D, D∩E, E∩A
  double lines[4][3] = {};  // sides A, D, S, E
};

// Where two lines a*column + b*row + c = 0 meet; false when they are parallel.
bool Postal_MeetLines(const double p[3], const double q[3], double* row, double* col);

// The grading measurements of a read into the postal detail block.
void FourStateRS_GradeSymbol(TL_Decoder* decoder, const FourStateWork& work, int32_t bars);

}  // namespace velk::codes
