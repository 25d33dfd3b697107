// The lines of one region sweep, measured once: a line's grey measures and the edge tables its
// profile gave, restored when a later pass scans the same line again.
#include <algorithm>
#include <cstdlib>

#include "codes/gs1/databar_internal.h"
#include "codes/linear/linear_context.h"
#include "codes/linear/linear_scan.h"

namespace velk::codes {

void SweepLines::reset(int32_t limit) {
  slots_.assign(2 * static_cast<size_t>(limit) + 1, -1);
  limit_ = limit;
  lines_.clear();
  edges_.clear();
  ints_.clear();
}

SweepLines::Line* SweepLines::line(const TL_Decoder& d, int32_t k) {
  if (std::abs(k) > limit_) return nullptr;
  const int32_t at = slots_[static_cast<size_t>(k + limit_)];
  if (at < 0) return nullptr;
  Line& l = lines_[static_cast<size_t>(at)];
  const TL_ScanLine& s = d.scanLine;
  // The same scan index lays the same line in one sweep; the test keeps that a certainty.
  if (l.col1 != s.col1 || l.row1 != s.row1 || l.col2 != s.col2 || l.row2 != s.row2 ||
      l.length != d.profileLength)
    return nullptr;
  return &l;
}

const SweepLines::Measures* SweepLines::find(const TL_Decoder& d, int32_t k) {
  const Line* l = line(d, k);
  return l ? &l->measures : nullptr;
}

void SweepLines::keep(const TL_Decoder& d, int32_t k, const Measures& m) {
  if (std::abs(k) > limit_) return;
  const TL_ScanLine& s = d.scanLine;
  slots_[static_cast<size_t>(k + limit_)] = static_cast<int32_t>(lines_.size());
  lines_.push_back(Line{s.col1, s.row1, s.col2, s.row2, d.profileLength, m, {}, 0});
}

bool SweepLines::profileToWidths(TL_Decoder& d, int32_t k, int32_t strongThreshold, int32_t n) {
  Line* l = line(d, k);
  if (!l) return L_ProfileToWidths(&d, strongThreshold, n);
  LinearWork& w = *d.work;
  for (int32_t i = 0; i < l->tableCount; ++i) {
    const Table& t = l->tables[i];
    if (t.strong != strongThreshold) continue;
    std::copy_n(edges_.begin() + static_cast<std::ptrdiff_t>(t.edgeAt), t.edgeSpan, d.edges);
    const int32_t* in = ints_.data() + t.intAt;
    std::copy_n(in, t.selectedCount, d.selectedEdges);
    in += t.selectedCount;
    std::copy_n(in, t.reserveCount, d.reserveEdges);
    in += t.reserveCount;
    std::copy_n(in, t.reserveCount, d.reserveStrengths);
    in += t.reserveCount;
    std::copy_n(in, 2 * t.extremaCount, &w.extrema[0][0]);
    // As the profile's own call leaves them: the selected list cleared past its entries over
    // the reach of the line, the polarity as the first strong edge set it (if one did).
    const int32_t reach =
        std::clamp(std::min(d.profileLength, kLinearMaxSamples) + 2, 0, kLinearMaxSelected);
    if (reach > t.selectedCount)
      std::fill(d.selectedEdges + t.selectedCount, d.selectedEdges + reach, -1);
    if (t.selectedCount > 0) d.edgePolarity = t.polarity;
    d.edgeCount = t.edgeCount;
    d.selectedCount = t.selectedCount;
    d.reserveCount = t.reserveCount;
    w.extremaCount = t.extremaCount;
    return t.ok;
  }
  const bool ok = L_ProfileToWidths(&d, strongThreshold, n);
  if (l->tableCount >= 2) return ok;
  // The entries past the table's count that a selected entry names (a weak edge taken in
  // before a later merge shortened the table) are kept with it.
  int32_t span = std::clamp(d.edgeCount, 0, kLinearMaxEdges);
  for (int32_t i = 0; i < d.selectedCount; ++i) span = std::max(span, d.selectedEdges[i] + 1);
  span = std::min(span, kLinearMaxEdges);
  Table& t = l->tables[l->tableCount++];
  t.strong = strongThreshold, t.ok = ok, t.polarity = d.edgePolarity;
  t.edgeSpan = span, t.edgeCount = d.edgeCount, t.selectedCount = d.selectedCount;
  t.reserveCount = d.reserveCount, t.extremaCount = w.extremaCount;
  t.edgeAt = edges_.size(), t.intAt = ints_.size();
  edges_.insert(edges_.end(), d.edges, d.edges + span);
  ints_.insert(ints_.end(), d.selectedEdges, d.selectedEdges + d.selectedCount);
  ints_.insert(ints_.end(), d.reserveEdges, d.reserveEdges + d.reserveCount);
  ints_.insert(ints_.end(), d.reserveStrengths, d.reserveStrengths + d.reserveCount);
  ints_.insert(ints_.end(), &w.extrema[0][0], &w.extrema[0][0] + 2 * w.extremaCount);
  return ok;
}

}  // namespace velk::codes
