// Reading one PDF417 codeword: 17 module values between two points, their thresholding into a
// pattern, and the trial positions around the expected place.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

struct Trial {
  int8_t across, startAlong, endAlong;
};
constexpr Trial kTrials[15] = {{0, 0, 0},  {1, 0, 0},  {-1, 0, 0}, {0, 1, 0},   {0, -1, 0},
                               {0, 0, 1},  {0, 0, -1}, {0, 1, 1},  {0, -1, -1}, {0, 1, -1},
                               {0, -1, 1}, {2, 0, 0},  {-2, 0, 0}, {3, 0, 0},   {-3, 0, 0}};
constexpr int32_t kMaxAccepted = 60;

int32_t trialCount(int32_t codewordTrials) {
  switch (codewordTrials) {
    case 0:
      return 4;
    case 1:
      return 7;
    case 2:
      return 13;
    case 3:
      return 15;
    default:
      return 7;
  }
}

// Pixel under a point in 1/256 pixel.
inline int32_t pixel256(const Pdf417ImageStore& s, int32_t row, int32_t col) {
  return s.at(row >> 8, col >> 8);
}

// 17 weighted module values from start to end (image points).
void sampleModules(const Pdf417ImageStore& s, Pdf417Point start, Pdf417Point end, float rowHeight,
                   int32_t* out) {
  const float dl = (end.line - start.line) / 17.0f, dp = (end.pos - start.pos) / 17.0f;
  const float module = std::hypot(dl, dp);
  const float ul = module > 0 ? dl / module : 0, up = module > 0 ? dp / module : 1;
  // Taps along the row stay well inside the module, across it inside the row.
  const float along = 0.15f * module, across = std::min(0.12f * rowHeight, 2.0f * module);
  const int32_t aR = pdf417Round(along * ul * 256), aC = pdf417Round(along * up * 256);
  const int32_t xR = pdf417Round(across * up * 256), xC = pdf417Round(-across * ul * 256);
  const bool wide = across > 0.5f;
  const int32_t wR = (3 * xR) / 2, wC = (3 * xC) / 2;
  // The farthest tap from the module centre on each axis, in 1/256 pixel.
  const int32_t reachR = std::max({2 * std::abs(aR), 2 * std::abs(xR), wide ? std::abs(wR) : 0});
  const int32_t reachC = std::max({2 * std::abs(aC), 2 * std::abs(xC), wide ? std::abs(wC) : 0});
  const uint8_t* origin = &s.buffer[size_t(kPdf417Margin) * s.stride + kPdf417Margin];
  for (int32_t j = 0; j < 17; ++j) {
    const float t = float(j) + 0.5f;
    const int32_t r = pdf417Round((start.line + t * dl) * 256);
    const int32_t c = pdf417Round((start.pos + t * dp) * 256);
    auto weighted = [&](auto pixel) {
      int32_t sum = 2 * pixel(r, c);
      sum += 2 * (pixel(r + aR, c + aC) + pixel(r - aR, c - aC) + pixel(r + xR, c + xC) +
                  pixel(r - xR, c - xC));
      sum += pixel(r + 2 * aR, c + 2 * aC) + pixel(r - 2 * aR, c - 2 * aC) +
             pixel(r + 2 * xR, c + 2 * xC) + pixel(r - 2 * xR, c - 2 * xC);
      if (!wide) return sum / 14;
      sum += 2 * (pixel(r + wR, c + wC) + pixel(r - wR, c - wC));
      return sum / 18;
    };
    // Every tap inside the buffer: read as pixel256 would, without its tests per tap.
    const bool inside =
        (r - reachR) >> 8 >= -kPdf417Margin && (r + reachR) >> 8 < s.rows + kPdf417Margin &&
        (c - reachC) >> 8 >= -kPdf417Margin && (c + reachC) >> 8 < s.cols + kPdf417Margin;
    if (inside)
      out[j] = weighted([&](int32_t row, int32_t col) {
        return int32_t(origin[std::ptrdiff_t(row >> 8) * s.stride + (col >> 8)]);
      });
    else
      out[j] = weighted([&](int32_t row, int32_t col) { return pixel256(s, row, col); });
  }
}

// A pattern the trials of one codeword read, with the trial that read it first.
struct Accepted {
  int32_t index;
  int32_t votes;
  Pdf417Point start, end;
  int32_t lowest, highest, edgeContrast;  // of its first trial, for the quality record
};

// The pattern with the most votes, the first of equals.
int32_t leader(const Accepted* accepted, int32_t kinds) {
  int32_t best = 0;
  for (int32_t k = 1; k < kinds; ++k)
    if (accepted[k].votes > accepted[best].votes) best = k;
  return best;
}

bool insideValidRange(const Pdf417ImageStore& s, Pdf417Point p, float margin) {
  return p.line - margin >= float(-kPdf417Margin) && p.pos - margin >= float(-kPdf417Margin) &&
         p.line + margin <= float(s.rows + kPdf417Margin - 1) &&
         p.pos + margin <= float(s.cols + kPdf417Margin - 1);
}

}  // namespace

uint32_t pdf417ModulePattern(const int32_t* v) { return pdf417ModulePattern(v, nullptr); }

