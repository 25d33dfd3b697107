// The PDF417 reader's image store, its scan frames and the samplers that read it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

constexpr int32_t kMinProfile = 18;

// Pixel under an image point (row, column); pixel i covers i .. i + 1.
uint8_t pixelUnder(const Pdf417ImageStore& s, float row, float col) {
  return s.at(static_cast<int32_t>(std::floor(row)), static_cast<int32_t>(std::floor(col)));
}

// The 5-point cross: four times the centre and its neighbours 21/64 pixel away on both axes,
// in 1/64 pixel.
int32_t crossSample(const Pdf417ImageStore& s, float row, float col) {
  const int32_t y = static_cast<int32_t>(std::floor(row * 64.0f));
  const int32_t x = static_cast<int32_t>(std::floor(col * 64.0f));
  constexpr int32_t d = 21;
  auto at = [&](int32_t yy, int32_t xx) { return int32_t(s.at(yy >> 6, xx >> 6)); };
  return (4 * at(y, x) + at(y - d, x) + at(y + d, x) + at(y, x - d) + at(y, x + d)) / 8;
}

}  // namespace

void Pdf417ImageStore::create(int32_t imageSide) {
  side = imageSide;
  stride = side + 2 * kPdf417Margin;
  buffer.reset(new uint8_t[size_t(stride) * size_t(stride)]);  // untouched until stored into
  rows = cols = 0;
  readyRows = readyCols = 0;
  reach(0, 0);
}

void Pdf417ImageStore::reach(int32_t imageRows, int32_t imageCols) {
  // White where no earlier image reached, for this image and its margin: what lies beyond is
  // never read (at() answers white there, and the scan lines stay inside the margin).
  const int32_t needRows = std::max(readyRows, imageRows + 2 * kPdf417Margin);
  const int32_t needCols = std::max(readyCols, imageCols + 2 * kPdf417Margin);
  for (int32_t r = 0; r < needRows; ++r) {
    const int32_t from = r < readyRows ? readyCols : 0;
    if (from < needCols)
      std::memset(&buffer[size_t(r) * stride + size_t(from)], 255, size_t(needCols - from));
  }
  readyRows = needRows;
  readyCols = needCols;
}

void Pdf417ImageStore::store(int32_t callerRows, int32_t callerCols,
                             const uint8_t* const* rowPointers, int32_t prefilter) {
  const int32_t newRows = std::min(callerRows, side - 1);
  const int32_t newCols = std::min(callerCols, side - 1);
  // A smaller image must not show the previous one's pixels: everything else is white already.
  if (newRows < rows || newCols < cols)
    for (int32_t r = 0; r < rows; ++r)
      std::memset(&buffer[size_t(r + kPdf417Margin) * stride + kPdf417Margin], 255, size_t(cols));
  rows = std::max(newRows, 0);
  cols = std::max(newCols, 0);
  reach(rows, cols);
  const bool filtered = prefilter == -1 || prefilter == 1;
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* out = &buffer[size_t(r + kPdf417Margin) * stride + kPdf417Margin];
    const uint8_t* in = rowPointers[r];
    if (!filtered || r >= callerRows - 1) {
      std::memcpy(out, in, size_t(cols));
      continue;
    }
    // The 2 x 2 filter anchored at the top-left pixel; the caller's last row and column stay.
    const uint8_t* below = rowPointers[r + 1];
    for (int32_t c = 0; c < cols; ++c) {
      if (c >= callerCols - 1) {
        out[c] = in[c];
        continue;
      }
      const uint8_t a = in[c], b = in[c + 1], e = below[c], f = below[c + 1];
      out[c] = prefilter == -1 ? std::max(std::max(a, b), std::max(e, f))
                               : std::min(std::min(a, b), std::min(e, f));
    }
  }
}

Pdf417Point frameToImage(Pdf417Frame f, Pdf417Point p, int32_t rows, int32_t cols) {
  if (!f.swap) return {p.line, f.flip ? float(cols) - p.pos : p.pos};
  return {f.flip ? float(rows) - p.pos : p.pos, p.line};
}

Pdf417Point imageToFrame(Pdf417Frame f, Pdf417Point p, int32_t rows, int32_t cols) {
  if (!f.swap) return {p.line, f.flip ? float(cols) - p.pos : p.pos};
  return {p.pos, f.flip ? float(rows) - p.line : p.line};
}

