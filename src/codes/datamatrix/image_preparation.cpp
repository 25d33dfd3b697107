// Run set-up and the image pre-filters: every filter works in place on the private copy,
// with shifted stores so that no second image is needed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codes/datamatrix/image_stages.h"

namespace velk::codes::datamatrix {

namespace {

inline uint8_t clampByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void resetCandidate(TDM_Decoder* d) {
  DM_Candidate& c = d->candidate;
  std::memset(c.corners, 0, sizeof(c.corners));
  std::memset(c.symbolCorners, 0, sizeof(c.symbolCorners));
  std::memset(c.solidSides, 0, sizeof(c.solidSides));
  c.cornerCount = 0;
  c.finderColour = 127;
  c.spaceColour = 128;
  c.regionCells = 0;
  c.sizeRows = c.sizeCols = -1;
  c.moduleRows = c.moduleCols = -1;
  c.sizeScore = 9999.0f;
  c.gridOffsetA = c.gridOffsetB = 0;
  c.mirrored = 0;
  BestFailure& b = d->bestFailure;
  b.stage = 1;
  b.count = 0;
  b.sizeScore = 9999.0f;
  b.cornerCount = 0;
  b.moduleRows = b.moduleCols = -1;
  b.finderColour = 127;
  b.grid[0] = b.grid[1] = b.grid[2] = 0;
  b.mirrored = b.halfResolution = 0;
  b.progress = 0;
  d->retryFlag = 0;
}

// 2 x 2 maximum stored at the top-left pixel; the last row and column keep their values.
void maximum2x2(uint8_t* const* p, int32_t rows, int32_t cols) {
  for (int32_t r = 1; r < rows; ++r)
    for (int32_t c = 1; c < cols; ++c)
      p[r - 1][c - 1] =
          std::max(std::max(p[r - 1][c - 1], p[r - 1][c]), std::max(p[r][c - 1], p[r][c]));
}

void blockMeanBackground(uint8_t* const* p, int32_t rows, int32_t cols) {
  if (rows < 32) return;
  const int32_t br = rows / 8, bc = cols / 8;
  std::vector<uint8_t> means(static_cast<size_t>(rows) * cols / 64 + 1);
  auto at = [&](int32_t i, int32_t j) -> uint8_t& {
    return means[static_cast<size_t>(static_cast<int64_t>(i) * cols / 8) + j];
  };
  for (int32_t i = 1; i <= br - 2; ++i)
    for (int32_t j = 1; j <= bc - 2; ++j) {
      int32_t s = 0;
      for (int32_t y = 8 * i - 4; y <= 8 * i + 3; ++y)
        for (int32_t x = 8 * j - 4; x <= 8 * j + 3; ++x) s += p[y][x];
      at(i, j) = static_cast<uint8_t>(s / 64);
    }
  for (int32_t i = 1; i <= br - 3; ++i)
    for (int32_t j = 1; j <= bc - 3; ++j) {
      const int32_t m00 = at(i, j), m01 = at(i, j + 1), m10 = at(i + 1, j), m11 = at(i + 1, j + 1);
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
          const int32_t b =
              ((8 - y) * (8 - x) * m00 + (8 - y) * x * m01 + y * (8 - x) * m10 + y * x * m11) / 64;
          uint8_t& v = p[8 * i + y][8 * j + x];
          v = clampByte(2 * v - b);
        }
    }
}

void recursiveBackground(uint8_t* const* p, int32_t rows, int32_t cols) {
  if (rows < 1 || cols < 1) return;
  std::vector<int32_t> s(static_cast<size_t>(rows) * cols);
  auto S = [&](int32_t r, int32_t c) -> int32_t& { return s[static_cast<size_t>(r) * cols + c]; };
  for (int32_t r = 0; r < rows; ++r) {
    S(r, 0) = p[r][0];
    for (int32_t c = 1; c < cols; ++c) S(r, c) = (p[r][c] + 3 * S(r, c - 1)) / 4;
    if (r > 0) {
      int32_t t = p[r][cols - 1];
      for (int32_t c = cols - 2; c >= 0; --c) {
        t = (p[r][c] + 3 * t) / 4;
        S(r, c) = ((S(r, c) + t) / 2 + 3 * S(r - 1, c)) / 4;
      }
    }
  }
  for (int32_t c = 0; c < cols; ++c) {
    int32_t u = S(rows - 1, c);
    for (int32_t r = rows - 2; r >= 0; --r) {
      u = (S(r, c) + 3 * u) / 4;
      const int32_t m = (u + S(r, c)) / 2;
      const int32_t v = p[r][c];
      S(r, c) = v == m ? v : clampByte(2 * v - m);
    }
  }
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) p[r][c] = static_cast<uint8_t>(S(r, c));
}

