// The composite stages the region driver runs over a linked symbol's region: size votes, grid
// filling, decoding, and one dense re-scan of the rows found when the grid fell short.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codes/gs1/composite_internal.h"
#include "codes/gs1/databar_internal.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"
#include "codes/linear/linear_dispatch.h"

namespace velk::codes {

namespace {

void clearComponent(TRSS_State& s) {
  for (auto& row : s.grid)
    for (auto& cell : row) cell[0] = -1, cell[1] = 0;
  std::fill(s.variantScore, s.variantScore + kCCSizes, 0);
  s.variant = s.ecCount = s.corrections = -1;
  s.columns = s.rows = 0;
  s.orientation = 0;
  s.rowsUsed = 0;
  s.erasureCount = 0;
  s.denseSegmentCount = 0;
  // A read must not depend on what was decoded before.
  CC_ForgetPreviousRows();
}

// One pass of scans from offset start, step by step until the scans have failed over 8 pixels
// (a separator or a blended row between the linear symbol and its component fails a scan); the
// offset nearest the centre at which a row was used goes to nearest.
void pass(TL_Decoder& d, const TL_Region& region, float e, int32_t start, int32_t direction,
          int32_t* nearest) {
  TRSS_State& s = d.rssState;
  const int32_t limit = std::max(d.rows, d.cols) + 1;
  const int32_t patience = std::max(1, static_cast<int32_t>(std::ceil(8.0f / std::max(e, 1.0f))));
  int32_t failed = 0;
  for (int32_t k = start; std::abs(k) < limit && failed < patience; k += direction) {
    const int32_t used = s.rowsUsed;
    if (!RSS_RegionScan(&d, &region, e, k)) {
      ++failed;
      continue;
    }
    failed = 0;
    if (s.rowsUsed > used && (*nearest == INT32_MAX || std::abs(k) < std::abs(*nearest)))
      *nearest = k;
  }
}

int32_t sweep(TL_Decoder& d, const TL_Region& region, float e, int32_t start) {
  int32_t nearest = INT32_MAX;
  pass(d, region, e, start, 1, &nearest);
  pass(d, region, e, start - 1, -1, &nearest);
  return nearest;
}

// Segments across the rows of the scan records from firstRecord on: between the start edge and
// the end edge of each record's quadrilateral.
void layDenseSegments(TRSS_State& s, int32_t firstRecord) {
  s.denseSegmentCount = 0;
  const int32_t records = std::min(s.scanCornerCount, kRSSScanRecords);
  for (int32_t i = firstRecord; i < records; ++i) {
    const int32_t(*c)[2] = s.scanCorners[i].corners;  // (row, column)
    const float length =
        std::hypot(static_cast<float>(c[1][0] - c[0][0]), static_cast<float>(c[1][1] - c[0][1]));
    if (length < 8.0f) continue;
    const int32_t n = std::min(std::max(static_cast<int32_t>(2.0f * length), 30), 300);
    for (int32_t j = 0; j < n; ++j) {
      if (s.denseSegmentCount >= kCCDenseSegments) return;
      const float f = static_cast<float>(j) / static_cast<float>(n - 1);
      const auto at = [f](const int32_t* a, const int32_t* b, int32_t k) {
        return static_cast<int32_t>(std::lround(a[k] + f * static_cast<float>(b[k] - a[k])));
      };
      const int32_t segment[4] = {at(c[0], c[1], 1), at(c[0], c[1], 0), at(c[3], c[2], 1),
                                  at(c[3], c[2], 0)};
      if (s.denseSegmentCount > 0 &&
          std::equal(segment, segment + 4, s.denseSegments[s.denseSegmentCount - 1]))
        continue;
      std::copy(segment, segment + 4, s.denseSegments[s.denseSegmentCount]);
      s.scanCorners[i].contrast = std::max(s.scanCorners[i].contrast, 1);
      ++s.denseSegmentCount;
    }
  }
}

void denseRescan(TL_Decoder& d, int32_t firstRecord) {
  TRSS_State& s = d.rssState;
  layDenseSegments(s, firstRecord);
  const int32_t contrast = s.scanCorners[std::min(firstRecord, kRSSScanRecords - 1)].contrast;
  for (int32_t i = 0; i < s.denseSegmentCount; ++i) {
    const int32_t* g = s.denseSegments[i];
    const int32_t extent = std::max(std::abs(g[2] - g[0]), std::abs(g[3] - g[1]));
    const int32_t extend = extent / 10;  // a fifth of the extent at each end
    int32_t n = 0;
    d.profileLength = L_SampleLineSegment(&d, g[0], g[1], g[2], g[3], extend, extend, &n);
    if (d.profileLength < 1 || n < 1) continue;
    if (!L_ProfileToWidths(&d, contrast * n * 10, n)) continue;
    const int32_t savedMode = d.regionMode;
    const float low = d.windowLow, high = d.windowHigh;
    d.regionMode = 1;
    d.windowLow = 0.0f;
    d.windowHigh = 16000.0f;
    float quality = -1.0f;
    uint8_t quietOk = 0, checkOk = 0;
    const int32_t record[1] = {contrast * n * 10};
    L_DecodeWidths(&d, record, n, &quality, &quietOk, &checkOk);
    d.regionMode = savedMode;
    d.windowLow = low, d.windowHigh = high;
  }
}

}  // namespace

namespace {

// Stage 1 and, with a size chosen, stage 2 and decoding along the region's direction.
bool readAlong(TL_Decoder& d, const TL_Region& region, float e, int32_t firstRecord) {
  TRSS_State& s = d.rssState;
  clearComponent(s);
  s.ccStage = 1;
  const int32_t nearest = sweep(d, region, e, 0);
  bool read = false;
  if (CC_ChooseVariant(&d) >= 0) {
    s.ccStage = 2;
    CC_ForgetPreviousRows();
    sweep(d, region, e, nearest == INT32_MAX ? 0 : nearest);
    read = CC_DecodeComponent(&d) == 32;
    if (!read && s.scanCornerCount > firstRecord) {
      denseRescan(d, firstRecord);
      read = CC_DecodeComponent(&d) == 32;
    }
  }
  s.ccStage = 0;
  return read;
}

// The votes of stage 1 alone along the region's direction: the chosen size's score, 0 none.
int32_t sizeVotesAlong(TL_Decoder& d, const TL_Region& region, float e) {
  TRSS_State& s = d.rssState;
  clearComponent(s);
  s.ccStage = 1;
  sweep(d, region, e, 0);
  const int32_t v = CC_ChooseVariant(&d);
  s.ccStage = 0;
  return v >= 0 ? s.variantScore[v] : 0;
}

}  // namespace

bool CC_ReadComponentStages(TL_Decoder* decoder, TL_Region* region, float moduleEstimate) {
  TL_Decoder& d = *decoder;
  TRSS_State& s = d.rssState;
  if (region == nullptr) return false;
  const int32_t firstRecord = std::min(s.scanCornerCount, kRSSScanRecords);
  if (readAlong(d, *region, moduleEstimate, firstRecord)) return true;
  // The direction can be some degrees off the bars' (few or no consistent scans refined it):
  // the scans then cross the 2-module rows before reading one whole. Stage 1 along directions
  // turned by up to 8 degrees, every 2 and then beside the best, picks the one whose scans vote
  // most for a size.
  const int32_t records = s.scanCornerCount;
  double bestAngle = 0.0;
  int32_t bestVotes = 0;
  const auto tryTurn = [&](double angle) {
    s.scanCornerCount = records;
    const int32_t votes = sizeVotesAlong(d, turnedRegion(*region, -angle), moduleEstimate);
    if (votes > bestVotes) bestVotes = votes, bestAngle = angle;
  };
  for (double angle : {-8.0, -6.0, -4.0, -2.0, 2.0, 4.0, 6.0, 8.0}) tryTurn(angle);
  if (bestVotes > 0) {
    const double coarse = bestAngle;
    tryTurn(coarse - 1.0);
    tryTurn(coarse + 1.0);
  }
  s.scanCornerCount = records;
  if (bestVotes == 0) return false;
  return readAlong(d, turnedRegion(*region, -bestAngle), moduleEstimate, records);
}

}  // namespace velk::codes
