// The four-state decoder's grading measurements, written into the room the postal detail
// block keeps for them: quiet zones, end distances, tilts, pitches, centres and lengths.
#include <algorithm>
#include <cmath>

#include "codes/linear/linear_context.h"
#include "codes/postal/four_state_work.h"

namespace velk::codes {

static_assert(kGradeEnd <= kPostalReaderWords);

namespace {

constexpr double kDegrees = 57.2957763671875;

double lineValue(const double line[3], double col, double row) {
  return line[0] * col + line[1] * row + line[2];
}

// The quiet zone outside each side, walked from one of its corners toward the corner where the
// side, moved outward, meets the next side.
void quietZones(TL_Decoder& d, const FourStateWork& w, float* out) {
  const int32_t* k = w.corners;  // A∩S, S∩D, D∩E, E∩A as (row, column)
  double centreRow = 0, centreCol = 0;
  for (int32_t i = 0; i < 4; ++i) centreRow += k[2 * i] / 4.0, centreCol += k[2 * i + 1] / 4.0;
  const double module =
      d.widthCount > 0 ? 2.0 * (d.barEdges[d.widthCount] - d.barEdges[0]) / d.widthCount : 0.0;
  // Side, its start corner, the corner its cross segments run to, and the side it meets.
  struct Walk {
    int32_t side, from, cross, other;
    double modules;
  };
  static constexpr Walk kWalks[4] = {
      {0, 0, 3, 2, 1}, {1, 2, 1, 3, 1}, {2, 1, 0, 1, 3}, {3, 3, 2, 0, 3}};
  for (int32_t i = 0; i < 4; ++i) {
    const Walk& walk = kWalks[i];
    double moved[3] = {w.lines[walk.side][0], w.lines[walk.side][1], w.lines[walk.side][2]};
    const double inside = lineValue(moved, centreCol, centreRow);
    moved[2] += (inside >= 0 ? 1 : -1) * walk.modules * module;
    double toRow = k[2 * walk.from], toCol = k[2 * walk.from + 1];
    Postal_MeetLines(moved, w.lines[walk.other], &toRow, &toCol);
    int32_t steps = 0;
    const bool clean = Postal_QuietZoneRun(
        &d, static_cast<int32_t>(std::lround(toCol)), static_cast<int32_t>(std::lround(toRow)),
        k[2 * walk.from + 1], k[2 * walk.from], k[2 * walk.cross + 1], k[2 * walk.cross], &steps);
    out[kGradeQuietSteps + i] = static_cast<float>(steps);
    out[kGradeQuietPass + i] = clean ? 4.0f : 0.0f;
  }
}

// Signed distance of every bar's end R from the line through the R ends of its group.
void endDistances(const TL_Decoder& d, int32_t bars, float* out) {
  for (const bool lowGroup : {true, false}) {
    int32_t points[2 * kPostalMaxBars] = {};
    int32_t n = 0;
    const auto member = [&](int32_t b) { return (d.barClass[b] >= 2) == lowGroup; };
    for (int32_t b = 0; b < bars; ++b) {
      if (!member(b)) continue;
      points[2 * n] = d.barEnds[b][2], points[2 * n + 1] = d.barEnds[b][3], ++n;
    }
    double line[3];
    const bool fitted = Postal_FitLine(points, n, &line[0], &line[1], &line[2]) == 0;
    for (int32_t b = 0; b < bars; ++b) {
      if (!member(b)) continue;
      out[kGradeEndDistance + b] =
          fitted ? static_cast<float>(lineValue(line, d.barEnds[b][2], d.barEnds[b][3])) : 0.0f;
    }
  }
}

}  // namespace

void FourStateRS_GradeSymbol(TL_Decoder* decoder, const FourStateWork& w, int32_t bars) {
  TL_Decoder& d = *decoder;
  float* out = d.postalDetail.reader;
  std::fill(out, out + kGradeBlobCount, 0.0f);  // the blobs are already measured
  quietZones(d, w, out);
  endDistances(d, bars, out);
  // Widths in reading order.
  const auto width = [&](int32_t i) { return d.widths[d.reversed ? d.widthCount - 1 - i : i]; };
  int32_t classCount[4] = {};
  float* classLists[4];
  for (int32_t b = 0; b < bars; ++b) ++classCount[d.barClass[b] & 3];
  for (int32_t c = 0, at = kGradeClassLengths; c < 4; at += classCount[c], ++c)
    classLists[c] = out + at;
  int32_t filled[4] = {};
  for (int32_t b = 0; b < bars; ++b) {
    const int32_t* e = d.barEnds[b];
    // Tilt against the axis: the angle at the bar's crossing between its end L and the
    // crossing of the bar at the other end of the symbol.
    const int32_t ref = b < bars / 2 ? bars - 1 : 0;
    const double ur = e[1] - w.crossRow[b], uc = e[0] - w.crossCol[b];
    const double vr = w.crossRow[ref] - w.crossRow[b], vc = w.crossCol[ref] - w.crossCol[b];
    const double norm = std::sqrt((ur * ur + uc * uc) * (vr * vr + vc * vc));
    const double cosine = norm > 0 ? std::clamp((ur * vr + uc * vc) / norm, -1.0, 1.0) : 0.0;
    out[kGradeTilt + b] = static_cast<float>(std::asin(b < bars / 2 ? -cosine : cosine) * kDegrees);
    if (2 * b + 2 < d.widthCount)
      out[kGradePitch + b] = (width(2 * b) + width(2 * b + 2)) / 2 + width(2 * b + 1);
    const int32_t profileBar = d.reversed ? bars - 1 - b : b;
    int32_t row, col;
    Postal_SamplePoint(decoder, (d.barEdges[2 * profileBar] + d.barEdges[2 * profileBar + 1]) / 2,
                       &row, &col);
    out[kGradeCentreRow + b] = static_cast<float>(row);
    out[kGradeCentreCol + b] = static_cast<float>(col);
    const float length = std::sqrt(static_cast<float>(d.barLengthSq[b]));
    out[kGradeLength + b] = length;
    const int32_t c = d.barClass[b] & 3;
    classLists[c][filled[c]++] = length;
  }
  for (int32_t c = 0; c < 4; ++c) out[kGradeClassCounts + c] = static_cast<float>(classCount[c]);
}

}  // namespace velk::codes