// 5 x 5 sharpening one pixel at a time, for rows of fewer than 16 sharpened pixels.
void sharpenNarrow(uint8_t* const* p, int32_t rows, int32_t cols, bool withMaximum) {
  const int32_t centre = withMaximum ? 24 : 28;
  for (int32_t r = 2; r <= rows - 3; ++r)
    for (int32_t c = 2; c <= cols - 3; ++c) {
      const int32_t outer = p[r - 2][c - 2] + p[r - 2][c + 2] + p[r + 2][c - 2] + p[r + 2][c + 2] +
                            p[r][c - 2] + p[r][c + 2] + p[r - 2][c] + p[r + 2][c];
      const int32_t knight = p[r - 1][c - 2] + p[r + 1][c - 2] + p[r - 1][c + 2] + p[r + 1][c + 2] +
                             p[r - 2][c - 1] + p[r - 2][c + 1] + p[r + 2][c - 1] + p[r + 2][c + 1];
      const int32_t near = p[r][c - 1] + p[r][c + 1] + p[r - 1][c] + p[r + 1][c];
      const int32_t sum = centre * p[r][c] - 2 * outer - knight + near;
      uint8_t v;
      if (withMaximum) {
        v = clampByte(sum / 4);
        v = std::max(std::max(v, p[r - 1][c - 1]),
                     std::max(std::max(p[r][c - 1], p[r - 1][c]), p[r][c]));
      } else {
        v = clampByte(sum / 8);
      }
      p[r - 2][c - 2] = v;
    }
}

// The 16 lanes of low and high, all within 0..255, as bytes.
template <typename Words>
[[gnu::always_inline]] inline U8x16 lowBytes(Words low, Words high) {
  constexpr U8x16 bytes = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
  return __builtin_shuffle(reinterpret_cast<U8x16>(low), reinterpret_cast<U8x16>(high), bytes);
}

// Pixels p[0 .. 7] (half 0) or p[8 .. 15] (half 1) in 16-bit lanes.
template <int32_t half>
[[gnu::always_inline]] inline I16x8 widen(const uint8_t* p) {
  constexpr int32_t h = 8 * half;
  constexpr U8x16 lanes = {h,     16 + h, h + 1, 17 + h, h + 2, 18 + h, h + 3, 19 + h,
                           h + 4, 20 + h, h + 5, 21 + h, h + 6, 22 + h, h + 7, 23 + h};
  return reinterpret_cast<I16x8>(__builtin_shuffle(load16(p), U8x16{}, lanes));
}

// Column sums of the 5 x 5 sharpening around row r, for a block of columns: with a the sum of
// rows r - 2 and r + 2, b that of rows r - 1 and r + 1 and m row r, a pixel's sum is its
// column's Z, plus Q of the columns one left and one right, minus P of the columns two left
// and two right, where P = 2a + b + 2m, Q = m - a and Z = centre m + b - 2a. Entry i is
// column first + i.
constexpr int32_t kSharpenBlock = 128;
struct SharpenColumns {
  // A block takes the pixels left over when fewer than two blocks remain (at most 255); its
  // column sums reach two columns further on either side.
  static constexpr int32_t kSize = 2 * kSharpenBlock + 4;
  int16_t P[kSize], Q[kSize], Z[kSize];
};

// Eight of the 16 column sums below (half 0 or 1), from column x + 8 half on.
template <bool withMaximum, int32_t half>
[[gnu::always_inline]] inline void sumColumns8(const uint8_t* const (&s)[5], int32_t x, int16_t* P,
                                               int16_t* Q, int16_t* Z) {
  constexpr int16_t centre = withMaximum ? 24 : 28;
  const I16x8 a = widen<half>(s[0] + x) + widen<half>(s[4] + x);
  const I16x8 b = widen<half>(s[1] + x) + widen<half>(s[3] + x);
  const I16x8 m = widen<half>(s[2] + x);
  const I16x8 p = 2 * (a + m) + b, q = m - a, z = centre * m + b - 2 * a;
  std::memcpy(P + 8 * half, &p, sizeof(p));
  std::memcpy(Q + 8 * half, &q, sizeof(q));
  std::memcpy(Z + 8 * half, &z, sizeof(z));
}