uint32_t pdf417ModulePattern(const int32_t* v, int32_t* edgeContrast) {
  // Local extremes; the modules around a codeword are light before it and dark after it.
  int32_t pos[18];
  int32_t count = 0;
  int32_t direction = -1;  // falling into the first bar
  for (int32_t j = 0; j < 17; ++j) {
    const int32_t next = j < 16 ? v[j + 1] : -1;
    const int32_t step = next > v[j] ? 1 : next < v[j] ? -1 : 0;
    if (step == 0) continue;
    if (step != direction && count < 16) pos[count++] = j;  // a turn at j
    if (step == direction) continue;
    direction = step;
  }
  // Plateaus turn at their last sample; neighbouring extremes closest in value go first.
  while (count > 8) {
    int32_t best = 0, bestDiff = 1 << 30;
    for (int32_t k = 0; k + 1 < count; ++k) {
      const int32_t diff = std::abs(v[pos[k + 1]] - v[pos[k]]);
      if (diff < bestDiff) bestDiff = diff, best = k;
    }
    for (int32_t k = best; k + 2 < count; ++k) pos[k] = pos[k + 2];
    count -= 2;
  }
  if (edgeContrast != nullptr) {
    *edgeContrast = -1;
    for (int32_t k = 0; k + 1 < count; ++k) {
      const int32_t diff = std::abs(v[pos[k + 1]] - v[pos[k]]);
      if (*edgeContrast < 0 || diff < *edgeContrast) *edgeContrast = diff;
    }
  }
  uint32_t pattern = 0;
  // Without two extremes, one level for every module.
  const int32_t flat =
      count < 2 ? (*std::min_element(v, v + 17) + *std::max_element(v, v + 17)) / 2 : 0;
  int32_t k = 0;  // the extremes around module j; j only grows, so k goes on from the last one
  for (int32_t j = 1; j <= 15; ++j) {
    int32_t mid;
    if (count < 2) {
      mid = flat;
    } else {
      while (k + 1 < count && pos[k + 1] <= j) ++k;
      if (k + 1 >= count) k = count - 2;
      mid = (v[pos[k]] + v[pos[k + 1]]) / 2;
    }
    if (v[j] <= mid) pattern |= 1u << (14 - (j - 1));
  }
  return pattern;
}

int32_t readPdf417Codeword(TPDF417_Decoder& d, Pdf417CodewordRead& read) {
  const Pdf417ImageStore& s = d.work->image;
  const Pdf417Settings& o = d.settings;
  const int32_t n = read.cluster < 0 ? 1 : trialCount(o.codewordTrials);
  const float dl = read.end.line - read.start.line, dp = read.end.pos - read.start.pos;
  const float length = std::hypot(dl, dp);
  if (!(length > 0) || !std::isfinite(length)) return -1;
  const Pdf417Point along{dl / length, dp / length};
  const Pdf417Point across{along.pos, -along.line};
  const float module = length / 17.0f;
  const float acrossStep = read.step * read.rowHeight, alongStep = read.step * module;
  const float margin = 3 * acrossStep + alongStep + 0.5f * read.rowHeight + module + 1;
  if (!insideValidRange(s, read.start, margin) || !insideValidRange(s, read.end, margin)) return -1;

  Accepted accepted[kMaxAccepted];
  int32_t kinds = 0, total = 0;
  int32_t samples[17];
  for (int32_t i = 0; i < n && total < kMaxAccepted; ++i) {
    const Trial& t = kTrials[i];
    const float a = t.across * acrossStep;
    const Pdf417Point start{
        read.start.line + a * across.line + t.startAlong * alongStep * along.line,
        read.start.pos + a * across.pos + t.startAlong * alongStep * along.pos};
    const Pdf417Point end{read.end.line + a * across.line + t.endAlong * alongStep * along.line,
                          read.end.pos + a * across.pos + t.endAlong * alongStep * along.pos};
    sampleModules(s, start, end, read.rowHeight, samples);
    int32_t edgeContrast = -1;
    int32_t* contrast = o.option2 ? &edgeContrast : nullptr;
    const int32_t index = int32_t(pdf417ModulePattern(samples, contrast));
    const uint16_t entry = PDF417_CodewordTable[size_t(index)];
    if (entry == kPDF417NoCodeword) continue;
    if (read.cluster >= 0 && (entry >> 13) != read.cluster) continue;
    ++total;
    const auto [lowest, highest] = std::minmax_element(samples, samples + 17);
    if (o.tryAllOffsets == 0) {
      if (o.option2) notePdf417Trial(d, *lowest, *highest, edgeContrast);
      read.start = start;
      read.end = end;
      return index;
    }
    int32_t k = 0;
    while (k < kinds && accepted[k].index != index) ++k;
    if (k == kinds) accepted[kinds++] = {index, 0, start, end, *lowest, *highest, edgeContrast};
    ++accepted[k].votes;
    // Decided once the leader has more votes than any other pattern, or one not seen yet,
    // could reach with every trial left.
    const int32_t lead = leader(accepted, kinds);
    int32_t other = 0;
    for (int32_t j = 0; j < kinds; ++j)
      if (j != lead) other = std::max(other, accepted[j].votes);
    if (accepted[lead].votes > other + (n - 1 - i)) break;
  }
  if (kinds == 0) return -1;
  const Accepted& a = accepted[leader(accepted, kinds)];
  if (o.option2) notePdf417Trial(d, a.lowest, a.highest, a.edgeContrast);
  read.start = a.start;
  read.end = a.end;
  return a.index;
}

}  // namespace velk::codes
