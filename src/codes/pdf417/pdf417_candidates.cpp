// PDF417 candidates: pairing start sides with stop sides, building and widening candidate
// quadrilaterals, their geometry check, the repeat test and the conversion to the image.
#include <algorithm>
#include <cmath>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

Pdf417Point sub(Pdf417Point a, Pdf417Point b) { return {a.line - b.line, a.pos - b.pos}; }
Pdf417Point plus(Pdf417Point a, Pdf417Point v, float k) {
  return {a.line + k * v.line, a.pos + k * v.pos};
}
float length(Pdf417Point v) { return std::hypot(v.line, v.pos); }

// Cross products change sign in a mirrored frame; the side tests hold in the frame's sense.
float handedness(int32_t swap, int32_t flip) { return (swap != 0) == (flip != 0) ? 1.0f : -1.0f; }

struct Ends {
  Pdf417Point first, last;
};

Ends toImage(const Pdf417FrameCluster& c, int32_t rows, int32_t cols) {
  const Pdf417Frame f{c.swap, c.flip};
  return {frameToImage(f, c.cluster.first, rows, cols),
          frameToImage(f, c.cluster.last, rows, cols)};
}

// Start side a and stop side b (image points) face each other as one symbol's sides do.
bool facing(const Ends& a, const Ends& b, float sense) {
  return sense * pdf417Cross(sub(a.first, b.last), sub(a.first, b.first)) > 0 &&
         sense * pdf417Cross(sub(a.last, b.first), sub(a.last, b.last)) < 0 &&
         sense * pdf417Cross(sub(b.first, a.last), sub(b.first, a.first)) < 0 &&
         sense * pdf417Cross(sub(b.last, a.last), sub(b.last, a.first)) < 0;
}

void pairSides(std::vector<Pdf417FrameCluster>& from, const std::vector<Pdf417FrameCluster>& to,
               bool fromStarts, int32_t rows, int32_t cols) {
  for (Pdf417FrameCluster& x : from) {
    const Ends ex = toImage(x, rows, cols);
    const float sense = handedness(x.swap, x.flip);
    float best = 1000000.0f;
    bool bestOther = true;
    x.pair = -1;
    for (size_t k = 0; k < to.size(); ++k) {
      const Ends ey = toImage(to[k], rows, cols);
      const Ends& a = fromStarts ? ex : ey;
      const Ends& b = fromStarts ? ey : ex;
      if (!facing(a, b, sense)) continue;
      // One symbol's two patterns read in the same direction, so they come from one frame; a
      // side seen again in another frame (a slanted symbol) is a partner only without one.
      const bool other = to[k].swap != x.swap || to[k].flip != x.flip;
      const float score = length(sub(a.first, b.first)) + length(sub(a.last, b.last));
      if (other > bestOther || (other == bestOther && score >= best)) continue;
      best = score, bestOther = other, x.pair = int32_t(k);
    }
  }
}

// A cluster's ends in another frame.
Ends inFrame(const Pdf417FrameCluster& c, Pdf417Frame f, int32_t rows, int32_t cols) {
  const Ends e = toImage(c, rows, cols);
  return {imageToFrame(f, e.first, rows, cols), imageToFrame(f, e.last, rows, cols)};
}

// The pattern width corrected for the side's slant across the scan lines.
float slantWidth(const Pdf417Cluster& c) {
  const float len = length(sub(c.last, c.first));
  return len > 0 ? c.meanWidth() * std::fabs(c.last.line - c.first.line) / len : c.meanWidth();
}

Pdf417Candidate quad(const Ends& start, const Ends& stop, float w, Pdf417Frame f, bool noStop) {
  Pdf417Candidate c{};
  c.inner[0] = start.first;
  c.inner[1] = start.last;
  c.inner[2] = stop.last;
  c.inner[3] = stop.first;
  c.width = w;
  c.swap = f.swap;
  c.flip = f.flip;
  c.noStop = noStop ? 1 : 0;
  return c;
}