// Columns first + i .. first + i + 15 of the column sums, in 16-bit lanes: each sum stays
// within -1020..7650, and a pixel's sum, like every partial sum of it, within +-14280.
template <bool withMaximum>
[[gnu::always_inline]] inline void sumColumns(const uint8_t* const (&s)[5], int32_t first,
                                              int32_t i, SharpenColumns& k) {
  sumColumns8<withMaximum, 0>(s, first + i, k.P + i, k.Q + i, k.Z + i);
  sumColumns8<withMaximum, 1>(s, first + i, k.P + i, k.Q + i, k.Z + i);
}

// Eight sharpened pixels of a block from its column sums, clamped to 0..255. The shift rounds
// down where the division truncates only for negative sums, which the clamp makes 0 either
// way.
template <bool withMaximum>
[[gnu::always_inline]] inline I16x8 sharpen8(const SharpenColumns& k, int32_t j) {
  I16x8 p0, p4, q1, q3, z2;
  std::memcpy(&p0, k.P + j, sizeof(p0));
  std::memcpy(&p4, k.P + j + 4, sizeof(p4));
  std::memcpy(&q1, k.Q + j + 1, sizeof(q1));
  std::memcpy(&q3, k.Q + j + 3, sizeof(q3));
  std::memcpy(&z2, k.Z + j + 2, sizeof(z2));
  I16x8 v = (z2 + q1 + q3 - p0 - p4) >> (withMaximum ? 2 : 3);
  v = v < 0 ? 0 : v;
  return v > 255 ? 255 : v;
}

// The sharpened pixels j .. j + 15 of a block (pixel j is column first + j + 2), with the
// 2 x 2 maximum of rows r - 1 and r for method 6.
template <bool withMaximum>
[[gnu::always_inline]] inline U8x16 sharpen16(const SharpenColumns& k, int32_t j,
                                              const uint8_t* const (&s)[5], int32_t first) {
  U8x16 out = lowBytes(sharpen8<withMaximum>(k, j), sharpen8<withMaximum>(k, j + 8));
  if (withMaximum) {
    const int32_t c = first + j + 2;
    const U8x16 a = load16(s[1] + c - 1), b = load16(s[1] + c), e = load16(s[2] + c - 1),
                f = load16(s[2] + c);
    const U8x16 ab = a > b ? a : b, ef = e > f ? e : f;
    out = out > ab ? out : ab;
    out = out > ef ? out : ef;
  }
  return out;
}

// 5 x 5 sharpening stored two rows up and two columns left; method 6 adds a 2 x 2 maximum.
// A row goes in blocks of at least 16 pixels: the column sums of a block first, then its
// pixels, 16 at a time. A block's stores end two columns left of the next block's first
// column, so every column sum is taken from the original pixels; the last 16 of a block's
// column sums and pixels overlap the ones before.
template <bool withMaximum>
void sharpen5x5(uint8_t* const* p, int32_t rows, int32_t cols) {
  if (cols < 20) {
    sharpenNarrow(p, rows, cols, withMaximum);
    return;
  }
  SharpenColumns k;
  for (int32_t r = 2; r <= rows - 3; ++r) {
    const uint8_t* const s[5] = {p[r - 2], p[r - 1], p[r], p[r + 1], p[r + 2]};
    uint8_t* out = p[r - 2];
    for (int32_t c0 = 2; c0 <= cols - 3;) {
      const int32_t left = cols - 2 - c0;
      const int32_t n = left < 2 * kSharpenBlock ? left : kSharpenBlock;
      const int32_t first = c0 - 2;
      for (int32_t i = 0; i < n + 4; i += 16)
        sumColumns<withMaximum>(s, first, std::min(i, n + 4 - 16), k);
      for (int32_t j = 0; j < n; j += 16) {
        const int32_t at = std::min(j, n - 16);
        const U8x16 v = sharpen16<withMaximum>(k, at, s, first);
        std::memcpy(out + first + at, &v, sizeof(v));
      }
      c0 += n;
    }
  }
}

