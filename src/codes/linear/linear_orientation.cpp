// Cheap rating of swept lines: quarter-line segments by contrast and activity, their edges, and
// the bar direction there (image gradients for dense bars, edge matching with a parallel line
// for sparse ones), turned into a scan-line request across the bars.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codes/linear/linear_scan.h"

namespace velk::codes {

namespace {

// Finds where a swept line may cross a symbol and in which direction to scan it.
// L_ScanLineSegments leaves up to four rated segments in the work area; the sweep passes an active
// one, with its contrast as edge threshold, to L_EstimateBarOrientation. That function lists edges
// through L_FindSegmentEdges and, for wide spacing, compares them with a parallel line through
// L_MatchEdgeLists. The edge lists and matches are shared buffers that the next call overwrites. A
// request whose dx still equals rows + cols means no direction was found.
constexpr uint32_t kPharmacodeBit = 0x40000;

// Not clamped, unlike at() below: linePos is a row for horizontal lines and a column otherwise,
// and both indexes must lie in the image.
inline int32_t pixel(const TL_Decoder& d, bool horizontal, int32_t linePos, int32_t i) {
  return horizontal ? d.rowPointers[linePos][i] : d.rowPointers[i][linePos];
}

inline int32_t at(const TL_Decoder& d, int32_t r, int32_t c) {
  return d.rowPointers[std::clamp(r, 0, d.rows - 1)][std::clamp(c, 0, d.cols - 1)];
}

}  // namespace

// Skips about an eighth of the samples at the dark and bright ends, so a few stray pixels don't
// set the contrast. With 80 samples the 11th from either end decides; levels 50 and 200 give 150 *
// 3 / 10 = 45. A spread under 14 fails.
bool L_SegmentContrast(const int32_t* histogram, int32_t sampleCount, int32_t* contrast) {
  int32_t low = 0, high = 255, sum = 0;
  for (low = 0; low < 255; ++low) {
    sum += histogram[low];
    if (8 * sum > sampleCount) break;
  }
  sum = 0;
  for (high = 255; high > 0; --high) {
    sum += histogram[high];
    if (8 * sum > sampleCount) break;
  }
  *contrast = (high - low) * 3 / 10;
  return *contrast >= 4;
}

void L_ScanLineSegments(TL_Decoder* decoder, int32_t* segmentCount, int32_t segmentLength,
                        bool horizontal, int32_t linePos, int32_t start, int32_t end) {
  TL_Decoder& d = *decoder;
  LinearWork& w = *d.work;
  *segmentCount = 0;
  if (end - start < 1 || segmentLength < 1) return;
  // Starting the counter at full length makes the first pixel open segment 0.
  int32_t open = -1, counter = segmentLength, activity = 0, maxActivity = 0;
  int32_t runMin = pixel(d, horizontal, linePos, start), runMax = runMin;
  const auto openSegment = [&] {
    ++open;
    counter = 0;
    activity = 0;
    w.segmentExtrema[open] = 0;
    w.segments[open] = {0, 0};
    std::memset(w.histogram, 0, sizeof w.histogram);
  };
  const auto closeSegment = [&] {
    TL_SegmentEntry& s = w.segments[open];
    s.activity = 0;
    // Contrast is written only for a segment with two or more extrema, so it means nothing while
    // activity is 0.
    if (w.segmentExtrema[open] >= 2) {
      int32_t contrast = 0;
      const bool ok = L_SegmentContrast(w.histogram, counter, &contrast);
      s.contrast = contrast;
      if (ok && contrast >= 5 && activity >= 1) s.activity = activity;
    }
    maxActivity = std::max(maxActivity, s.activity);
    *segmentCount = open + 1;
  };
  for (int32_t i = start; i < end; ++i) {
    if (counter >= segmentLength) {
      if (open >= 0) closeSegment();
      // After four segments the remaining pixels of the line are ignored.
      if (open == 3) break;
      openSegment();
    }
    const int32_t v = pixel(d, horizontal, linePos, i);
    const int32_t prev = i > start ? pixel(d, horizontal, linePos, i - 1) : v;
    const int32_t next = i + 1 < end ? pixel(d, horizontal, linePos, i + 1) : v;
    ++w.histogram[v];
    ++counter;
    runMin = std::min(runMin, v);
    runMax = std::max(runMax, v);
    const bool last = counter >= segmentLength || i == end - 1;
    // Besides peaks and valleys, the end of a flat stretch counts, and so does a segment's last
    // pixel, which flushes the swing still open there.
    const bool extremum =
        (prev > v && next > v) || (prev <= v && next < v) || (prev == v && next > v) || last;
    if (extremum) {
      // Activity adds up the swings between turning points: 10, 50, 20 gives 0 + 40 + 30 = 70.
      activity += runMax - runMin;
      runMin = runMax = v;
      ++w.segmentExtrema[open];
    }
    if (i == end - 1) {
      closeSegment();
      counter = 0;
    }
  }
  // Keeps segments with more than half the best activity and at least three extrema: with a best
  // of 200, 100 is dropped and 101 stays.
  for (int32_t s = 0; s < *segmentCount; ++s)
    if (2 * w.segments[s].activity <= maxActivity || w.segmentExtrema[s] < 3)
      w.segments[s].activity = 0;
}

// Places an edge at the steepest step and confirms it once the level has moved more than threshold
// from the last extreme. For 10, 10, 60, 60, 10, 10 with threshold 20 the edges are 2 and 4,
// widths 2 and 1. Polarities alternate, so the first one describes the list. Pixel end is read too
// and must exist.
int32_t L_FindSegmentEdges(TL_Decoder* decoder, uint8_t* firstPolarity, int32_t start, int32_t end,
                           int32_t linePos, TL_EdgeListEntry* edgeList, int32_t threshold,
                           bool horizontal) {
  const TL_Decoder& d = *decoder;
  int32_t runMin = pixel(d, horizontal, linePos, start), runMax = runMin;
  int32_t rise = 0, risePos = 0, fall = 0, fallPos = 0, count = 0;
  bool seekRise = true;
  *firstPolarity = 1;
  const auto record = [&](int32_t pos, bool rising) {
    if (count == 0) *firstPolarity = rising ? 1 : 0;
    // An edge's width is the distance to the next edge, known only now; the last edge is measured
    // to end after the loop.
    if (count > 0) edgeList[count - 1].width = pos - edgeList[count - 1].position;
    edgeList[count++] = {pos, 0};
    rise = fall = 0;
  };
  for (int32_t i = start + 1; i <= end; ++i) {
    const int32_t p = pixel(d, horizontal, linePos, i - 1);
    const int32_t dv = pixel(d, horizontal, linePos, i) - p;
    if (p < runMin)
      runMin = p;
    else if (p > runMax)
      runMax = p;
    if (seekRise) {
      if (p - runMin > threshold && rise > 0) {
        record(risePos, true);
        // Restarts from the high level, so that the minimum can follow the coming fall and serve
        // the next rise.
        runMin = runMax;
        seekRise = false;
      }
    } else if (runMax - p > threshold && fall < 0) {
      record(fallPos, false);
      runMax = runMin;
      seekRise = true;
    }
    if (dv > rise)
      rise = dv, risePos = i;
    else if (dv < fall)
      fall = dv, fallPos = i;
    // Until the first edge is confirmed, the steeper change so far decides which direction is
    // awaited.
    if (count == 0) seekRise = rise > -fall;
  }
  if (count > 0) edgeList[count - 1].width = end - edgeList[count - 1].position;
  return count;
}

// Pairs edges of equal polarity and similar width on two parallel lines, then keeps the longest
// run with a common shift. Zero means too few agreed; w.matches may then hold unfiltered pairs.
int32_t L_MatchEdgeLists(TL_Decoder* decoder, uint8_t firstPolarityA, int32_t countA,
                         uint8_t firstPolarityB, int32_t countB) {
  TL_Decoder& d = *decoder;
  LinearWork& w = *d.work;
  const TL_EdgeListEntry* A = w.listA;
  const TL_EdgeListEntry* B = w.listB;
  const int32_t step = d.scanStep;
  const int32_t minimum = (d.symbologyMask == kPharmacodeBit && countA < 5 && countB < 5) ? 2 : 3;
  int32_t matches = 0, cursor = 0;
  for (int32_t i = 0; i < countA && matches < kLinearMaxMatches; ++i) {
    const int32_t polA = (firstPolarityA ^ i) & 1;
    // Widths up to 1 must agree exactly, up to 7 within one pixel, wider ones within two.
    const int32_t tol = A[i].width <= 1 ? 0 : A[i].width <= 7 ? 1 : 2;
    int32_t idx = cursor;
    while (cursor < countB) {
      // Positions in A increase, so an edge of B too far behind this one is too far behind the
      // later ones as well and can be dropped for good.
      if (B[cursor].position < A[i].position - step) {
        idx = ++cursor;
        continue;
      }
      if (idx >= countB || B[idx].position > A[i].position + step) break;
      // Neighbouring edges differ in polarity, so if this one is wrong the next is right.
      const int32_t cand = ((firstPolarityB ^ idx) & 1) == polA ? idx : idx + 1;
      if (cand >= countB) break;
      if (std::abs(B[cand].width - A[i].width) <= tol) {
        w.matches[matches][0] = i;
        w.matches[matches][1] = cand;
        ++matches;
        break;
      }
      idx = cand + 1;
    }
  }
  w.matchCount = matches;
  if (matches <= minimum) return 0;
  int32_t bestStart = -1, bestLength = 0;
  for (int32_t k = 0; k < matches; ++k) {
    const int32_t shift = A[w.matches[k][0]].position - B[w.matches[k][1]].position;
    int32_t length = 0, misses = 0;
    int32_t run[kLinearMaxMatches][2];
    for (int32_t j = k; j < matches; ++j) {
      const int32_t s = A[w.matches[j][0]].position - B[w.matches[j][1]].position;
      // Shifts within two pixels of the starting pair's belong to the run. One stray pair is
      // stepped over, two in a row end it.
      if (std::abs(s - shift) < 3) {
        run[length][0] = w.matches[j][0];
        run[length][1] = w.matches[j][1];
        ++length;
        misses = 0;
      } else if (++misses == 2) {
        break;
      }
    }
    if (length > bestLength) {
      bestLength = length;
      bestStart = k;
      std::memcpy(w.bestRun, run, sizeof(int32_t) * 2 * length);
      // A run of more than two thirds is taken at once: with 9 matches, 7 suffice.
      if (bestLength > 2 * matches / 3) break;
    }
  }
  if (bestStart < 0 || bestLength <= minimum) return 0;
  std::memcpy(w.matches, w.bestRun, sizeof(int32_t) * 2 * bestLength);
  w.matchCount = bestLength;
  return bestLength;
}

TL_LineRequest L_EstimateBarOrientation(TL_Decoder* decoder, int32_t start, int32_t end,
                                        int32_t linePos, bool horizontal, int32_t threshold) {
  TL_Decoder& d = *decoder;
  LinearWork& w = *d.work;
  // The dx set here is longer than any direction found below and serves as the mark for "none".
  TL_LineRequest request{0, 0, static_cast<float>(d.rows + d.cols), 0.0f};
  const int32_t lineLimit = horizontal ? d.rows : d.cols;
  uint8_t polA = 0, polB = 0;
  int32_t countA =
      L_FindSegmentEdges(decoder, &polA, start, end, linePos, w.listA, threshold, horizontal);
  if (countA <= 2) return request;
  const auto place = [&](int32_t position) {
    request.x = horizontal ? position : linePos;
    request.y = horizontal ? linePos : position;
  };

  // Dense means under about four pixels per edge: ten edges spanning 36 pixels are dense, spanning
  // 40 they are not. Edges that close are hard to tell apart on a parallel line, so gradients are
  // used.
  if (w.listA[countA - 1].position - w.listA[0].position < 4 * countA) {
    d.denseEdges = 1;
    int32_t votes[4] = {}, sumA[4] = {}, sumB[4] = {};
    int32_t lastCount = 0;
    for (const int32_t line : {linePos, linePos - 1, linePos + 1}) {
      if (line < 0 || line >= lineLimit) continue;
      const int32_t count =
          L_FindSegmentEdges(decoder, &polA, start, end, line, w.listA, threshold, horizontal);
      if (count <= 2) continue;
      lastCount = count;
      for (int32_t e = 0; e < count; ++e) {
        const int32_t pos = w.listA[e].position;
        const int32_t r = horizontal ? linePos : pos;
        const int32_t c = horizontal ? pos : linePos;
        const int32_t d1 = at(d, r + 1, c + 1) - at(d, r, c);
        const int32_t d2 = at(d, r, c + 1) - at(d, r + 1, c);
        int32_t gx = d1 + d2, gy = d1 - d2;
        // Beside a one-pixel element the wider difference would reach across the next edge, so the
        // 2 by 2 difference is weighted up instead.
        if (w.listA[e].width == 1) {
          gx *= 3, gy *= 3;
        } else {
          gx += at(d, r, c + 1) - at(d, r, c - 1);
          gy += at(d, r + 1, c) - at(d, r - 1, c);
        }
        // The two sides of a bar have opposite gradients but one direction, so the sign is folded
        // until the row part is not negative: (-30, -10) becomes (30, 10), class 0 of four 45
        // degree sectors.
        const int32_t a = gy >= 0 ? gx : -gx, b = std::abs(gy);
        const int32_t cls = a > 0 ? (b <= a ? 0 : 1) : (b > -a ? 2 : 3);
        ++votes[cls];
        sumA[cls] += a;
        sumB[cls] += b;
      }
    }
    int32_t best = 0;
    for (int32_t k = 1; k < 4; ++k)
      if (votes[k] > votes[best]) best = k;
    // At least 16 votes are needed; the mean gradient of the winning sector points across the
    // bars.
    if (votes[best] > 15 && lastCount > 0) {
      request.dx = static_cast<float>(sumA[best]) / votes[best];
      request.dy = static_cast<float>(sumB[best]) / votes[best];
      place(w.listA[lastCount / 2].position);
    }
    return request;
  }

  d.denseEdges = 0;
  // The line one scan step before is tried first, the one after it only if that gives no match.
  for (const int32_t s : {-1, 1}) {
    const int32_t line = linePos + s * d.scanStep;
    if (line < 0 || line >= lineLimit) continue;
    const int32_t countB =
        L_FindSegmentEdges(decoder, &polB, start, end, line, w.listB, threshold, horizontal);
    if (countB <= 2) continue;
    const int32_t matches = L_MatchEdgeLists(decoder, polA, countA, polB, countB);
    if (matches <= 0) continue;
    float shift = 0.0f;
    for (int32_t k = 0; k < matches; ++k)
      shift +=
          static_cast<float>(w.listA[w.matches[k][0]].position - w.listB[w.matches[k][1]].position);
    shift /= static_cast<float>(matches);
    place(w.listA[w.matches[std::min(matches / 2 + 1, matches - 1)][0]].position);
    if (horizontal) {
      // Perpendicular to the bar. With step 8, s = 1 and shift 2 a bar runs 8 rows down and 2
      // columns left, and (-8, -2) is at right angles to it: 16 - 16 = 0.
      request.dx = static_cast<float>(-d.scanStep);
      request.dy = -shift * static_cast<float>(s);
    } else {
      request.dx = shift * static_cast<float>(s);
      request.dy = static_cast<float>(d.scanStep);
    }
    return request;
  }
  return request;
}

}  // namespace velk::codes
