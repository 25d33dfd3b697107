// Scan lines of one PDF417 pass: profiles along the lines of each scan frame, their edges, the
// start and stop patterns on them, and the clusters each frame keeps.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

constexpr int32_t kTimeCheckLines = 32;  // scan lines between two time tests
// Grey levels a scan line may vary by and still count as plain background (noise of a few
// levels stays within it).
constexpr int32_t kPlainGrey = 12;

struct PatternTable {
  int32_t pairs[7];  // modules of elements j and j + 1
  float quiet;       // factor of the space before the pattern
};
constexpr PatternTable kStart{{9, 2, 2, 2, 2, 2, 4}, 2.0f};
constexpr PatternTable kStop{{8, 2, 4, 4, 2, 2, 3}, 1.0f};

// The profile of one scan line: pixel i of the line in the frame, through line mode m.
int32_t sampleScanLine(const Pdf417ImageStore& s, Pdf417Frame f, int32_t line, int32_t mode,
                       int32_t* out) {
  const int32_t n = f.swap ? s.rows : s.cols;
  const uint8_t* first;
  std::ptrdiff_t step;
  const uint8_t* origin = &s.buffer[size_t(kPdf417Margin) * s.stride + kPdf417Margin];
  if (!f.swap) {
    first = origin + std::ptrdiff_t(line) * s.stride + (f.flip ? n - 1 : 0);
    step = f.flip ? -1 : 1;
  } else {
    first = origin + line + (f.flip ? std::ptrdiff_t(n - 1) * s.stride : 0);
    step = f.flip ? -std::ptrdiff_t(s.stride) : std::ptrdiff_t(s.stride);
  }
  // One pixel before and after the line lies in the white margin.
  const uint8_t* p = first;
  if (mode == 2) {
    for (int32_t i = 0; i < n; ++i, p += step) out[i] = (int32_t(p[0]) + p[step]) / 2;
  } else if (mode == 4) {
    for (int32_t i = 0; i < n; ++i, p += step)
      out[i] = std::clamp((6 * int32_t(p[0]) - p[-step] - p[step]) / 4, 0, 255);
  } else {
    // Nearest pixel; the 5-point cross at a pixel centre reads that pixel.
    for (int32_t i = 0; i < n; ++i, p += step) out[i] = p[0];
  }
  return n;
}

// The edge of a dark element (dark) or a light one, searching back from `from` to `limit`:
// one past the last sample on the other side of the mid-level; without one, the steepest
// two-sample slope of that sense since the last edge.
int32_t backSearch(const int32_t* p, int32_t from, int32_t limit, int32_t lastEdge, int32_t mid,
                   bool dark) {
  for (int32_t j = from; j >= limit; --j)
    if (dark ? p[j] > mid : p[j] < mid) return j + 1;
  int32_t best = lastEdge, steepest = 0;
  for (int32_t j = std::max(lastEdge, 0) + 1; j <= from; ++j) {
    const int32_t slope = dark ? p[j - 1] - p[j] : p[j] - p[j - 1];
    if (slope > steepest) steepest = slope, best = j;
  }
  return best;
}

}  // namespace

