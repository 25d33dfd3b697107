// Clusters of PDF417 pattern hits: linking hits of neighbouring lines into straight sides,
// ordering and trimming them, and refining their ends on the image.
#include <algorithm>
#include <cmath>
#include <limits>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

Pdf417Point plus(Pdf417Point a, Pdf417Point v, float k) {
  return {a.line + k * v.line, a.pos + k * v.pos};
}

float distance(Pdf417Point a, Pdf417Point b) { return std::hypot(b.line - a.line, b.pos - a.pos); }

}  // namespace

namespace {

// Half a module: a scan line that enters a pattern through the symbol's top or bottom edge
// (near a corner of a turned symbol) sees its first bars cut short, by up to the 1.5 modules
// the pattern test lets pass. Such a hit is narrower than its neighbours by about that much.
bool cutShort(const Pdf417Hit& h, const Pdf417Hit& neighbour) {
  return h.width < neighbour.width * (1.0f - 0.5f / 17.0f);
}

// The side through the cluster's hits: a least-squares line of position over line, taken at
// the first and last hit's lines. One hit off then tilts the side far less than when it is one
// of the two points the side runs through.
void fitSide(const std::vector<Pdf417Hit>& members, Pdf417Cluster& c) {
  double n = 0, sl = 0, sp = 0, sll = 0, slp = 0;
  for (const Pdf417Hit& h : members) {
    n += 1, sl += h.line, sp += h.pos, sll += double(h.line) * h.line,
        slp += double(h.line) * h.pos;
  }
  const double det = n * sll - sl * sl;
  if (n < 3 || std::fabs(det) < 1e-9) return;
  const double slope = (n * slp - sl * sp) / det, offset = (sp - slope * sl) / n;
  c.first.pos = float(offset + slope * c.first.line);
  c.last.pos = float(offset + slope * c.last.line);
}

}  // namespace

void linkPdf417Hits(std::vector<Pdf417Hit>& hits, float gap, std::vector<Pdf417Cluster>& out,
                    size_t capacity) {
  const size_t n = hits.size();
  if (n < 3) return;
  std::vector<Pdf417Hit> members;  // rounded, with their widths
  members.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (hits[i].width <= 0) continue;
    // Every hit before i is used already: each free hit seeds a cluster in its turn.
    Pdf417Cluster c{};
    auto seed = [&](Pdf417Hit& h) {
      c = {};
      c.first = c.last = {std::round(h.line), std::round(h.pos)};
      c.flags[0] = c.flags[1] = 1;
      c.widthSum = h.width;
      c.count = 1;
      members.assign(1, {c.first.line, c.first.pos, h.width});
      h.width = 0;
    };
    seed(hits[i]);
    for (size_t j = i + 1; j + 1 < n; ++j) {  // the last hit of the list never joins
      Pdf417Hit& h = hits[j];
      if (h.width <= 0) continue;
      const float line = std::round(h.line), pos = std::round(h.pos);
      if (line == c.first.line) continue;
      const float dLast = line - c.last.line;
      if (std::fabs(dLast) + 1 >= gap || std::fabs(pos - c.last.pos) + 1 >= gap) continue;
      const float predicted = (pos - c.first.pos) * dLast / (line - c.first.line);
      if (std::fabs(predicted - (pos - c.last.pos)) > std::fabs(dLast) + 1) continue;
      if (c.count == 1 && cutShort(members[0], h)) {
        seed(h);  // the seed was cut short by the symbol's corner: the side starts here
        continue;
      }
      c.last = {line, pos};
      c.flags[2] = c.flags[3] = 1;
      c.widthSum += h.width;
      ++c.count;
      members.push_back({line, pos, h.width});
      h.width = 0;
    }
    // The same at the side's other end.
    if (c.count > 2 && cutShort(members.back(), members[members.size() - 2])) {
      c.widthSum -= members.back().width;
      --c.count;
      members.pop_back();
      c.last = {members.back().line, members.back().pos};
    }
    if (c.count < 2) continue;
    if (out.size() >= capacity) return;
    fitSide(members, c);
    out.push_back(c);
  }
}

void sortPdf417Clusters(std::vector<Pdf417Cluster>& clusters) {
  std::stable_sort(
      clusters.begin(), clusters.end(),
      [](const Pdf417Cluster& a, const Pdf417Cluster& b) { return a.span() > b.span(); });
}

void trimPdf417Clusters(std::vector<Pdf417Cluster>& clusters) {
  for (size_t k = 0; k < clusters.size(); ++k)
    if (clusters[k].span() < 4.0f) {
      clusters.resize(k);
      break;
    }
  if (clusters.empty() || clusters[0].first.pos != clusters[0].last.pos) return;
  // A side exactly across the scan lines is often the edge of something straight: its
  // near-vertical followers up to the first real slant go with it. Only those beside it on
  // the same lines, though: the sides of other upright symbols are no copies of it.
  const Pdf417Cluster& longest = clusters[0];
  auto lineRange = [](const Pdf417Cluster& c, bool low) {
    return low ? std::min(c.first.line, c.last.line) : std::max(c.first.line, c.last.line);
  };
  auto copyOfLongest = [&](const Pdf417Cluster& c) {
    return std::max(lineRange(c, true), lineRange(longest, true)) <=
               std::min(lineRange(c, false), lineRange(longest, false)) &&
           std::fabs(c.first.pos - longest.first.pos) < longest.meanWidth();
  };
  size_t end = 1;
  while (end < clusters.size() &&
         std::fabs(clusters[end].last.pos - clusters[end].first.pos) < 1.0f)
    ++end;
  clusters.erase(std::remove_if(clusters.begin() + 1, clusters.begin() + end, copyOfLongest),
                 clusters.begin() + end);
}

