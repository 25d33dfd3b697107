// PDF417 row indicators: walks across the start side and the left indicator (and back from the
// stop side over the right one) on sample lines, votes for rows, columns and level, and the
// row positions along the start side.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

struct Extreme {
  int32_t value;
  int32_t step;  // in 1/16 pixel from the walk's start
};

// A walk over the grey values of a line in 1/16-pixel steps (nearest pixel).
struct Walk {
  const Pdf417ImageStore& s;
  int32_t r16, c16;    // start, 1/16 pixel
  int32_t dr16, dc16;  // direction, 1/16 pixel per 256 steps
  int32_t steps;

  int32_t at(int32_t i) const {
    const int32_t r = r16 + (i * dr16) / 256, c = c16 + (i * dc16) / 256;
    return s.at(r >> 4, c >> 4);
  }
  Pdf417Point point(float i) const {
    return {(float(r16) + i * float(dr16) / 256.0f) / 16.0f,
            (float(c16) + i * float(dc16) / 256.0f) / 16.0f};
  }
  // The first step after i whose pixel lies in another row (d = dr16) or column (d = dc16):
  // the smallest j with (p16 + j * d / 256) >> 4 changed, p16 the start on that axis.
  static int32_t nextPixel(int32_t p16, int32_t d, int32_t i) {
    if (d == 0) return INT32_MAX;
    if (i < 0) return i + 1;
    const int64_t a = std::abs(d);
    const int32_t p = p16 + (i * d) / 256;
    // The whole sixteenths the walk must cover from p16 to reach the neighbouring pixel.
    const int64_t need =
        d > 0 ? int64_t((p >> 4) + 1) * 16 - p16 : int64_t(p16) - ((p >> 4) << 4) + 1;
    return int32_t(std::min<int64_t>((256 * need + a - 1) / a, INT32_MAX));
  }
  // Alternating extremes from a dark one on: a dark extreme counts once the values rise more
  // than t/2 above it and it lies more than t below the light before it (a light one alike).
  // lightBefore < 0: the brightest value walked so far. With t >= 1 a value repeated changes
  // nothing, so only the first step on each pixel is looked at.
  int32_t extremes(int32_t from, int32_t t, int32_t lightBefore, Extreme* out,
                   int32_t wanted) const {
    int32_t found = 0;
    bool dark = true;
    int32_t lastLight = lightBefore, lastDark = 0;
    Extreme cur{at(from), from};
    int32_t nextRow = nextPixel(r16, dr16, from), nextCol = nextPixel(c16, dc16, from);
    for (int32_t i = from; i < steps && found < wanted;) {
      const int32_t v = at(i);
      if (found == 0 && lightBefore < 0) lastLight = std::max(lastLight, v);
      if (dark) {
        if (v < cur.value) cur = {v, i};
        if (2 * (v - cur.value) > t && cur.value < lastLight - t) {
          out[found++] = cur;
          lastDark = cur.value;
          dark = false;
          cur = {v, i};
        }
      } else {
        if (v > cur.value) cur = {v, i};
        if (2 * (cur.value - v) > t && cur.value > lastDark + t) {
          out[found++] = cur;
          lastLight = cur.value;
          dark = true;
          cur = {v, i};
        }
      }
      i = std::min(nextRow, nextCol);
      if (i == nextRow) nextRow = nextPixel(r16, dr16, i);
      if (i == nextCol) nextCol = nextPixel(c16, dc16, i);
    }
    return found;
  }
  // The four pixels around a point between pixel centres: (y, x), (y, x + 1), (y + 1, x),
  // (y + 1, x + 1).
  void cell(int32_t y, int32_t x, int32_t* p) const {
    if (y >= -kPdf417Margin && x >= -kPdf417Margin && y + 1 < s.rows + kPdf417Margin &&
        x + 1 < s.cols + kPdf417Margin) {
      // All four inside the buffer: read as s.at() would, without its four tests each.
      const uint8_t* q =
          &s.buffer[size_t(y + kPdf417Margin) * s.stride + size_t(x + kPdf417Margin)];
      p[0] = q[0], p[1] = q[1], p[2] = q[s.stride], p[3] = q[s.stride + 1];
    } else {
      p[0] = s.at(y, x), p[1] = s.at(y, x + 1), p[2] = s.at(y + 1, x), p[3] = s.at(y + 1, x + 1);
    }
  }
  // Grey at step i between the pixel centres (x16 ints, bilinear), times 16.
  int32_t smooth(int32_t i) const {
    const int32_t r = r16 + (i * dr16) / 256 - 8, c = c16 + (i * dc16) / 256 - 8;
    const int32_t fr = r & 15, fc = c & 15;
    int32_t p[4];
    cell(r >> 4, c >> 4, p);
    const int32_t top = p[0] * (16 - fc) + p[1] * fc;
    const int32_t bottom = p[2] * (16 - fc) + p[3] * fc;
    return (top * (16 - fr) + bottom * fr) / 16;
  }
  // Where the values cross level between steps a and b, in steps: the pixels are taken as
  // samples at their centres, so that a grey edge pixel puts the edge at its middle.
  // Only a crossing from a's side of the level to b's counts: the grey between a pixel of the
  // light extreme and a dark one next to it can sit exactly on the level and then rise off it.
  // The steps between the same four pixels give values between 16 times their least and their
  // greatest: where all four lie on a's side no step there crosses, and where all lie on b's
  // side only the first step there can; the others are not computed.
  float crossing(int32_t a, int32_t b, int32_t level) const {
    const int32_t dir = b >= a ? 1 : -1;
    level *= 16;
    int32_t prev = smooth(a);
    const bool falling = prev > smooth(b);
    auto crossesAt = [&](int32_t v) {
      return falling ? prev > level && v <= level : prev <= level && v > level;
    };
    auto at = [&](int32_t i, int32_t v) {
      const float f = prev == v ? 0.0f : float(prev - level) / float(prev - v);
      return float(i - dir) + f * float(dir);
    };
    if (dir < 0 || a < 0) {
      for (int32_t i = a + dir; i != b + dir; i += dir) {
        const int32_t v = smooth(i);
        if (crossesAt(v)) return at(i, v);
        prev = v;
      }
      return float(b);
    }
    bool prevKnown = true;  // prev holds smooth(i - 1)
    for (int32_t i = a + 1; i <= b;) {
      // Steps i .. end - 1 lie between the same four pixels.
      const int32_t end =
          std::min({nextPixel(r16 - 8, dr16, i), nextPixel(c16 - 8, dc16, i), b + 1});
      int32_t p[4];
      cell((r16 + (i * dr16) / 256 - 8) >> 4, (c16 + (i * dc16) / 256 - 8) >> 4, p);
      const int32_t lo = 16 * std::min({p[0], p[1], p[2], p[3]});
      const int32_t hi = 16 * std::max({p[0], p[1], p[2], p[3]});
      const bool allBefore = falling ? lo > level : hi <= level;
      const bool allAfter = falling ? hi <= level : lo > level;
      if (allBefore) {
        prevKnown = false;
        i = end;
        continue;
      }
      for (const int32_t last = allAfter ? i + 1 : end; i < last; ++i) {
        if (!prevKnown) prev = smooth(i - 1), prevKnown = true;
        const int32_t v = smooth(i);
        if (crossesAt(v)) return at(i, v);
        prev = v;
      }
      if (i < end) prevKnown = false, i = end;
    }
    return float(b);
  }
};