// Means of the 16 2 x 2 blocks whose top rows start at a and b's pixels: each 16-bit lane
// holds a pixel pair, and a block's four pixels sum to at most 1020.
[[gnu::always_inline]] inline U8x16 halfMean16(const uint8_t* a, const uint8_t* b) {
  U16x8 a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof(a0));
  std::memcpy(&a1, a + 16, sizeof(a1));
  std::memcpy(&b0, b, sizeof(b0));
  std::memcpy(&b1, b + 16, sizeof(b1));
  const U16x8 low = (a0 & 0xff) + (a0 >> 8) + (b0 & 0xff) + (b0 >> 8);
  const U16x8 high = (a1 & 0xff) + (a1 >> 8) + (b1 & 0xff) + (b1 >> 8);
  return lowBytes(low >> 2, high >> 2);
}

// Half-size mean image of the dot pass: (rows/2 - 1) x (cols/2 - 1), row stride cols/2 - 1.
// 16 means at a time, the last 16 of a row overlapping the ones before.
void halfMeanImage(uint8_t* out, uint8_t* const* p, int32_t rows, int32_t cols) {
  const int32_t hr = rows / 2 - 1, hc = cols / 2 - 1;
  if (hr <= 0 || hc <= 0) return;
  for (int32_t r = 0; r < hr; ++r) {
    const uint8_t* a = p[2 * r];
    const uint8_t* b = p[2 * r + 1];
    uint8_t* o = out + static_cast<size_t>(r) * hc;
    if (hc < 16) {
      for (int32_t c = 0; c < hc; ++c)
        o[c] = static_cast<uint8_t>((a[2 * c] + a[2 * c + 1] + b[2 * c] + b[2 * c + 1]) / 4);
      continue;
    }
    for (int32_t c = 0; c < hc; c += 16) {
      const int32_t at = std::min(c, hc - 16);
      const U8x16 m = halfMean16(a + 2 * at, b + 2 * at);
      std::memcpy(o + at, &m, sizeof(m));
    }
  }
}

}  // namespace

int32_t DM_PrepareImage(TDM_Decoder* d, int32_t rows, int32_t cols,
                        const uint8_t* const* rowPointers) {
  d->errorCode = 0;
  d->runStatus = 1;
  resetCandidate(d);
  d->resultCount = 0;
  d->textOffset = 0;
  d->halfResolutionPass = false;
  d->callerPixels = false;
  d->pass = 1;
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  if (rows > d->maxRows || cols > d->maxCols) return -1;
  if (rows > 0 && cols > 0) {
    if (!rowPointers) return -1;
    for (int32_t r = 0; r < rows; ++r)
      if (!rowPointers[r]) return -1;
  }
  d->workRowsCount = d->fullRows = rows;
  d->workCols = d->fullCols = cols;
  d->callerRows = rowPointers;
  d->deepSource = rowPointers;
  d->dotShift = 0;
  d->halfRows = d->halfCols = 0;
  for (int32_t r = 0; r < rows && cols > 0; ++r) {
    uint8_t* row = d->image.get() + static_cast<size_t>(r) * cols;
    std::memcpy(row, rowPointers[r], cols);
    d->workRows[r] = row;
  }
  d->deep = d->options.imageMode > 2;
  d->secondSampling = d->options.imageMode > 1 && d->options.imageMode != 3;
  if (d->deep) {
    for (int32_t r = 0; r < rows; ++r) d->deepRows[r] = d->workRows[r];
    d->nearMissCount = 0;
  }
  int32_t t = 25;
  if (rows > 2400) t = rows / 96 + 1;
  if (96 * t < cols) t = cols / 96 + 1;
  d->tileSize = t;
  uint8_t* const* p = d->workRows.get();
  const int32_t method = d->options.binarization;
  if (method == 5) maximum2x2(p, rows, cols);
  d->moduleFraction = method == 5 ? 0.165f : 0.13f;
  if (d->options.imageMode == 1) {
    d->workRowsCount = rows / 8 * 4;
    d->workCols = cols / 8 * 4;
    for (int32_t r = 0; r < d->workRowsCount; ++r)
      for (int32_t c = 0; c < d->workCols; ++c) p[r][c] = p[2 * r][2 * c];
  }
  // The grid covers the working image, which is the halved one in half-size mode.
  d->tileRows = std::min(d->workRowsCount / t, kTileGridMax);
  d->tileCols = std::min(d->workCols / t, kTileGridMax);
  d->sharpenLevel = 0;
  if (method == 4) {
    if (DM_AdaptiveSharpen(d, d->image.get(), d->workRowsCount, d->workCols, cols,
                           &d->sharpenLevel) != 0)
      return -1;
  } else {
    DM_PreFilter(d, d->workRowsCount, d->workCols, cols, method);
  }
  // The dot pass reads the mean image with the size it was built with (the halved one in
  // half-size mode).
  if (d->halfResolution) {
    halfMeanImage(d->halfResolution, p, d->workRowsCount, d->workCols);
    d->halfRows = d->workRowsCount / 2 - 1;
    d->halfCols = d->workCols / 2 - 1;
    if (d->halfRows <= 0 || d->halfCols <= 0) d->halfRows = d->halfCols = 0;
  }
  d->symbol.codewordsRead = 0;
  d->symbol.appendCount = d->symbol.appendPosition = -1;
  d->symbol.fileId1 = d->symbol.fileId2 = -1;
  return 0;
}

