// The codeword grid of a PDF417 candidate: orientation, the symbol's top and bottom edges and
// its column lines refined on the image, the codewords of every row and column, and the
// hand-over to error correction and the codeword layer.
#include <algorithm>
#include <cmath>
#include <limits>

#include "codes/common/square_map.h"
#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

Pdf417Point sub(Pdf417Point a, Pdf417Point b) { return {a.line - b.line, a.pos - b.pos}; }
Pdf417Point add(Pdf417Point a, Pdf417Point b) { return {a.line + b.line, a.pos + b.pos}; }
Pdf417Point scaled(Pdf417Point v, float k) { return {v.line * k, v.pos * k}; }
Pdf417Point lerp(Pdf417Point a, Pdf417Point b, float t) { return add(a, scaled(sub(b, a), t)); }
float norm(Pdf417Point v) { return std::hypot(v.line, v.pos); }
float dot(Pdf417Point a, Pdf417Point b) { return a.line * b.line + a.pos * b.pos; }

struct Line {
  Pdf417Point a, b;
};

// Unit normal of a line, on the side that `towards` points to.
Pdf417Point normalTowards(const Line& l, Pdf417Point towards) {
  const Pdf417Point v = sub(l.b, l.a);
  const float len = norm(v);
  Pdf417Point n = len > 0 ? Pdf417Point{v.pos / len, -v.line / len} : Pdf417Point{0, 0};
  if (dot(n, towards) < 0) n = scaled(n, -1);
  return n;
}

struct Refinement {
  float fractions[3];
  int32_t counts[3];
};

// Mean grey beside the line at `offset` along n minus the mean on the other side; with
// throughMargin a segment reaching up to a pixel past the image reads the white margin there.
// The symbol's top and bottom edges take it: were such a segment all white, the edge of a
// symbol printed up to the image's border would tilt towards the darkest pixels inside, its
// light side scoring the same wherever it lies.
// A score that cannot exceed `beat` may come out lower than it is (never above beat): the dark
// side's mean is summed only until it shows that.
float edgeScore(const Pdf417ImageStore& s, const Line& l, Pdf417Point n, float offset,
                bool throughMargin, float beat = -std::numeric_limits<float>::infinity()) {
  const Pdf417Point o = scaled(n, offset);
  if (norm(sub(l.b, l.a)) < 3.0f) return 0;
  constexpr Pdf417Frame identity{0, 0};
  const float light = pdf417SegmentMean(s, identity, add(l.a, o), add(l.b, o), throughMargin);
  // light - dark <= beat once dark >= light - beat; the 0.01 covers the roundings (the means
  // lie within 0 .. 255, where a float's step is below 0.0001).
  return light - pdf417SegmentMean(s, identity, sub(l.a, o), sub(l.b, o), throughMargin,
                                   light - beat + 0.01f);
}

// Shifts and tilts the line across itself, coarse steps first, towards the best contrast
// between the light side n and the dark side. With a score `fit` (what the neighbouring line
// reached, less a tolerance), the coarse levels stop at the first line that reaches it and do
// not start when the line already does; the finest level always runs. `score` takes the
// line's score.
Line refineLine(const Pdf417ImageStore& s, Line l, Pdf417Point n, float module, const Refinement& r,
                bool throughMargin = false, float fit = std::numeric_limits<float>::infinity(),
                float* score = nullptr) {
  float best = edgeScore(s, l, n, 0.4f * module, throughMargin);
  for (int32_t level = 0; level < 3; ++level) {
    const bool bounded = level < 2;
    if (bounded && best >= fit) continue;
    const float step = r.fractions[level] * module;
    const Line centre = l;
    const int32_t values = 2 * r.counts[level] + 1;
    bool found = false;
    for (int32_t i = 0; i < values && !found; ++i) {
      const int32_t k1 = (i + 1) / 2 * (i % 2 == 1 ? 1 : -1);
      for (int32_t j = 0; j < values; ++j) {
        const int32_t k2 = (j + 1) / 2 * (j % 2 == 1 ? 1 : -1);
        if (k1 == 0 && k2 == 0) continue;
        const Line trial{add(centre.a, scaled(n, float(k1 - k2) * step)),
                         add(centre.b, scaled(n, float(k1 + k2) * step))};
        const float at = edgeScore(s, trial, n, 0.4f * module, throughMargin, best + 1);
        if (at > best + 1) best = at, l = trial;
        if (bounded && best >= fit) {
          found = true;
          break;
        }
      }
    }
  }
  if (score) *score = best;
  return l;
}