void extractPdf417Edges(const int32_t* p, int32_t n, int32_t t, Pdf417Edges& e) {
  e.count = 0;
  e.widestDark = 0;
  e.narrowest = 0;
  if (n > 0) {
    int32_t mn = p[0], mx = p[0], mnPos = 0, mxPos = 0, lastEdge = 0;
    bool waitLight = true;
    // Whether v ends the element: the range exceeds t and v lies beyond it from the extreme
    // (tested in the loop itself, the edge's placement only where one ends).
    auto ends = [&](int32_t v) { return mx - mn > t && (waitLight ? v > mn + t : v < mx - t); };
    auto edge = [&]() {
      // The extreme the element ends at, searched back towards the other one; that other
      // extreme restarts there.
      int32_t& fromPos = waitLight ? mnPos : mxPos;
      int32_t& otherPos = waitLight ? mxPos : mnPos;
      const int32_t limit = std::max(lastEdge, otherPos < fromPos ? otherPos : lastEdge);
      lastEdge = backSearch(p, fromPos, limit, lastEdge, (mx + mn + 1) / 2, waitLight);
      e.pos[e.count] = lastEdge;
      e.contrast[e.count++] = mx - mn;
      if (waitLight)
        mx = mn;
      else
        mn = mx;
      otherPos = fromPos;
      waitLight = !waitLight;
    };
    int32_t i = 1;
    for (; i < n && e.count == 0 && e.capacity > 0; ++i) {
      const int32_t v = p[i];
      // Until the first edge the extremes still include this sample: a line that starts on a
      // bar (no quiet zone) would otherwise take its first space one sample late and lose it
      // when it is one sample wide.
      if (v < mn) mn = v, mnPos = i;
      if (v > mx) mx = v, mxPos = i;
      if (ends(v)) edge();
      if (v < mn) mn = v, mnPos = i;
      if (v > mx) mx = v, mxPos = i;
    }
    // After the first edge the range always exceeds t (the sample that ended an element lies
    // more than t beyond the extreme the other one restarts at), so only the side is tested.
    for (; i < n && e.count < e.capacity; ++i) {
      const int32_t v = p[i];
      if (waitLight ? v > mn + t : v < mx - t) edge();
      if (v < mn) mn = v, mnPos = i;
      if (v > mx) mx = v, mxPos = i;
    }
    // The white margin follows the line: a bar that runs to the image's edge ends there.
    if (e.count > 0 && e.count < e.capacity && waitLight && ends(255)) edge();
  }
  e.pos[e.count] = e.pos[e.count + 1] = n;
  e.contrast[e.count] = e.contrast[e.count + 1] = 0;
  int32_t narrowest = INT_MAX;
  for (int32_t k = 0; k < e.count; ++k) {
    const int32_t width = e.pos[k + 1] - e.pos[k];
    if (k % 2 == 0) e.widestDark = std::max(e.widestDark, width);
    if (k + 1 < e.count) narrowest = std::min(narrowest, width);
  }
  e.narrowest = narrowest == INT_MAX ? 0 : narrowest;
}

void findPdf417Patterns(const Pdf417Edges& edges, Pdf417Pattern kind, float line,
                        std::vector<Pdf417Hit>& out, size_t capacity) {
  const PatternTable& table = kind == Pdf417Pattern::Start ? kStart : kStop;
  const int32_t* e = edges.pos.data();
  for (int32_t k = 0; k < edges.count - 8; k += 2) {
    if (float(e[k + 2] - e[k]) + 0.5f <= float(table.pairs[0])) continue;
    const float w = float(e[k + 8] - e[k]);
    float sum = 0;
    bool ok = true;
    for (int32_t j = 0; j < 7 && ok; ++j) {
      const float d = float(e[k + j + 2] - e[k + j]) * 17.0f - float(table.pairs[j]) * w;
      if (std::fabs(d) > 1.5f * w) ok = false;
      if (ok && j == 0 && k >= 1 && 17.0f * float(e[k] - e[k - 1]) / (table.quiet * w) < 0.9f)
        ok = false;
      sum += d * d;
      if (sum >= 3.0f * w * w) ok = false;
    }
    if (ok && out.size() < capacity) out.push_back({line, float(e[k]), w});
  }
}

namespace {

// The clusters of one kind from its hits: linked, longest first, kept or dropped as a kind.
// A kind whose longest side spans fewer than five lines is dropped; at a line step of four,
// fewer than four (two hits, all that a short side turned across the lines may give; from a
// step of five on, two hits span five lines anyway).
void clustersOf(std::vector<Pdf417Hit>& hits, float gap, int32_t step, bool onlyLongest,
                std::vector<Pdf417Cluster>& out) {
  out.clear();
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Pdf417Hit& a, const Pdf417Hit& b) { return a.line < b.line; });
  linkPdf417Hits(hits, gap, out, kPdf417PoolSize);
  sortPdf417Clusters(out);
  if (onlyLongest && out.size() > 1) out.resize(1);
  const float shortest = step == 4 ? 4.0f : 5.0f;
  if (!out.empty() && out.front().span() < shortest) out.clear();
}

void appendFrameClusters(const std::vector<Pdf417Cluster>& clusters, Pdf417Frame f,
                         std::vector<Pdf417FrameCluster>& out) {
  for (const Pdf417Cluster& c : clusters)
    if (out.size() < kPdf417PoolSize) out.push_back({f.swap, f.flip, c, -1});
}