int32_t samplePdf417Profile(const Pdf417ImageStore& s, Pdf417Frame f, Pdf417Point a, Pdf417Point b,
                            int32_t mode, int32_t* out, int32_t capacity) {
  const float dl = b.line - a.line, dp = b.pos - a.pos;
  const float length = std::hypot(dl, dp);
  if (!std::isfinite(length)) return 0;
  const int32_t n = static_cast<int32_t>(std::lround(std::min(length, 1e7f))) + 1;
  if (n < kMinProfile || n > capacity) return 0;
  const float sl = dl / float(n - 1), sp = dp / float(n - 1);
  const bool straight = dl == 0 || dp == 0;
  // Sample k at the centre of the pixel it falls in along the line.
  auto point = [&](float k) {
    return frameToImage(f, {a.line + k * sl, a.pos + k * sp}, s.rows, s.cols);
  };
  auto nearest = [&](float k) {
    const Pdf417Point q = point(k);
    return int32_t(pixelUnder(s, q.line, q.pos));
  };
  for (int32_t k = 0; k < n; ++k) {
    int32_t v;
    if (mode < 2) {
      v = nearest(float(k));
    } else if (straight && mode == 2) {
      v = (nearest(float(k)) + nearest(float(k + 1))) / 2;
    } else if (straight && mode == 4) {
      v = std::clamp((6 * nearest(float(k)) - nearest(float(k - 1)) - nearest(float(k + 1))) / 4, 0,
                     255);
    } else if (!straight && k == 0) {
      v = 255;  // filtered oblique profiles start light
    } else {
      const Pdf417Point q = point(float(k));
      v = crossSample(s, q.line, q.pos);
    }
    out[k] = v;
  }
  return n;
}

float pdf417SegmentMean(const Pdf417ImageStore& s, Pdf417Frame f, Pdf417Point a, Pdf417Point b,
                        bool throughMargin, float enough) {
  const Pdf417Point ia = frameToImage(f, a, s.rows, s.cols);
  const Pdf417Point ib = frameToImage(f, b, s.rows, s.cols);
  // A point at most a pixel past the image reads the white margin there.
  const float m = throughMargin ? 1.0f : 0.0f;
  auto outside = [&](Pdf417Point q) {
    return !(q.line >= -m && q.pos >= -m && q.line < float(s.rows) + m &&
             q.pos < float(s.cols) + m);
  };
  if (outside(ia) || outside(ib)) return 255.0f;
  const float length = std::hypot(ib.line - ia.line, ib.pos - ia.pos);
  if (length < 2.0f) return float(pixelUnder(s, ia.line, ia.pos));
  const int32_t rounded = pdf417Round(length);  // the points lie in the image: length is small
  const int32_t n = std::min(rounded, 32);
  // Coordinates in 1/32 pixel, truncated to a pixel.
  const int32_t r0 = static_cast<int32_t>(ia.line * 32.0f),
                c0 = static_cast<int32_t>(ia.pos * 32.0f);
  const int32_t dr = static_cast<int32_t>((ib.line - ia.line) * 32.0f);
  const int32_t dc = static_cast<int32_t>((ib.pos - ia.pos) * 32.0f);
  // Sample k at (r0 + k * dr / n, c0 + k * dc / n), the quotients truncated toward zero: kept
  // as whole part and remainder of k * |d| / n, so that no sample divides.
  const int32_t ar = std::abs(dr), ac = std::abs(dc);
  const int32_t qr = ar / n, rr = ar % n, qc = ac / n, rc = ac % n;
  const int32_t sr = dr < 0 ? -1 : 1, sc = dc < 0 ? -1 : 1;
  // The least sum whose mean reaches enough: the samples are never negative, so a part of the
  // sum that reaches it decides.
  int32_t stop = std::numeric_limits<int32_t>::max();
  if (enough <= 0.0f) {
    stop = 0;
  } else if (enough <= 255.0f) {
    stop = std::max(0, int32_t(std::floor(enough * float(n))) - 1);
    while (float(stop) / float(n) < enough) ++stop;
  }
  auto sumOf = [&](auto pixel) {
    int32_t wr = 0, fr = 0, wc = 0, fc = 0;  // whole parts and remainders at sample k
    int32_t sum = 0;
    for (int32_t k = 0; k < n; ++k) {
      sum += pixel((r0 + sr * wr) >> 5, (c0 + sc * wc) >> 5);
      if (sum >= stop) break;
      wr += qr, fr += rr, wc += qc, fc += rc;
      if (fr >= n) fr -= n, ++wr;
      if (fc >= n) fc -= n, ++wc;
    }
    return sum;
  };
  // The samples lie between (r0, c0) and (r0 + dr, c0 + dc): with both in the buffer, every
  // sample is read as at() would, without its tests.
  const bool inside = std::min(r0, r0 + dr) >> 5 >= -kPdf417Margin &&
                      std::max(r0, r0 + dr) >> 5 < s.rows + kPdf417Margin &&
                      std::min(c0, c0 + dc) >> 5 >= -kPdf417Margin &&
                      std::max(c0, c0 + dc) >> 5 < s.cols + kPdf417Margin;
  const uint8_t* origin = &s.buffer[size_t(kPdf417Margin) * s.stride + kPdf417Margin];
  auto raw = [&](int32_t r, int32_t c) {
    return int32_t(origin[std::ptrdiff_t(r) * s.stride + c]);
  };
  auto checked = [&](int32_t r, int32_t c) { return int32_t(s.at(r, c)); };
  const int32_t sum = inside ? sumOf(raw) : sumOf(checked);
  return float(sum) / float(n);
}

}  // namespace velk::codes