Refinement columnRefinement(int32_t edgeRefineLevel) {
  Refinement r{{0.3f, 0.15f, 0.08f}, {6, 4, 4}};
  const int32_t counts[4][3] = {{3, 1, 1}, {3, 2, 2}, {4, 2, 2}, {4, 3, 2}};
  if (edgeRefineLevel >= 0 && edgeRefineLevel <= 3)
    for (int32_t k = 0; k < 3; ++k) r.counts[k] = counts[edgeRefineLevel][k];
  return r;
}

constexpr int32_t kClusters[3] = {0, 3, 6};
// The share of the line before's contrast that a column line must reach to stop its coarse
// search.
constexpr float kColumnFit = 0.9f;

struct Attempt {
  TPDF417_Decoder& d;
  const Pdf417Quad& q;
  int32_t C;
  Line first;
  Refinement refinement;
  float X;
  bool swapped;
  // The symbol's outline as a projective map of the unit square: u across the C codeword
  // columns, v from the top edge to the bottom one. A symbol seen at a slant has its far
  // columns and rows narrower than its near ones.
  UnitSquareMap<double> outline;
  int32_t topDown = 0, bottomUp = 0;
  Line dataEnd{};  // right edge of the last data column, as refined on the image
  // The column lines as the first attempt refined them: the second walks the same lines from
  // the same first one and only places the rows differently.
  Line lines[kPdf417GridCols] = {};
  int32_t linesKnown = 0;
  // The contrast the line before reached: a column line that reaches most of it lies on its
  // edge.
  float lastScore = std::numeric_limits<float>::infinity();

  Pdf417Point outlineAt(double u, double v) const {
    double x, y;
    outline.map(u, v, x, y);
    return {float(y), float(x)};
  }
  // From the line before codeword column k + 1 (the left indicator's is k = 0) to the one after
  // it, along the top and the bottom edge: (Q3 - Q0)/C and (Q2 - Q1)/C on a parallelogram,
  // each column's own share where the outline narrows.
  Line columnStep(int32_t k) const {
    if (outline.singular)
      return {scaled(sub(q.q[3], q.q[0]), 1.0f / float(C)),
              scaled(sub(q.q[2], q.q[1]), 1.0f / float(C))};
    const double u0 = double(k + 1) / C, u1 = double(k + 2) / C;
    return {sub(outlineAt(u1, 0), outlineAt(u0, 0)), sub(outlineAt(u1, 1), outlineAt(u0, 1))};
  }
  // Where row r's middle lies along column k's lines, as a fraction from the top edge.
  float rowFraction(int32_t k, int32_t r, int32_t rows) const {
    const float even = (float(r) + 0.5f) / float(rows);
    if (outline.singular) return even;
    const double u = (double(k) + 1.5) / C;
    const Pdf417Point top = outlineAt(u, 0), bottom = outlineAt(u, 1);
    const Pdf417Point along = sub(bottom, top);
    const float length2 = dot(along, along);
    if (!(length2 > 0)) return even;
    const float t = dot(sub(outlineAt(u, double(even)), top), along) / length2;
    return std::isfinite(t) ? t : even;
  }

  // Rows along the column lines: spread over the outline, or from the left fit (negative: the
  // row is skipped).
  float rowPosition(int32_t k, int32_t r, int32_t index, bool fitted) const {
    const int32_t rows = d.work->state.rows;
    if (!fitted) return rowFraction(k, r, rows);
    const Pdf417RowFit& f = d.work->leftFit;
    float p = f.slope * float(index) + f.offset;
    if (swapped) p = float(rows) - p;
    if (!(p >= 0 && p <= float(rows))) return -1;
    return p / float(rows);
  }