// The stop side of a compact symbol: the start side moved three pattern widths on.
Ends assumedStop(const Pdf417Cluster& a) {
  const Pdf417Point d = sub(a.last, a.first);
  const float len = length(d);
  Pdf417Point n{0, 1};
  if (len > 0) n = {-d.pos / len, d.line / len};
  if (n.pos < 0) n = {-n.line, -n.pos};
  const float shift = 3.0f * a.meanWidth();
  return {plus(a.first, n, shift), plus(a.last, n, shift)};
}

struct Builder {
  TPDF417_Decoder& d;
  Pdf417Work& w;
  int32_t rows, cols;

  bool repeats(const Pdf417Candidate& c) const {
    for (int32_t k = 0; k < d.runCount; ++k)
      if (pdf417Repeats(c, d.runResults[k], rows, cols)) return true;
    return false;
  }
  // A candidate with the sides (and, without a stop side, the width) of one already listed:
  // its reading depends on nothing else, so it would read, or fail, the same way again.
  bool listed(const Pdf417Candidate& c) const {
    const Pdf417Frame f{c.swap, c.flip};
    for (const Pdf417Candidate& o : w.candidates) {
      if (o.noStop != c.noStop || (c.noStop && o.width != c.width)) continue;
      const Pdf417Frame g{o.swap, o.flip};
      bool same = true;
      for (int32_t k = 0; k < 4 && same; ++k)
        same = length(sub(frameToImage(f, c.inner[k], rows, cols),
                          frameToImage(g, o.inner[k], rows, cols))) < 0.01f;
      if (same) return true;
    }
    return false;
  }
  // Widened, checked and appended: 0, or the reason it was not (-1, -13).
  int32_t offer(Pdf417Candidate c) {
    widenPdf417Candidate(c);
    if (repeats(c)) return -1;
    const int32_t code = checkPdf417Geometry(c);
    if (code != 0) return code;
    if (w.candidates.size() < w.candidateCapacity && !listed(c)) w.candidates.push_back(c);
    return 0;
  }
  Pdf417Candidate fromStart(const Pdf417FrameCluster& a, const Pdf417FrameCluster& b,
                            float width) const {
    const Pdf417Frame f{a.swap, a.flip};
    return quad({a.cluster.first, a.cluster.last}, inFrame(b, f, rows, cols), width, f, false);
  }
  Pdf417Candidate fromStop(const Pdf417FrameCluster& b, const Pdf417FrameCluster& a,
                           float width) const {
    const Pdf417Frame f{b.swap, b.flip};
    return quad(inFrame(a, f, rows, cols), {b.cluster.first, b.cluster.last}, width, f, false);
  }
  Pdf417Candidate compact(const Pdf417FrameCluster& a) const {
    return quad({a.cluster.first, a.cluster.last}, assumedStop(a.cluster), a.cluster.meanWidth(),
                {a.swap, a.flip}, true);
  }
  bool mutual(int32_t startIndex) const {
    const int32_t p = w.startFrame[startIndex].pair;
    return p >= 0 && w.stopFrame[p].pair == startIndex;
  }
  float meanOfBoth(const Pdf417FrameCluster& a, const Pdf417FrameCluster& b) const {
    return (a.cluster.meanWidth() + b.cluster.meanWidth()) / 2;
  }
};

}  // namespace

float pdf417Cross(Pdf417Point u, Pdf417Point v) { return u.line * v.pos - u.pos * v.line; }

void widenPdf417Candidate(Pdf417Candidate& c) {
  const float module = c.width / 17.0f;
  for (int32_t edge = 0; edge < 2; ++edge) {
    Pdf417Point& a = c.outer[edge == 0 ? 0 : 1];
    Pdf417Point& b = c.outer[edge == 0 ? 3 : 2];
    a = c.inner[edge == 0 ? 0 : 1];
    b = c.inner[edge == 0 ? 3 : 2];
    const Pdf417Point v = sub(b, a);
    const float len = length(v);
    if (len <= 1.0f) continue;
    const Pdf417Point u{v.line / len, v.pos / len};
    a = plus(a, u, -0.12f * module);
    b = plus(b, u, 18.12f * module);
  }
  c.outerWidth = c.width;
  c.outerSwap = c.swap;
  c.outerFlip = c.flip;
}

