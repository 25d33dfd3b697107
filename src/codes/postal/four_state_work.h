// What the four-state and Intelligent Mail decoders work out for one candidate, kept for the
// corners and the grading step. Internal to the postal reader.
#pragma once

#include <cstdint>

#include "codes/postal/postal.h"

namespace velk::codes {

struct TL_Decoder;

struct FourStateWork {
  int64_t longSq = 0, shortSq = 0;  // second-largest and second-smallest squared bar length
  double axis[3] = {};              // line through the middle of the bars
  double crossRow[kPostalMaxBars] = {}, crossCol[kPostalMaxBars] = {};  // each bar on the axis
  int32_t corners[8] = {};  // (row, column) of A∩S, S∩D, D∩E, E∩A
  double lines[4][3] = {};  // sides A, D, S, E
};

// Where two lines a*column + b*row + c = 0 meet; false when they are parallel.
bool Postal_MeetLines(const double p[3], const double q[3], double* row, double* col);
// Squared distance of two points, truncated.
int32_t Postal_DistanceSq(double r0, double c0, double r1, double c1);
// work.axis fitted through both ends of every full bar (class 3) and tracker (class 0).
bool Postal_FitAxis(const TL_Decoder& decoder, int32_t bars, FourStateWork& work);
// Where the bar with ends e (column, row of L, then of R) crosses the axis; when it runs
// parallel, the previous crossing stays, or without one the foot of its midpoint is taken.
void Postal_AxisCrossing(const int32_t* e, const double axis[3], bool havePrevious, double* row,
                         double* col);
// Turns the read: last bar first, ends exchanged, ascenders and descenders exchanged, and
// decoder.reversed set.
void Postal_TurnRead(TL_Decoder& decoder, FourStateWork& work, int32_t bars);
// The corners A∩S, S∩D, D∩E, E∩A of the classed bars, the end side moved by the width of
// element endElement; false when two of the lines are parallel.
bool Postal_SymbolCorners(TL_Decoder& decoder, int32_t bars, int32_t endElement,
                          FourStateWork& work);

// The grading measurements of a read into the postal detail block.
void FourStateRS_GradeSymbol(TL_Decoder* decoder, const FourStateWork& work, int32_t bars);

}  // namespace velk::codes