int32_t DM_PreFilter(TDM_Decoder* d, int32_t rows, int32_t cols, int32_t, int32_t method) {
  uint8_t* const* p = d->workRows.get();
  switch (method) {
    case 1:
      blockMeanBackground(p, rows, cols);
      break;
    case 2:
      recursiveBackground(p, rows, cols);
      break;
    case 3:
      sharpen5x5<false>(p, rows, cols);
      break;
    case 6:
      sharpen5x5<true>(p, rows, cols);
      break;
    default:
      break;
  }
  return 0;
}

int32_t DM_AdaptiveSharpen(TDM_Decoder* d, uint8_t* image, int32_t rows, int32_t cols,
                           int32_t stride, int32_t* level) {
  *level = 0;
  if (rows / 4 < 5 || cols / 4 < 5) return 0;
  auto px = [&](int32_t r, int32_t c) -> int32_t {
    return image[static_cast<size_t>(std::clamp(r, 0, rows - 1)) * stride +
                 std::clamp(c, 0, cols - 1)];
  };
  // Own scratch histograms, never other fields of the context.
  int32_t(&h)[3][256] = d->tiles[0].sharpen;
  std::memset(h, 0, sizeof(h));
  int32_t* extrema = h[0];
  int32_t* slopes = h[1];
  int32_t* wide = h[2];
  for (int32_t r = rows / 4; r < 3 * rows / 4; r += 2)
    for (int32_t c = cols / 4; c < 3 * cols / 4; c += 2) {
      const int32_t b = px(r, c);
      const int32_t pairs[2][2] = {{px(r - 1, c), px(r + 1, c)}, {px(r, c - 1), px(r, c + 1)}};
      for (const auto& q : pairs) {
        const int32_t a = q[0], e = q[1];
        const int32_t amp = std::max(std::abs(b - a), std::abs(e - b));
        ++slopes[amp];
        if (((a - b) < 0) != ((b - e) < 0)) ++extrema[amp];
      }
      const int32_t dv = px(r - 5, c) - px(r + 5, c);
      const int32_t dh = px(r, c - 5) - px(r, c + 5);
      ++wide[std::abs(dv) > std::abs(dh) ? std::abs(dv) : std::abs(dh)];
    }
  int32_t e = 0;
  for (int32_t v = 255, n = 0; v >= 0; --v) {
    n += wide[v];
    if (n >= 5) {
      e = v;
      break;
    }
  }
  if (e < 12) return -1;
  // Amplitudes above v and at most E, counted while v goes down from E.
  int32_t x = e, s = e;
  for (int32_t v = e, n = 0; v >= 0; --v) {
    if (v < e) n += extrema[v + 1];
    if (n >= 10) break;
    x = v;
  }
  for (int32_t v = e, n = 0; v >= 0; --v) {
    if (v < e) n += slopes[v + 1];
    if (n >= 5) break;
    s = v;
  }
  const int32_t t = e / 3;
  auto row = [&](int32_t r) { return image + static_cast<size_t>(r) * stride; };
  if (x >= t) return 0;
  if (x * 1.44f <= s && s >= t) {
    *level = 1;
    for (int32_t r = 1; r <= rows - 2; ++r)
      for (int32_t c = 1; c <= cols - 2; ++c) {
        const uint8_t *u = row(r - 1), *m = row(r), *w = row(r + 1);
        const int32_t n8 =
            u[c - 1] + u[c] + u[c + 1] + m[c - 1] + m[c + 1] + w[c - 1] + w[c] + w[c + 1];
        row(r - 1)[c - 1] = clampByte((16 * m[c] - n8) / 8);
      }
  } else {
    *level = 2;
    for (int32_t r = 2; r <= rows - 3; ++r)
      for (int32_t c = 2; c <= cols - 3; ++c) {
        int32_t ring = 0;
        for (int32_t k = -1; k <= 1; ++k)
          ring += row(r - 2)[c + k] + row(r + 2)[c + k] + row(r + k)[c - 2] + row(r + k)[c + 2];
        const int32_t diag =
            row(r - 1)[c - 1] + row(r - 1)[c + 1] + row(r + 1)[c - 1] + row(r + 1)[c + 1];
        row(r - 2)[c - 2] = clampByte((36 * row(r)[c] - 2 * ring - diag) / 8);
      }
  }
  return 0;
}