int32_t checkPdf417Geometry(const Pdf417Candidate& c) {
  const Pdf417Point* q = c.outer;
  const float w = c.outerWidth;
  if (!(w >= 15.0f)) return -1;
  if (pdf417Cross(sub(q[2], q[1]), sub(q[0], q[1])) < 0 ||
      pdf417Cross(sub(q[3], q[0]), sub(q[0], q[1])) < 0 ||
      pdf417Cross(sub(q[2], q[1]), sub(q[3], q[2])) < 0 ||
      pdf417Cross(sub(q[3], q[2]), sub(q[3], q[0])) > 0)
    return -1;
  const float startSide = length(sub(q[1], q[0])), stopSide = length(sub(q[3], q[2]));
  const float top = length(sub(q[3], q[0])), bottom = length(sub(q[2], q[1]));
  // The sides' ratio as found: the outer stop side lies a mean pattern width beyond the found
  // one, which on a symbol seen at a slant (its far pattern narrower than the mean) runs on
  // along the converging edges and shortens that side further than the symbol's own.
  const float foundStart = length(sub(c.inner[1], c.inner[0]));
  const float foundStop = length(sub(c.inner[3], c.inner[2]));
  if (startSide < 2 * w / 17 || stopSide < 2 * w / 17 || top < 3 * w || bottom < 3 * w ||
      std::max(foundStart, foundStop) > 1.7f * std::min(foundStart, foundStop))
    return -13;
  return 0;
}

bool pdf417Repeats(const Pdf417Candidate& c, const Pdf417Result& stored, int32_t rows,
                   int32_t cols) {
  const Pdf417Frame f{c.outerSwap, c.outerFlip};
  Pdf417Point centre{0, 0};
  for (const Pdf417Point& p : c.outer) {
    const Pdf417Point q = frameToImage(f, p, rows, cols);
    centre = {centre.line + q.line / 4, centre.pos + q.pos / 4};
  }
  int32_t angles[4];
  for (int32_t k = 0; k < 4; ++k) {
    const Pdf417Point corner{stored.corners[2 * k], stored.corners[2 * k + 1]};
    const Pdf417Point v = sub(corner, centre);
    if (length(v) <= 5.0f) return true;
    angles[k] = int32_t(std::lround(std::atan2(v.line, v.pos) * 180.0 / M_PI));
  }
  int32_t sum = 0;
  for (int32_t k = 0; k < 4; ++k) {
    int32_t diff = angles[(k + 1) % 4] - angles[k];
    while (diff > 180) diff -= 360;
    while (diff < -179) diff += 360;
    sum += diff;
  }
  return sum < -5 || sum > 5;
}

namespace {

// Point p lies inside the stored quadrilateral or within margin of an edge of it.
bool nearStored(Pdf417Point p, const Pdf417Result& stored, float margin) {
  Pdf417Point q[4];
  for (int32_t k = 0; k < 4; ++k) q[k] = {stored.corners[2 * k], stored.corners[2 * k + 1]};
  bool inside = true;
  float sense = 0;
  for (int32_t k = 0; k < 4; ++k) {
    const Pdf417Point a = q[k], edge = sub(q[(k + 1) % 4], a), to = sub(p, a);
    const float len = length(edge);
    if (!(len > 0)) return false;
    const float t = std::clamp((to.line * edge.line + to.pos * edge.pos) / (len * len), 0.0f, 1.0f);
    if (length(sub(p, plus(a, edge, t))) <= margin) return true;
    const float side = pdf417Cross(edge, to);
    if (sense == 0) sense = side;
    if (side * sense <= 0) inside = false;
  }
  return inside;
}

// Two modules of the stored symbol and a pixel: another symbol keeps a quiet zone from it.
float marginOf(const Pdf417Result& stored) {
  const Pdf417Point top{stored.corners[6] - stored.corners[0], stored.corners[7] - stored.corners[1]};
  const int32_t columns = std::max(stored.info.columns, 1);
  return 2.0f * length(top) / float(17 * (columns + 4) + 1) + 1.0f;
}

}  // namespace

