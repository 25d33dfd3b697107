// What the DataBar region driver shares with the character decoders and the composite stages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velk::codes {

struct TL_Decoder;
struct TL_Region;
struct TL_Edge;

// Pair sums of count elements e (taken in reading order) as whole modules 2..9 of a character of
// modules modules into pairs (count - 2 of them: elements 1+2 .. (count-2)+(count-1)), the
// sums kept in the measures under slot; w receives the character width. False when a pair
// falls outside the range or the width is not positive.
bool RSS_PairModules(TL_Decoder* decoder, const float* e, int32_t count, int32_t modules,
                     int32_t slot, int32_t* pairs, float* w);
// Writes "01", the thirteen digits 12..0 of value and the check digit as the text; keeps flag
// as the linkage flag.
void RSS_WriteGtinText(TL_Decoder* decoder, const int32_t* value, int32_t flag);

// True when the checksum of the four characters' module widths (character order 1..4, eight
// each) gives the two finder values.
bool RSS_OmniChecksumFits(const int32_t widths[4][8], int32_t leftFinder, int32_t rightFinder);
// The modulo-89 checksum of the left and right Limited characters (14 module widths each).
int32_t RSS_LimitedChecksum(const int32_t* left, const int32_t* right);

// A profile sample's grey bin, v / scale clamped to 0..255, without a division per sample: for
// v >= 0, (v + 0.5) / scale lies at least 0.5 / scale from the next whole number, far beyond the
// rounding of the product, so its truncation is v / scale exactly.
struct GreyBins {
  explicit GreyBins(int32_t scale) : scale(scale), inverse(1.0 / scale) {}
  int32_t operator()(int32_t v) const {
    const int32_t bin =
        v >= 0 ? static_cast<int32_t>((static_cast<double>(v) + 0.5) * inverse) : v / scale;
    return std::clamp(bin, 0, 255);
  }
  int32_t scale;
  double inverse;
};

// The region with its direction turned by degrees (row towards column for a positive turn), the
// larger component kept at 256 so a small turn does not round away; a zero turn or a zero
// direction leaves the region as it is.
TL_Region turnedRegion(const TL_Region& region, double degrees);

// What a region sweep measured on each of its lines, by scan index. The passes of a sweep scan
// most of its lines again (the second pass starts on the first one's first line, the third
// runs back over both), on the same image with the same visited cells and the same round, so
// a line's profile has the same contrast and gives the same edge table as before: those are
// taken from here instead of measured again. Whatever reads the votes, the scan extent and
// the widths still runs on every scan.
class SweepLines {
 public:
  // The grey measures of a line's profile (the contrast, its fallback, whether its middle
  // quartiles shared one bin, its grey range).
  struct Measures {
    int32_t contrast, fallback, range;
    bool flat;
  };

  explicit SweepLines(int32_t limit)
      : slots_(2 * static_cast<size_t>(limit) + 1, -1), limit_(limit) {}
  // Empty for a new sweep of scans up to limit from the first; the arenas keep their capacity.
  void reset(int32_t limit);

  // The measures of scan k when it was measured on the current scan line and profile before;
  // null otherwise.
  const Measures* find(const TL_Decoder& d, int32_t k);
  // Keeps scan k's measures for the current scan line and profile.
  void keep(const TL_Decoder& d, int32_t k, const Measures& m);
  // L_ProfileToWidths(decoder, strongThreshold, n) for scan k, whose measures were kept: the
  // edge table it gave scan k at that threshold before, or what it gives now, kept.
  bool profileToWidths(TL_Decoder& d, int32_t k, int32_t strongThreshold, int32_t n);

 private:
  // One edge table as L_ProfileToWidths left it: its result and counts, and where its edges,
  // selected and reserve entries and profile extrema stand in the arenas.
  struct Table {
    int32_t strong;
    bool ok;
    uint8_t polarity;
    int32_t edgeSpan, edgeCount, selectedCount, reserveCount, extremaCount;
    size_t edgeAt, intAt;
  };
  struct Line {
    int32_t col1, row1, col2, row2, length;
    Measures measures;
    Table tables[2];
    int32_t tableCount;
  };
  Line* line(const TL_Decoder& d, int32_t k);

  std::vector<int32_t> slots_;  // index into lines_ by k + limit, -1 for none
  int32_t limit_;
  std::vector<Line> lines_;
  std::vector<TL_Edge> edges_;
  std::vector<int32_t> ints_;
};

}  // namespace velk::codes