void DM_RemoveImpulseNoise(TDM_Decoder* d) {
  if (d->options.resolutionMode != 2) return;
  uint8_t* const* p = d->workRows.get();
  const int32_t rows = d->workRowsCount, cols = d->workCols;
  if (rows < 5 || cols < 5) return;
  std::vector<int32_t> rowSum(rows);
  // Passes 1 and 2: 5 x 5 means replace outliers, shifted by two pixels and back again.
  for (int32_t c = 2; c <= cols - 3; ++c) {
    for (int32_t r = 0; r < rows; ++r)
      rowSum[r] = p[r][c - 2] + p[r][c - 1] + p[r][c] + p[r][c + 1] + p[r][c + 2];
    int32_t s = rowSum[0] + rowSum[1] + rowSum[2] + rowSum[3] + rowSum[4];
    for (int32_t r = 2; r <= rows - 3; ++r) {
      if (r > 2) s += rowSum[r + 2] - rowSum[r - 3];
      const int32_t v = p[r][c];
      p[r - 2][c - 2] = static_cast<uint8_t>(std::abs(s - 25 * v) >= 4335 ? s / 25 : v);
    }
  }
  for (int32_t c = cols - 3; c >= 2; --c) {
    for (int32_t r = 0; r < rows; ++r)
      rowSum[r] = p[r][c - 2] + p[r][c - 1] + p[r][c] + p[r][c + 1] + p[r][c + 2];
    int32_t s = 0;
    for (int32_t k = rows - 5; k < rows; ++k) s += rowSum[k];
    for (int32_t r = rows - 3; r >= 2; --r) {
      if (r < rows - 3) s += rowSum[r - 2] - rowSum[r + 3];
      const int32_t v = p[r][c];
      p[r + 2][c + 2] = static_cast<uint8_t>(std::abs(s - 25 * v) >= 4590 ? s / 25 : v);
    }
  }
  // Passes 3 and 4: a pixel far from its four neighbours in a line joins their mean.
  for (int32_t r = 1; r <= rows - 2; ++r) {
    uint8_t* row = p[r];
    int32_t a = row[0], b = row[1];
    for (int32_t c = 2; c <= cols - 4; ++c) {
      const int32_t v = row[c], e = row[c + 1], f = row[c + 2];
      if (std::abs(a + b + e + f - 4 * v) > 512)
        row[c] = static_cast<uint8_t>((v + a + b + e + f) / 5);
      a = b;
      b = v;
    }
  }
  for (int32_t c = 1; c <= cols - 2; ++c) {
    int32_t a = p[0][c], b = p[1][c];
    for (int32_t r = 2; r <= rows - 4; ++r) {
      const int32_t v = p[r][c], e = p[r + 1][c], f = p[r + 2][c];
      if (std::abs(a + b + e + f - 4 * v) > 512)
        p[r][c] = static_cast<uint8_t>((v + a + b + e + f) / 5);
      a = b;
      b = v;
    }
  }
}

}  // namespace velk::codes::datamatrix