  // Reads every column; false after a time-out.
  bool run(bool fitted) {
    Pdf417Work& w = *d.work;
    const Pdf417RunState& st = w.state;
    const int32_t rows = st.rows;
    const Pdf417Point left = sub(q.q[0], q.q[3]);
    Line line = first;
    for (int32_t c = 0; c <= st.columns; ++c) {
      if (pdf417TimeUp(d)) return false;
      Line next;
      if (c < linesKnown) {
        next = lines[c];
      } else {
        const Line step = columnStep(c);
        next = {add(line.a, step.a), add(line.b, step.b)};
        next = refineLine(w.image, next, normalTowards(next, left), X, refinement, false,
                          kColumnFit * lastScore, &lastScore);
        lines[c] = next;
        linesKnown = c + 1;
      }
      if (c == 0 && fitted) {
        line = next;
        continue;
      }
      const float rowHeight = norm(sub(line.b, line.a)) / float(rows);
      for (int32_t r = 0; r < rows; ++r) {
        const bool topFirst = topDown > bottomUp;
        const int32_t index = c == 0 ? r + 1 : topFirst ? r + 1 : rows - r;
        const float t = rowPosition(c, r, index, fitted && c > 0);
        if (t < 0) continue;
        Pdf417CodewordRead read{0, r < 2 ? 0.4f : 0.3f, rowHeight, lerp(line.a, line.b, t),
                                lerp(next.a, next.b, t)};
        if (c == 0) {
          // The left indicators tell whether the rows run from the top or from the bottom.
          Pdf417CodewordRead down = read, up = read;
          down.step = up.step = 0.2f;
          down.cluster = kClusters[r % 3];
          up.cluster = kClusters[(rows - 1 - r) % 3];
          // Both counts naming one cluster read the same codeword the same way.
          const int32_t a = readPdf417Codeword(d, down);
          const int32_t b = up.cluster == down.cluster ? a : readPdf417Codeword(d, up);
          if (a >= 0 && (PDF417_CodewordTable[size_t(a)] & 0x3FF) / 30 == r / 3) ++topDown;
          if (b >= 0 && (PDF417_CodewordTable[size_t(b)] & 0x3FF) / 30 == (rows - 1 - r) / 3)
            ++bottomUp;
          continue;
        }
        read.cluster = kClusters[(index - 1) % 3];
        const int32_t found = readPdf417Codeword(d, read);
        Pdf417Cell& cell = w.grid[index][c];
        cell.value = found < 0 ? -1 : PDF417_CodewordTable[size_t(found)] & 0x3FF;
        cell.start = read.start;
        cell.end = read.end;
      }
      line = next;
    }
    dataEnd = line;
    return true;
  }
};

// A compact symbol's stop side from where its data was read to end: the right edge of the
// last data column and one stop bar on. The side placed from the pattern width alone carries
// the width's error times the columns.
void placeCompactStop(Pdf417Candidate& cand, const Line& dataEnd, float X, bool swapped) {
  const Pdf417Point ends[2] = {dataEnd.a, dataEnd.b};  // on the top edge, on the bottom edge
  for (int32_t e = 0; e < 2; ++e) {
    const int32_t to = (e == 0) != swapped ? 3 : 2, from = to == 3 ? 0 : 1;
    const Pdf417Point v = sub(ends[e], cand.outer[from]);
    const float len = norm(v);
    if (!(len > 0)) return;
    cand.outer[to] = add(ends[e], scaled(v, 1.12f * X / len));
  }
}

}  // namespace

void clearPdf417Grid(Pdf417Work& w) {
  for (auto& row : w.grid)
    for (Pdf417Cell& cell : row) cell = {-1, {0, 0}, {0, 0}};
}

