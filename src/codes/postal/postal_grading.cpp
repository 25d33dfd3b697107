// Grading measurements of postal symbols: the quiet zone outside each side and the dark blob
// of every bar against the size its class should have.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codes/linear/linear_context.h"
#include "codes/postal/postal.h"

namespace velk::codes {

namespace {

// Measures printed postal symbols on the grey image without changing it. One entry point walks
// outward from a side of the symbol, comparing each sampled line with the one before, and reports
// how many steps stayed quiet. The other takes the bar edges of an already sampled profile, maps
// them to pixels through Postal_SamplePoint, flood-fills one dark blob per bar and grades its
// pixel count against limits for the bar's class. Its threshold and expected size carry over from
// bar to bar, so the bars must be visited in order.
constexpr int32_t kMaxBlobBox = 20000;
constexpr int32_t kMaxStack = 997;

// Reads without a bounds check, so the coordinates must already be known to lie in the image.
int32_t pixel(const TL_Decoder& d, int32_t row, int32_t col) { return d.rowPointers[row][col]; }

bool inside(const TL_Decoder& d, int32_t row, int32_t col) {
  return row >= 0 && row < d.rows && col >= 0 && col < d.cols;
}

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

// Brightest and darkest pixel of the five-point cross at (row, col), where inside the image.
void crossExtremes(const TL_Decoder& d, int32_t row, int32_t col, int32_t* hi, int32_t* lo) {
  static constexpr int32_t kCross[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& o : kCross) {
    const int32_t r = row + o[0], c = col + o[1];
    if (!inside(d, r, c)) continue;
    *hi = std::max(*hi, pixel(d, r, c));
    *lo = std::min(*lo, pixel(d, r, c));
  }
}

struct Box {
  int32_t top, left, bottom, right;  // inclusive
};

// Dark pixels 4-connected to the seed inside the box; past the stack's room 1000 more and stop.
int32_t floodCount(const TL_Decoder& d, const Box& box, int32_t seedRow, int32_t seedCol,
                   int32_t threshold) {
  // One buffer per thread, reused between calls; the fill below clears just the part this box
  // needs.
  static thread_local uint8_t seen[kMaxBlobBox];
  const int32_t width = box.right - box.left + 1;
  const int32_t height = box.bottom - box.top + 1;
  if (width <= 0 || height <= 0 || width * height > kMaxBlobBox) return 0;
  std::fill(seen, seen + width * height, 0);
  int32_t stack[kMaxStack + 4][2];
  int32_t top = 0, count = 0;
  stack[top][0] = seedRow, stack[top][1] = seedCol, ++top;
  // The seed is marked without a test of its own: the caller must pass one that is dark and inside
  // the box.
  seen[(seedRow - box.top) * width + seedCol - box.left] = 1;
  while (top > 0) {
    --top;
    const int32_t r = stack[top][0], c = stack[top][1];
    ++count;
    static constexpr int32_t kNext[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& o : kNext) {
      const int32_t nr = r + o[0], nc = c + o[1];
      // This test must come before the index into seen. It also keeps the pixel reads in the
      // image, because the caller has clamped the box.
      if (nr < box.top || nr > box.bottom || nc < box.left || nc > box.right) continue;
      uint8_t& s = seen[(nr - box.top) * width + nc - box.left];
      if (s || pixel(d, nr, nc) >= threshold) continue;
      // Marking on push rather than on pop keeps a pixel from entering the stack twice through two
      // neighbours.
      s = 1;
      if (top >= kMaxStack) return count + 1000;
      stack[top][0] = nr, stack[top][1] = nc, ++top;
    }
  }
  return count;
}

}  // namespace

// Each step samples a line parallel to from-cross, starting one step away from `from`. On failure
// steps holds the number of lines that passed before it; when `to` equals `from` the result is
// true with 0 steps.
bool Postal_QuietZoneRun(const TL_Decoder* decoder, int32_t toCol, int32_t toRow, int32_t fromCol,
                         int32_t fromRow, int32_t crossCol, int32_t crossRow, int32_t* steps) {
  const TL_Decoder& d = *decoder;
  const int32_t dRow = toRow - fromRow, dCol = toCol - fromCol;
  const int32_t allowed = std::max(std::abs(dRow), std::abs(dCol));
  const int32_t sRow = crossRow - fromRow, sCol = crossCol - fromCol;
  const int32_t samples = std::max(std::abs(sRow), std::abs(sCol));
  *steps = 0;
  // At least one step along the line is needed, both as the divisor below and so that every line
  // has a neighbour difference.
  if (samples < 1) return false;
  // Whole-pixel line-drawing steps from `from` toward `to`.
  const bool rowMajor = std::abs(dRow) >= std::abs(dCol);
  const int32_t major = rowMajor ? std::abs(dRow) : std::abs(dCol);
  const int32_t minor = rowMajor ? std::abs(dCol) : std::abs(dRow);
  int32_t row = fromRow, col = fromCol, error = 0;
  double lastMean = -1.0;
  int32_t lastRange = 0, lastDiffRange = 0;
  for (int32_t k = 0; k < allowed; ++k) {
    if (rowMajor)
      row += sign(dRow);
    else
      col += sign(dCol);
    // With major 5 and minor 2 the error runs 2, 4 (minor step, now -1), 1, 3 (minor step, now
    // -2), 0: two minor steps in five.
    error += minor;
    if (2 * error >= major) {
      if (rowMajor)
        col += sign(dCol);
      else
        row += sign(dRow);
      error -= major;
    }
    int64_t sum = 0;
    int32_t hi = 0, lo = 255, diffHi = -255, diffLo = 255, previous = -1;
    for (int32_t i = 0; i <= samples; ++i) {
      const int32_t r = row + static_cast<int32_t>(static_cast<int64_t>(i) * sRow / samples);
      const int32_t c = col + static_cast<int32_t>(static_cast<int64_t>(i) * sCol / samples);
      if (!inside(d, r, c)) return false;
      const int32_t v = pixel(d, r, c);
      sum += v;
      hi = std::max(hi, v), lo = std::min(lo, v);
      if (previous >= 0)
        diffHi = std::max(diffHi, v - previous), diffLo = std::min(diffLo, v - previous);
      previous = v;
    }
    const double mean = static_cast<double>(sum) / (samples + 1);
    const int32_t range = hi - lo, diffRange = diffHi - diffLo;
    // All three signs must appear together: wider range, rougher neighbours and a darker mean. The
    // comparison is with the previous line, so a slow drift passes, and the first line has nothing
    // to fail against.
    if (lastMean >= 0 && range > lastRange + 2 && diffRange > lastDiffRange + 2 &&
        mean < lastMean - 4)
      return false;
    lastMean = mean, lastRange = range, lastDiffRange = diffRange;
    *steps = k + 1;
  }
  return true;
}

void Postal_GradeBarBlobs(TL_Decoder* decoder, float scale, const uint8_t* classes, int32_t nBars) {
  TL_Decoder& d = *decoder;
  float* out = d.postalDetail.reader;
  // Edges alternate bar and space, so bar b lies between edges 2b and 2b + 1. The early returns
  // here and below leave the output array as it was.
  const int32_t bars = std::min(nBars, std::min((d.widthCount + 1) / 2, kPostalMaxBars));
  if (bars < 2 || d.profileLength < 2) return;
  const auto centre = [&](int32_t b) { return (d.barEdges[2 * b] + d.barEdges[2 * b + 1]) / 2.0f; };
  int32_t fr, fc, lr, lc;
  Postal_SamplePoint(decoder, d.barEdges[0], &fr, &fc);
  Postal_SamplePoint(decoder, d.barEdges[2 * bars - 1], &lr, &lc);
  const int32_t dRow = lr - fr, dCol = lc - fc;
  const double length = std::sqrt(double(dRow) * dRow + double(dCol) * dCol);
  const double samples = d.barEdges[2 * bars - 1] - d.barEdges[0];
  if (!(length > 0) || !(samples > 0)) return;
  const double pxPerSample = length / samples;
  // The box grows by half of scale at right angles to the scan line. A horizontal line with scale
  // 40 adds 20 rows above and below and no columns.
  const int32_t growRows = static_cast<int32_t>(scale * std::abs(dCol) / (2 * length));
  const int32_t growCols = static_cast<int32_t>(scale * std::abs(dRow) / (2 * length));
  // Ordered by distance from the middle, so the dark pixel nearest the expected bar centre starts
  // the fill.
  static constexpr int32_t kSeeds[25][2] = {
      {0, 0},   {-1, 0}, {0, 1},  {1, 0}, {0, -1}, {-1, -1}, {-1, 1}, {1, 1},  {1, -1},
      {2, 0},   {0, -2}, {-2, 0}, {0, 2}, {1, 2},  {2, 1},   {2, -1}, {1, -2}, {-1, -2},
      {-2, -1}, {-2, 1}, {-1, 2}, {2, 2}, {2, -2}, {-2, -2}, {-2, 2}};
  int32_t threshold = 0, previousDim = 0;
  for (int32_t b = 0; b < bars; ++b) {
    const float c = centre(b);
    float refA, refB, widthSamples;
    // The outer bars lack a neighbour on one side, so the reference point there mirrors the middle
    // of the inner space about the bar's centre.
    if (b == 0) {
      refB = (d.barEdges[1] + d.barEdges[2]) / 2.0f;
      refA = 2 * c - refB;
      widthSamples = centre(1) - c;
    } else if (b == bars - 1) {
      refA = (d.barEdges[2 * b - 1] + d.barEdges[2 * b]) / 2.0f;
      refB = 2 * c - refA;
      widthSamples = c - centre(b - 1);
    } else {
      refA = (centre(b - 1) + c) / 2.0f;
      refB = (centre(b + 1) + c) / 2.0f;
      widthSamples = refB - refA;
    }
    const double width = widthSamples * pxPerSample;
    int32_t cr, cc, ar, ac, br, bc;
    Postal_SamplePoint(decoder, c, &cr, &cc);
    Postal_SamplePoint(decoder, refA, &ar, &ac);
    Postal_SamplePoint(decoder, refB, &br, &bc);
    int32_t hi = 0, lo = 255;
    crossExtremes(d, cr, cc, &hi, &lo);
    crossExtremes(d, ar, ac, &hi, &lo);
    crossExtremes(d, br, bc, &hi, &lo);
    // Later bars move the threshold a quarter of the way to their own midpoint. From 120 with hi
    // 220 and lo 40 it becomes 984 / 8 = 123.
    threshold = b == 0 ? (lo + 1 + hi) / 2 : (hi + 4 + lo + 6 * threshold) / 8;

    int32_t dim = static_cast<int32_t>(scale * width);
    // The smoothed value is what gets stored, so one odd spacing moves the expected area by a
    // quarter: 400 followed by 480 gives 420.
    if (b > 0) dim = (dim + 3 * previousDim + 2) / 4;
    previousDim = dim;

    Box box{std::min(ar, br) - growRows, std::min(ac, bc) - growCols, std::max(ar, br) + growRows,
            std::max(ac, bc) + growCols};
    int32_t count = 0;
    // Checked in 64 bits and before clamping. A box that is too large is not filled, and its bar
    // is graded with a count of 0.
    const int64_t area = int64_t(box.bottom - box.top + 1) * (box.right - box.left + 1);
    if (area <= kMaxBlobBox) {
      box.top = std::max(box.top, 0), box.left = std::max(box.left, 0);
      box.bottom = std::min(box.bottom, d.rows - 1), box.right = std::min(box.right, d.cols - 1);
      const int32_t mr = (ar + br) / 2, mc = (ac + bc) / 2;
      for (const auto& o : kSeeds) {
        const int32_t sr = mr + o[0], sc = mc + o[1];
        // Seeds outside the box are never taken.
        if (sr < box.top || sr > box.bottom || sc < box.left || sc > box.right) continue;
        if (pixel(d, sr, sc) >= threshold) continue;
        // Just the first dark seed is filled, so pieces of a broken bar that do not touch it are
        // not counted.
        count = floodCount(d, box, sr, sc, threshold);
        break;
      }
    }
    // Lower and upper pixel counts as fractions of dim, by class. For dim 1150 and class 0 they
    // are 63 and 240, so a count of 150 grades 30 + 70 * 87 / 177, about 64.
    static constexpr int32_t kLow[4] = {630, 1320, 1320, 2010};
    static constexpr int32_t kHigh[4] = {2000, 3875, 3875, 5750};
    const int32_t cls = classes[b] & 3;
    const int64_t minimum = int64_t(dim) * kLow[cls] / 11500;
    const int64_t maximum = int64_t(dim) * kHigh[cls] / 9568;
    float lowPass = 4, highPass = 4, grade;
    // An expected area too small to give an upper limit is marked with 999 and a failed high test.
    if (maximum == 0) {
      grade = 999;
      highPass = 0;
    } else {
      grade = maximum == minimum
                  ? 100.0f
                  : 30.0f + 70.0f * float(count - minimum) / float(maximum - minimum);
      // A count under the minimum falls below 30 and one at the maximum reaches 100; either sets
      // the grade to 0 and clears the matching pass value.
      if (grade < 30) lowPass = 0, grade = 0;
      if (grade >= 100) highPass = 0, grade = 0;
    }
    out[kGradeBlobCount + b] = static_cast<float>(count);
    out[kGradeBlobGrade + b] = grade;
    out[kGradeBlobLowPass + b] = lowPass;
    out[kGradeBlobHighPass + b] = highPass;
  }
}

}  // namespace velk::codes