namespace {

struct Refiner {
  const Pdf417ImageStore& s;
  Pdf417Frame f;
  float depth;  // of the first bar
  float limit;  // contrast limit
  float maxSteps;
  Pdf417Cluster& c;

  Pdf417Point dir() const {
    const float len = distance(c.first, c.last);
    return {(c.last.line - c.first.line) / len, (c.last.pos - c.first.pos) / len};
  }
  // Normal into the pattern: towards increasing positions.
  Pdf417Point normal() const {
    const Pdf417Point d = dir();
    Pdf417Point n{-d.pos, d.line};
    if (n.pos < 0) n = {-n.line, -n.pos};
    return n;
  }
  float mean(Pdf417Point a, Pdf417Point b,
             float enough = std::numeric_limits<float>::infinity()) const {
    return pdf417SegmentMean(s, f, a, b, false, enough);
  }

  void extend(float offset) {
    const Pdf417Point d = dir(), n = normal();
    const float outside = mean(plus(c.first, n, -offset), plus(c.last, n, -offset));
    const float inside = mean(plus(c.first, n, depth), plus(c.last, n, depth));
    auto into = [&](Pdf417Point p) { return mean(plus(p, n, 1.0f), plus(p, n, depth)); };
    for (int32_t side = 0; side < 2; ++side) {
      Pdf417Point& end = side == 0 ? c.first : c.last;
      const float sense = side == 0 ? -1.0f : 1.0f;
      const Pdf417Point from = end;
      const float atStart = into(from);
      int32_t refused = 0;
      for (int32_t k = 1; float(k) <= maxSteps; ++k) {
        const Pdf417Point p = plus(from, d, sense * float(k));
        const float m = into(p);
        if (m <= outside - 20 && m <= (inside + outside) / 2 && m <= inside + 30 &&
            m <= atStart + limit) {
          end = p;
          settled = false;
          refused = 0;
        } else if (float(++refused) > depth / 4) {
          break;
        }
      }
    }
  }

  // Moves one end across the edge to where the grey steps most from outside to inside; false
  // when it stays.
  bool recentreEnd(bool firstEnd, float offset) {
    const Pdf417Point n = normal();
    Pdf417Point& end = firstEnd ? c.first : c.last;
    const Pdf417Point other = firstEnd ? c.last : c.first;
    const float len = distance(end, other);
    if (len <= 0) return false;
    const Pdf417Point towards{(other.line - end.line) / len, (other.pos - end.pos) / len};
    const float along = std::max(2.0f, std::min(len / 2, 2 * depth));
    const float h = std::max(0.4f * depth / 6, 0.5f * offset);
    const int32_t reach = firstEnd ? 7 : 6;
    float best = -1e9f;
    Pdf417Point chosen = end;
    int32_t chosenK = 0;
    for (int32_t i = 0; i <= 2 * reach; ++i) {
      const int32_t k = (i + 1) / 2 * (i % 2 ? 1 : -1);  // 0, 1, -1, 2, -2, ...
      const Pdf417Point p = plus(end, n, 0.3f * float(k));
      const Pdf417Point q = plus(p, towards, along);
      // The inner mean is summed only until it shows that diff cannot exceed best (the 0.01
      // covers the roundings of greys within 0 .. 255).
      const float outer = mean(plus(p, n, -h), plus(q, n, -h));
      const float diff = outer - mean(plus(p, n, h), plus(q, n, h), outer - best + 0.01f);
      if (diff > best) best = diff, chosen = p, chosenK = k;
    }
    end = chosen;
    return chosenK != 0;
  }
  // A recentring that moved neither end, on ends that have not moved since, would again find
  // what it found: it is not repeated.
  bool settled = false;
  float settledOffset = 0;
  void recentre(float offset) {
    if (settled && settledOffset == offset) return;
    const bool first = recentreEnd(true, offset);
    const bool last = recentreEnd(false, offset);
    settled = !first && !last;
    settledOffset = offset;
  }
};

}  // namespace

void refinePdf417Cluster(const Pdf417ImageStore& s, Pdf417Frame f, Pdf417Pattern kind,
                         int32_t threshold, Pdf417Cluster& c) {
  const float bar = c.meanWidth() * (kind == Pdf417Pattern::Start ? 7.0f : 6.0f) / 17.0f;
  // Every side of a width the geometry check keeps (W >= 15) is refined: at 6.5 a stop side
  // of up to 1.08 pixels per module kept the few hits the scan lines gave it, short of the
  // symbol's corners.
  if (bar < 5.0f || c.span() == 0) return;
  // The width was measured along the scan lines; across a slanted side (along its normal,
  // where the refinement looks) the bar is narrower by the cosine of the slant, and a depth
  // past the bar's end would take the space behind it for part of the bar.
  const float depth = bar * c.span() / distance(c.first, c.last);
  const int32_t lines = f.swap ? s.cols : s.rows, length = f.swap ? s.rows : s.cols;
  Refiner r{s, f, depth, float(std::min(threshold, 128)), 0.5f * float(std::min(lines, length)), c};
  for (int32_t iteration = 0; iteration < 3; ++iteration) {
    const Pdf417Cluster before = c;
    r.extend(2.0f);
    r.recentre(1.0f);
    r.recentre(1.0f);
    r.extend(1.0f);
    r.recentre(1.0f);
    const float moved = std::max(std::max(std::fabs(c.first.line - before.first.line),
                                          std::fabs(c.first.pos - before.first.pos)),
                                 std::max(std::fabs(c.last.line - before.last.line),
                                          std::fabs(c.last.pos - before.last.pos)));
    if (moved <= 0.1f) break;
  }
}

}  // namespace velk::codes