int32_t meanValue(const Extreme* e, int32_t from, int32_t count) {
  int32_t sum = 0;
  for (int32_t k = 0; k < count; ++k) sum += e[from + k].value;
  return sum / count;
}

// The 17 module centres of the span a..b (nearest pixel) through the codeword table.
uint16_t readSpan(const Pdf417ImageStore& s, Pdf417Point a, Pdf417Point b) {
  int32_t v[17];
  for (int32_t j = 0; j < 17; ++j) {
    const float t = (float(j) + 0.5f) / 17.0f;
    v[j] = s.at(int32_t(std::floor(a.line + t * (b.line - a.line))),
                int32_t(std::floor(a.pos + t * (b.pos - a.pos))));
  }
  return PDF417_CodewordTable[pdf417ModulePattern(v)];
}

bool insideBy(const Pdf417ImageStore& s, Pdf417Point p, float by) {
  return p.line >= float(-kPdf417Margin) + by && p.pos >= float(-kPdf417Margin) + by &&
         p.line <= float(s.rows + kPdf417Margin - 1) - by &&
         p.pos <= float(s.cols + kPdf417Margin - 1) - by;
}

Walk makeWalk(const Pdf417ImageStore& s, Pdf417Point from, Pdf417Point towards, float length) {
  const float dl = towards.line - from.line, dp = towards.pos - from.pos;
  const float len = std::hypot(dl, dp);
  Walk w{s, int32_t(std::lround(from.line * 16)), int32_t(std::lround(from.pos * 16)), 0, 256, 0};
  if (len > 0) {
    w.dr16 = int32_t(std::lround(dl / len * 256));
    w.dc16 = int32_t(std::lround(dp / len * 256));
  }
  w.steps = int32_t(std::min(length * 16, 1e6f));
  return w;
}