bool pdf417PassAllRead(const TPDF417_Decoder& d) {
  if (d.runCount < 1) return false;
  const Pdf417Work& w = *d.work;
  const int32_t rows = w.image.rows, cols = w.image.cols;
  auto onOne = [&](Pdf417Point a, Pdf417Point b) {
    for (int32_t k = 0; k < d.runCount; ++k) {
      const float margin = marginOf(d.runResults[k]);
      if (nearStored(a, d.runResults[k], margin) && nearStored(b, d.runResults[k], margin))
        return true;
    }
    return false;
  };
  for (const auto* list : {&w.startFrame, &w.stopFrame})
    for (const Pdf417FrameCluster& c : *list) {
      const Ends e = toImage(c, rows, cols);
      if (!onOne(e.first, e.last)) return false;
    }
  for (const Pdf417LineSpan& s : w.spans) {
    const Pdf417Frame f{s.swap, 0};
    const Pdf417Point a = frameToImage(f, {float(s.line), float(s.first)}, rows, cols);
    const Pdf417Point b = frameToImage(f, {float(s.line), float(s.last)}, rows, cols);
    if (!onOne(a, b)) return false;
  }
  return true;
}

int32_t buildPdf417Candidates(TPDF417_Decoder& d) {
  Pdf417Work& w = *d.work;
  Builder b{d, w, w.image.rows, w.image.cols};
  pairSides(w.startFrame, w.stopFrame, true, b.rows, b.cols);
  pairSides(w.stopFrame, w.startFrame, false, b.rows, b.cols);
  w.candidates.clear();
  const bool allowNoStop = d.settings.allowNoStop != 0;

  if (d.settings.maxSymbols < 2) {
    if (w.startFrame.empty()) return -1;
    const Pdf417FrameCluster& a = w.startFrame[0];
    int32_t code;
    if (b.mutual(0)) {
      const Pdf417FrameCluster& s = w.stopFrame[a.pair];
      code = b.offer(b.fromStart(a, s, (slantWidth(a.cluster) + slantWidth(s.cluster)) / 2));
    } else if (allowNoStop) {
      code = b.offer(b.compact(a));
    } else {
      return -1;
    }
    if (code != 0) return code;
  } else {
    const int32_t starts = int32_t(w.startFrame.size()), stops = int32_t(w.stopFrame.size());
    for (int32_t k = 0; k < starts; ++k)
      if (b.mutual(k)) {
        const Pdf417FrameCluster &a = w.startFrame[k], &s = w.stopFrame[a.pair];
        b.offer(b.fromStart(a, s, (slantWidth(a.cluster) + slantWidth(s.cluster)) / 2));
      }
    for (int32_t k = 0; k < starts; ++k)
      if (w.startFrame[k].pair >= 0) {
        const Pdf417FrameCluster &a = w.startFrame[k], &s = w.stopFrame[a.pair];
        b.offer(b.fromStart(a, s, b.meanOfBoth(a, s)));
      }
    for (int32_t k = 0; k < stops; ++k)
      if (w.stopFrame[k].pair >= 0) {
        const Pdf417FrameCluster &s = w.stopFrame[k], &a = w.startFrame[s.pair];
        b.offer(b.fromStop(s, a, b.meanOfBoth(a, s)));
      }
    if (allowNoStop)
      for (int32_t k = 0; k < starts; ++k)
        if (!b.mutual(k)) b.offer(b.compact(w.startFrame[k]));
  }
  if (w.candidates.empty()) return -1;
  w.state.current = w.candidates.front();
  w.state.frame = {w.state.current.swap, w.state.current.flip};
  return int32_t(w.candidates.size());
}

void convertPdf417Candidates(TPDF417_Decoder& d) {
  Pdf417Work& w = *d.work;
  const int32_t rows = w.image.rows, cols = w.image.cols;
  for (Pdf417Candidate& c : w.candidates) {
    const Pdf417Frame inner{c.swap, c.flip}, outer{c.outerSwap, c.outerFlip};
    for (int32_t k = 0; k < 4; ++k) {
      c.inner[k] = frameToImage(inner, c.inner[k], rows, cols);
      c.outer[k] = frameToImage(outer, c.outer[k], rows, cols);
    }
    c.swap = c.flip = c.outerSwap = c.outerFlip = 0;
  }
  if (!w.candidates.empty()) w.state.current = w.candidates.front();
  w.state.frame = {0, 0};
  w.state.located = true;
}

}  // namespace velk::codes