int32_t decodePdf417Grid(TPDF417_Decoder& d, Pdf417Quad quad) {
  Pdf417Work& w = *d.work;
  Pdf417RunState& st = w.state;
  Pdf417Candidate& cand = st.current;
  Pdf417Point* q = quad.q;
  const bool noStop = cand.noStop != 0;
  const int32_t C = st.columns + (noStop ? 2 : 4);

  if (noStop) {
    // Compact: the data end (columns + 2) pattern widths on, the symbol one stop bar later.
    // The width was measured along the scan lines, which a slanted symbol crosses obliquely:
    // along the rows (the nearer image axis being the scan direction) it is shorter.
    for (int32_t e = 0; e < 2; ++e) {
      const int32_t from = e == 0 ? 0 : 1, to = e == 0 ? 3 : 2;
      const Pdf417Point v = sub(q[to], q[from]);
      const float len = norm(v);
      if (!(len > 0)) return -13;
      const Pdf417Point u = scaled(v, 1.0f / len);
      const float W = cand.width * std::max(std::fabs(u.line), std::fabs(u.pos));
      q[to] = add(q[from], scaled(u, float(st.columns + 2) * W));
      cand.outer[to] = add(q[from], scaled(u, float(st.columns + 2) * W + 1.12f * W / 17.0f));
    }
  }
  // Upside down in the image: top and bottom change places for the reading.
  const bool swapped = pdf417Cross(sub(q[0], q[1]), sub(q[2], q[1])) > 0;
  if (swapped) {
    std::swap(q[0], q[1]);
    std::swap(q[3], q[2]);
  }

  const float h = norm(sub(lerp(q[0], q[3], 0.5f), lerp(q[1], q[2], 0.5f)));
  const float module = (norm(sub(q[3], q[0])) + norm(sub(q[2], q[1]))) / 2 / (17.0f * float(C));
  const float ratio = module > 0 ? h / float(st.rows) / module : 0;
  notePdf417Aspect(d, ratio);
  if (!(ratio >= 0.005f)) return -13;
  if (!(ratio >= 0.5f && ratio <= 10.0f)) return -13;

  {
    // A compact symbol's edges end at its assumed data end; a full one's run one codeword
    // column beyond its stop side's first point, over the stop pattern, so that they span C.
    const int32_t spanned = noStop ? C : st.columns + 3;
    const float m = norm(sub(q[3], q[0])) / (17.0f * float(spanned));
    const Refinement edges{{0.6f, 0.4f, 0.2f}, {4, 2, 2}};
    const float beyond = noStop ? 0.0f : 1.0f / float(spanned);
    Line top{q[0], add(q[3], scaled(sub(q[3], q[0]), beyond))};
    Line bottom{q[1], add(q[2], scaled(sub(q[2], q[1]), beyond))};
    top = refineLine(w.image, top, normalTowards(top, sub(q[0], q[1])), m, edges, true);
    bottom = refineLine(w.image, bottom, normalTowards(bottom, sub(q[1], q[0])), m, edges, true);
    q[0] = top.a, q[3] = top.b, q[1] = bottom.a, q[2] = bottom.b;
  }
  notePdf417QualityQuad(d, quad);
  if (pdf417TimeUp(d)) return -1;

  const float X = norm(sub(lerp(q[2], q[3], 0.5f), lerp(q[0], q[1], 0.5f))) / (17.0f * float(C));
  const Refinement columns = columnRefinement(d.settings.edgeRefineLevel);
  // The outline bends the grid only where the found sides (fitted over their hits) show the
  // symbol receding: not parallel, or one a tenth longer than the other. The refined corners of
  // an upright symbol can stray by a few pixels, and as a perspective they would bend every
  // column; a compact symbol's stop side is assumed, not found.
  UnitSquareMap<double> outline;
  if (!noStop) {
    const Pdf417Point start = sub(cand.inner[1], cand.inner[0]);
    const Pdf417Point stop = sub(cand.inner[2], cand.inner[3]);
    const float a = norm(start), b = norm(stop);
    const bool converging = a > 0 && b > 0 && std::fabs(pdf417Cross(start, stop)) > 0.026f * a * b;
    if (converging || std::max(a, b) > 1.1f * std::min(a, b))
      outline = UnitSquareMap<double>::fromCorners({q[0].pos, q[0].line}, {q[3].pos, q[3].line},
                                                   {q[1].pos, q[1].line}, {q[2].pos, q[2].line});
  }
  Attempt attempt{d, quad, C, {}, columns, X, swapped, outline};
  // The start pattern's right edge: Q0 + (Q3 - Q0)/C and Q1 + (Q2 - Q1)/C on a parallelogram.
  const Line start = attempt.columnStep(-1);
  Line& first = attempt.first;
  first = {add(q[0], start.a), add(q[1], start.b)};
  first = refineLine(w.image, first, normalTowards(first, sub(q[0], q[3])), X, columns, false,
                     std::numeric_limits<float>::infinity(), &attempt.lastScore);
  int32_t code = -12;
  for (int32_t k = 0; k < 2; ++k) {
    const bool fitted = k == 1;
    if (fitted && !w.leftFit.valid) break;
    clearPdf417Grid(w);
    if (!attempt.run(fitted)) return -1;
    if (!fitted) {
      st.mirrored =
          swapped ? attempt.topDown > attempt.bottomUp : attempt.bottomUp > attempt.topDown;
    }
    code = correctPdf417Grid(d);
    if (pdf417TimeUp(d)) return -1;
    if (code >= 0) {
      code = decodePdf417Text(d);
      if (code == 0) {
        if (noStop) placeCompactStop(cand, attempt.dataEnd, X, swapped);
        return 0;
      }
    }
  }
  clearPdf417Grid(w);
  return code;
}

}  // namespace velk::codes