// Start pattern and left indicator from a: the indicator's value and cluster, or none.
uint16_t readLeft(const Pdf417ImageStore& s, Pdf417Point a, Pdf417Point b, float length,
                  int32_t t) {
  const Walk w = makeWalk(s, a, b, length);
  Extreme e[9];
  if (w.extremes(0, t, -1, e, 9) < 9) return kPDF417NoCodeword;
  if (e[8].step <= e[7].step || e[8].step < 17) return kPDF417NoCodeword;
  const float left = w.crossing(e[7].step, e[8].step, meanValue(e, 1, 6));
  Extreme f[9];
  if (w.extremes(int32_t(left), t, e[7].value, f, 9) < 9) return kPDF417NoCodeword;
  if (f[8].step <= f[7].step) return kPDF417NoCodeword;
  const float right = w.crossing(f[7].step, f[8].step, meanValue(f, 1, 6));
  return readSpan(s, w.point(left), w.point(right));
}

// Right indicator, walking back from the stop side at b: ten extremes from the stop's bar.
uint16_t readRight(const Pdf417ImageStore& s, Pdf417Point b, Pdf417Point a, float length,
                   float module, int32_t t) {
  const float dl = a.line - b.line, dp = a.pos - b.pos, len = std::hypot(dl, dp);
  if (!(len > 0)) return kPDF417NoCodeword;
  // Start inside the stop pattern's wide bar.
  const Pdf417Point inBar{b.line - 1.5f * module * dl / len, b.pos - 1.5f * module * dp / len};
  const Walk w = makeWalk(s, inBar, a, length);
  Extreme e[10];
  if (w.extremes(0, t, -1, e, 10) < 10) return kPDF417NoCodeword;
  const int32_t level = meanValue(e, 2, 5);
  const float right = w.crossing(e[0].step, e[1].step, level);
  const float left = w.crossing(e[8].step, e[9].step, level);
  return readSpan(s, w.point(left), w.point(right));
}

int32_t vote(const int32_t* counters, int32_t n) {
  int32_t best = -1, bestCount = 0;
  for (int32_t k = 0; k < n; ++k)
    if (counters[k] > bestCount) bestCount = counters[k], best = k;
  return best;
}

void castLevel(Pdf417IndicatorVotes& v, int32_t x) {
  v.rowRest[x % 3]++;
  if (x / 3 < 9) v.level[x / 3]++;  // 27..29 name no level
}

// Least-squares line through the runs of equal row numbers of at least 7 lines.
// lowest and highest are the row numbers of the first and last runs that gave points.
Pdf417RowFit fitRows(const Pdf417IndicatorVotes& v, int32_t rows, int32_t& lowest,
                     int32_t& highest) {
  Pdf417RowFit fit{0, 0, false};
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int32_t points = 0;
  lowest = rows + 1;
  highest = 0;
  for (int32_t k = 0; k < v.lines;) {
    int32_t end = k + 1;
    while (end < v.lines && v.lineRow[end] == v.lineRow[k]) ++end;
    if (v.lineRow[k] > 0 && end - k >= 7) {
      const double x = v.lineRow[k];
      const double y = (double(k + end - 1) / 2.0) / double(v.lines) * double(rows);
      sx += x, sy += y, sxx += x * x, sxy += x * y, ++points;
      lowest = std::min(lowest, v.lineRow[k]);
      highest = std::max(highest, v.lineRow[k]);
    }
    k = end;
  }
  const double det = points * sxx - sx * sx;
  if (points < 2 || std::fabs(det) < 1e-9) return fit;
  fit.slope = float((points * sxy - sx * sy) / det);
  fit.offset = float((sy - fit.slope * sx) / points);
  fit.valid = std::isfinite(fit.slope) && std::isfinite(fit.offset);
  return fit;
}

// The highest row number of a run of at least 7 sample lines on the left indicator (0 none).
int32_t highestRunRow(const Pdf417IndicatorVotes& v) {
  int32_t highest = 0;
  for (int32_t k = 0; k < v.lines;) {
    int32_t end = k + 1;
    while (end < v.lines && v.lineRow[end] == v.lineRow[k]) ++end;
    if (end - k >= 7) highest = std::max(highest, v.lineRow[k]);
    k = end;
  }
  return highest;
}

float dist(Pdf417Point a, Pdf417Point b) { return std::hypot(a.line - b.line, a.pos - b.pos); }

}  // namespace