// One frame: hits on every scan line, then the frame's clusters. False when time ran out.
bool scanFrame(TPDF417_Decoder& d, Pdf417Frame f, int32_t t) {
  Pdf417Work& w = *d.work;
  const Pdf417ImageStore& s = w.image;
  const int32_t step = std::max(d.settings.option6, 1);
  const int32_t n = f.swap ? s.cols : s.rows;
  w.startHits.clear();
  w.stopHits.clear();
  w.state.frame = f;
  int32_t scanned = 0;
  auto scanLine = [&](int32_t line) {
    const int32_t length = sampleScanLine(s, f, line, w.state.lineMode, w.profile.data());
    if (d.settings.option2) {
      for (int32_t i = 0; i < length; ++i) {
        w.state.profileMin = std::min(w.state.profileMin, w.profile[i]);
        w.state.profileMax = std::max(w.state.profileMax, w.profile[i]);
      }
    }
    extractPdf417Edges(w.profile.data(), length, t, w.edges);
    // A flipped frame sees the same line from the other end.
    if (!f.flip && w.spans.size() < w.spans.capacity()) {
      // Where the line leaves the grey of its ends, for a symbol fainter than the threshold.
      const int32_t* p = w.profile.data();
      int32_t first = 0, last = length - 1;
      while (first < length && std::abs(p[first] - p[0]) <= kPlainGrey) ++first;
      while (last > first && std::abs(p[last] - p[length - 1]) <= kPlainGrey) --last;
      if (w.edges.count > 0) {
        first = std::min(first, w.edges.pos[0]);
        last = std::max(last, w.edges.pos[size_t(w.edges.count - 1)]);
      }
      if (first <= last) w.spans.push_back({f.swap, line, first, last});
    }
    if (w.edges.widestDark < 8) return;
    findPdf417Patterns(w.edges, Pdf417Pattern::Start, float(line), w.startHits, kPdf417PoolSize);
    findPdf417Patterns(w.edges, Pdf417Pattern::Stop, float(line), w.stopHits, kPdf417PoolSize);
  };
  // From the middle line outwards: down first, then up.
  for (int32_t line = n / 2; line < n; line += step) {
    if (++scanned % kTimeCheckLines == 0 && pdf417TimeUp(d)) return false;
    scanLine(line);
  }
  for (int32_t line = n / 2 - step; line >= 0; line -= step) {
    if (++scanned % kTimeCheckLines == 0 && pdf417TimeUp(d)) return false;
    scanLine(line);
  }
  if (pdf417TimeUp(d)) return false;

  const float gap = float(std::max(4, 2 * step));
  const bool onlyLongest = d.settings.maxSymbols == 1;
  w.startClusters.clear();
  w.stopClusters.clear();
  if (w.startHits.size() >= 3 && w.stopHits.size() >= 3) {
    clustersOf(w.startHits, gap, step, onlyLongest, w.startClusters);
    clustersOf(w.stopHits, gap, step, onlyLongest, w.stopClusters);
  } else if (d.settings.allowNoStop && w.startHits.size() >= 3) {
    // Too few stop hits for a side: a compact symbol, whose slanted rows can still show a
    // stray stop pattern or two.
    clustersOf(w.startHits, gap, step, onlyLongest, w.startClusters);
  }
  for (Pdf417Cluster& c : w.startClusters) {
    if (pdf417TimeUp(d)) return false;
    refinePdf417Cluster(s, f, Pdf417Pattern::Start, t, c);
  }
  for (size_t k = 0; k < w.stopClusters.size() && k < 3; ++k) {
    if (pdf417TimeUp(d)) return false;
    refinePdf417Cluster(s, f, Pdf417Pattern::Stop, t, w.stopClusters[k]);
  }
  sortPdf417Clusters(w.startClusters);
  sortPdf417Clusters(w.stopClusters);
  trimPdf417Clusters(w.startClusters);
  trimPdf417Clusters(w.stopClusters);
  appendFrameClusters(w.startClusters, f, w.startFrame);
  appendFrameClusters(w.stopClusters, f, w.stopFrame);
  return true;
}

}  // namespace

int32_t scanPdf417Pass(TPDF417_Decoder& d, int32_t t) {
  Pdf417Work& w = *d.work;
  w.startFrame.clear();
  w.stopFrame.clear();
  w.spans.clear();
  w.candidates.clear();
  w.state.threshold = t;
  w.state.located = false;
  int32_t first = 0, last = 3;
  if (d.settings.option3 == 0) last = 0;
  if (d.settings.option3 == 1) last = 1;
  if (d.settings.option3 == 3) first = 2;
  for (int32_t k = first; k <= last; ++k)
    if (!scanFrame(d, kPdf417Frames[k], t)) return -1;
  if (pdf417TimeUp(d)) return -1;
  return buildPdf417Candidates(d);
}

}  // namespace velk::codes
