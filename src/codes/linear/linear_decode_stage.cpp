// The decode set-up after the option clamps: per-decode words, visited map, edge table, the
// inverted copy of the four-state code's inverted mode, then the path choice; a sweep that
// stored nothing on an image whose border cuts through dark bars runs once more on the image
// inside a light frame, and one on a strip a few pixels high once more with its bars continued.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codes/linear/linear_dispatch.h"
#include "codes/linear/linear_scan.h"
#include "codes/linear/linear_stage.h"

namespace velk::codes {

LinearWork* createLinearWork() { return new LinearWork(); }

void destroyLinearWork(LinearWork* work) { delete work; }

namespace {

void resetDecodeWords(TL_Decoder& d) {
  d.regionMode = 0;
  d.rssState.ccStage = 0;
  d.sweepMode = 0;
  d.denseEdges = 0;
  d.work->otherCount = 0;
  d.work->lastLength = 0;
  d.work->lastCheck = 0;
  d.windowLow = 0.0f;
  d.windowHigh = static_cast<float>(kLinearMaxSamples);
  d.readFirstElement = -1;
  d.readElementCount = 0;
  d.reversed = 0;
  d.barEdgeCount = 0;
  d.textLength = 0;
  d.text[0] = 0;
}

// Only the cells this image can reach: a decode clears what it uses.
void clearVisitedMap(TL_Decoder& d) {
  const int32_t mapRows = std::min(d.rows / 4 + 1, kLinearMapRows);
  const int32_t mapCols = std::min(d.cols / 4 + 1, kLinearMapStride);
  for (int32_t r = 0; r < mapRows; ++r)
    std::memset(d.visitedMap + static_cast<size_t>(r) * kLinearMapStride, 0, mapCols);
  d.visitedClear = 1;
}

void clearEdgeTable(TL_Decoder& d) {
  for (TL_Edge& e : d.edges) e = TL_Edge{-1.0f, 0, -1, 0};
  d.edgeCount = 0;
  d.selectedCount = 0;
  d.reserveCount = 0;
}

// The four-state code's inverted mode reads 255 - v. The caller's buffer is never written: the
// decode reads a copy the context keeps, grown when an image needs more room.
void useInvertedCopy(TL_Decoder& d) {
  const size_t size = static_cast<size_t>(d.rows) * d.cols;
  if (d.invertedPixels.size() < size) d.invertedPixels.resize(size);
  d.invertedRows.resize(d.rows);
  for (int32_t r = 0; r < d.rows; ++r) {
    const uint8_t* in = d.rowPointers[r];
    uint8_t* out = d.invertedPixels.data() + static_cast<size_t>(r) * d.cols;
    for (int32_t c = 0; c < d.cols; ++c) out[c] = static_cast<uint8_t>(255 - in[c]);
    d.invertedRows[r] = out;
  }
  d.rowPointers = d.invertedRows.data();
}

int32_t decodeOnce(TL_Decoder& d) {
  resetDecodeWords(d);
  clearVisitedMap(d);
  clearEdgeTable(d);
  d.barCount = 0;
  d.charCount = 0;
  return L_ChooseDecodePath(&d);
}

// Light pixels on each side of the image: enough for the samplers' border margin and the edge
// finder's light level before a bar that starts on the first column.
constexpr int32_t kFrame = 8;
constexpr int32_t kFrameContrast = 40;
constexpr int32_t kDarkRun = 16;  // border pixels along a bar that the border cuts

// The light level of the image's border (its 90th percentile), or -1 when no bar seems to run
// into the border: no side holds a run of kDarkRun pixels in the darker third between the
// border's darkest pixel and that level.
int32_t borderLight(const TL_Decoder& d) {
  int32_t histogram[256] = {};
  int32_t total = 0;
  const auto count = [&](int32_t r, int32_t c) {
    ++histogram[d.rowPointers[r][c]];
    ++total;
  };
  for (int32_t c = 0; c < d.cols; ++c) count(0, c), count(d.rows - 1, c);
  for (int32_t r = 0; r < d.rows; ++r) count(r, 0), count(r, d.cols - 1);
  int32_t darkest = 0;
  while (histogram[darkest] == 0) ++darkest;
  int32_t light = 255, above = 0;
  while (light > 0 && 10 * (above + histogram[light]) <= total) above += histogram[light--];
  if (light - darkest < kFrameContrast) return -1;
  const int32_t dark = darkest + (light - darkest) / 3;
  const auto darkRun = [&](int32_t r0, int32_t c0, int32_t dr, int32_t dc, int32_t n) {
    int32_t run = 0;
    for (int32_t i = 0; i < n; ++i) {
      run = d.rowPointers[r0 + i * dr][c0 + i * dc] <= dark ? run + 1 : 0;
      if (run >= kDarkRun) return true;
    }
    return false;
  };
  const bool barCut = darkRun(0, 0, 1, 0, d.rows) || darkRun(0, d.cols - 1, 1, 0, d.rows) ||
                      darkRun(0, 0, 0, 1, d.cols) || darkRun(d.rows - 1, 0, 0, 1, d.cols);
  return barCut ? light : -1;
}

// Whether the sweep may try a framed image: a sweep over the whole image that stored nothing,
// for symbologies with start and stop patterns (not the postal codes, DataBar or Pharmacode,
// whose bars a frame would let text and clutter imitate).
bool frameWorthTrying(const TL_Decoder& d) {
  constexpr uint32_t kNotFramed = 0x2030000u | 0x40000u | kLinearDataBarSet;
  return d.resultCount == 0 && !(d.symbologyMask & kNotFramed) && d.firstCol == 0 &&
         d.firstRow == 0 && d.lastCol == d.cols - 1 && d.lastRow == d.rows - 1;
}

// A frame around the image: rows above and below, columns left and right; the frame's pixels
// are light, except that with `continueRows` the rows above and below repeat the image's first
// and last rows (and with `continueCols` the columns the first and last columns), so that bars
// crossing a strip a few pixels high run on beyond it.
struct Frame {
  int32_t rows, cols;
  bool continueRows, continueCols;
};

// A strip: its short side under kStripSide and at most a quarter of its long side. The sweep
// needs bars a few scan steps long to find their direction and to lay its measurement lines.
constexpr int32_t kStripSide = 32;
constexpr int32_t kStripContinued = 24;

bool isStrip(int32_t shortSide, int32_t longSide) {
  return shortSide < kStripSide && 4 * shortSide <= longSide;
}

int32_t unframed(int32_t v, int32_t offset, int32_t size) {
  return std::clamp(v - offset, 0, size - 1);
}

// Decodes the image inside the frame; the results come back in the caller's coordinates.
// Nothing changes when this pass stores nothing either.
int32_t decodeFramed(TL_Decoder& d, const Frame& f, int32_t light, int32_t firstValue) {
  LinearWork& w = *d.work;
  const int32_t rows = d.rows, cols = d.cols;
  const int32_t framedRows = rows + 2 * f.rows, framedCols = cols + 2 * f.cols;
  if (framedRows > kLinearMaxSide || framedCols > kLinearMaxSide) return firstValue;
  const uint8_t* const* callerRows = d.rowPointers;
  const TL_ImageInfo summary = d.summary;
  w.framedPixels.assign(static_cast<size_t>(framedRows) * framedCols, static_cast<uint8_t>(light));
  w.framedRows.resize(framedRows);
  for (int32_t r = 0; r < framedRows; ++r) {
    uint8_t* out = w.framedPixels.data() + static_cast<size_t>(r) * framedCols;
    w.framedRows[r] = out;
    const int32_t source = r - f.rows;
    if ((source < 0 || source >= rows) && !f.continueRows) continue;
    const uint8_t* in = callerRows[std::clamp(source, 0, rows - 1)];
    std::memcpy(out + f.cols, in, cols);
    if (f.continueCols) {
      std::memset(out, in[0], f.cols);
      std::memset(out + f.cols + cols, in[cols - 1], f.cols);
    }
  }
  d.rowPointers = w.framedRows.data();
  d.rows = framedRows, d.cols = framedCols;
  d.lastRow = framedRows - 1, d.lastCol = framedCols - 1;
  const int32_t value = decodeOnce(d);
  d.rowPointers = callerRows;
  d.rows = rows, d.cols = cols;
  d.lastRow = rows - 1, d.lastCol = cols - 1;
  if (d.resultCount == 0) {
    d.summary = summary;
    return firstValue;
  }
  for (int32_t i = 0; i < d.resultCount; ++i) {
    LinearResult& result = d.resultSlots[i];
    for (int32_t k = 0; k < 4; ++k) {
      result.corners[2 * k] = unframed(result.corners[2 * k], f.rows, rows);
      result.corners[2 * k + 1] = unframed(result.corners[2 * k + 1], f.cols, cols);
    }
    for (LinearScanRecord& scan : result.scanRecord) {
      // (column, row) of the start, then of the end.
      for (int32_t k = 0; k < 4; k += 2) {
        scan.ends[k] = static_cast<int16_t>(unframed(scan.ends[k], f.cols, cols));
        scan.ends[k + 1] = static_cast<int16_t>(unframed(scan.ends[k + 1], f.rows, rows));
      }
    }
  }
  return value;
}

// The light level of a strip: the 90th percentile of all its pixels.
int32_t stripLight(const TL_Decoder& d) {
  int32_t histogram[256] = {};
  int32_t total = 0;
  for (int32_t r = 0; r < d.rows; ++r)
    for (int32_t c = 0; c < d.cols; ++c) ++histogram[d.rowPointers[r][c]], ++total;
  int32_t light = 255, above = 0;
  while (light > 0 && 10 * (above + histogram[light]) <= total) above += histogram[light--];
  return light;
}

}  // namespace

int32_t runLinearDecodeStage(TL_Decoder& decoder) {
  if (decoder.singleId == static_cast<int32_t>(LinearSymbology::FourStateRS) &&
      decoder.option19 == 2)
    useInvertedCopy(decoder);
  int32_t value = decodeOnce(decoder);
  if (!frameWorthTrying(decoder)) return value;
  const int32_t light = borderLight(decoder);
  if (light >= 0) value = decodeFramed(decoder, {kFrame, kFrame, false, false}, light, value);
  // A strip cut out along a symbol: its bars continue beyond its long sides.
  if (decoder.resultCount > 0) return value;
  if (isStrip(decoder.rows, decoder.cols))
    return decodeFramed(decoder, {kStripContinued, kFrame, true, false}, stripLight(decoder),
                        value);
  if (isStrip(decoder.cols, decoder.rows))
    return decodeFramed(decoder, {kFrame, kStripContinued, false, true}, stripLight(decoder),
                        value);
  return value;
}

}  // namespace velk::codes