bool readPdf417Indicators(TPDF417_Decoder& d, const Pdf417Quad& quad) {
  Pdf417Work& w = *d.work;
  const Pdf417ImageStore& s = w.image;
  Pdf417RunState& st = w.state;
  Pdf417IndicatorVotes& v = w.votes;
  std::memset(&v, 0, sizeof v);
  w.leftFit = w.rightFit = Pdf417RowFit{0, 0, false};

  Pdf417Point q0 = quad.q[0], q1 = quad.q[1];
  const Pdf417Point q2 = quad.q[2], q3 = quad.q[3];
  const float side = dist(q0, q1);
  if (!(side >= 8) || !std::isfinite(side)) return false;
  const int32_t L = int32_t(side);
  const float module = st.current.width / 17.0f;
  // The walks start a little before the start pattern, in its quiet zone: at least a module,
  // so that the first bar is walked into from light.
  if (insideBy(s, q0, 1)) {
    const float back = std::max(dist(q0, q3) / float(L), module);
    const float top = dist(q0, q3), bottom = dist(q1, q2);
    if (top > 0 && bottom > 0) {
      q0 = {q0.line - back * (q3.line - q0.line) / top, q0.pos - back * (q3.pos - q0.pos) / top};
      q1 = {q1.line - back * (q2.line - q1.line) / bottom,
            q1.pos - back * (q2.pos - q1.pos) / bottom};
    }
  }
  const int32_t N = std::clamp(2 * L, 30, 300);
  const Pdf417Point midA{(q0.line + q1.line) / 2, (q0.pos + q1.pos) / 2};
  const Pdf417Point midB{(q3.line + q2.line) / 2, (q3.pos + q2.pos) / 2};
  const float length = dist(midA, midB);
  const int32_t t = std::max(st.threshold, 1);
  v.lines = N;
  for (int32_t k = 0; k < N; ++k) {
    if (pdf417TimeUp(d)) return false;
    const float f = float(k) / float(N);
    // Line ends in 1/16 pixel.
    auto sixteenth = [](float x) { return std::round(x * 16.0f) / 16.0f; };
    const Pdf417Point a{sixteenth(q0.line + f * (q1.line - q0.line)),
                        sixteenth(q0.pos + f * (q1.pos - q0.pos))};
    const Pdf417Point b{sixteenth(q3.line + f * (q2.line - q3.line)),
                        sixteenth(q3.pos + f * (q2.pos - q3.pos))};
    if (insideBy(s, a, 2)) {
      const uint16_t e = readLeft(s, a, b, length, t);
      if (e != kPDF417NoCodeword) {
        const int32_t cluster = e >> 13, value = e & 0x3FF, x = value % 30;
        if (cluster == 0) {
          v.rowGroups[x]++;
          v.lineRow[k] = 3 * (value / 30) + 1;
        } else if (cluster == 3) {
          castLevel(v, x);
          v.lineRow[k] = 3 * (value / 30) + 2;
        } else {
          v.columns[x]++;
          v.lineRow[k] = 3 * (value / 30) + 3;
        }
      }
    }
    if (st.current.noStop == 0 && insideBy(s, b, 1)) {
      const uint16_t e = readRight(s, b, a, length, module, t);
      if (e != kPDF417NoCodeword) {
        const int32_t cluster = e >> 13, x = (e & 0x3FF) % 30;
        if (cluster == 0)
          v.columns[x]++;
        else if (cluster == 3)
          v.rowGroups[x]++;
        else
          castLevel(v, x);
      }
    }
  }
  const int32_t groups = vote(v.rowGroups, 30), rest = vote(v.rowRest, 3);
  const int32_t level = vote(v.level, 9), columns = vote(v.columns, 30);
  if (groups < 0 || rest < 0 || level < 0 || columns < 0) return false;
  // A row the left indicator numbers r proves r rows: some printers write a remainder of the
  // row count below the rows they print, which would leave the last rows of the row group
  // unread. The group vote itself stays (a row past the group is taken as a misread).
  const int32_t highest = highestRunRow(v);
  const int32_t rows =
      highest <= 3 * groups + 3 ? std::max(3 * groups + 1 + rest, highest) : 3 * groups + 1 + rest;
  const int32_t cols = columns + 1;
  // 928 codewords is the most a symbol holds (the largest symbols have exactly that many).
  if (rows * cols > 928 || rows * cols - (1 << (level + 1)) < 1) return false;
  st.rows = rows;
  st.columns = cols;
  st.ecLevel = level;
  // The fit places the rows where the indicators read them. It is used with fitRowPositions,
  // and also when the side's runs miss the first or the last row: rows cut off at the image's
  // edge (or unread there) leave the even spread nothing right, and the fit puts the rows that
  // are there in place, the rest becoming erasures.
  if (N >= 8 * rows) {
    int32_t lowest = 0, highest = 0;
    const Pdf417RowFit fit = fitRows(v, rows, lowest, highest);
    const bool cut = lowest > 1 || highest < rows;
    if (d.settings.fitRowPositions != 0 ? N >= 15 * rows : cut) w.leftFit = fit;
  }
  return true;
}

}  // namespace velk::codes
