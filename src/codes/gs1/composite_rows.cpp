// Composite component rows on one scan's widths: the pattern tests, RAPs and codewords, the
// five layouts a row may have, and the size votes of stage 1.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codes/gs1/composite_internal.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

// Reads composite component rows from the element widths of one scan, into five candidate layouts
// held in this shared set. Width-ratio tests on neighbouring parts come first, then the RAP or
// codeword at that place is decoded, so a layout grows part by part and keeps what it got when a
// later part fails. CC_ClearLayouts has to run before a scan is parsed, because the parsers write
// just the fields they read. Parsing from the left extends the layouts step by step, while parsing
// from the right fills in the row end. CC_MatchLayout then turns a layout's RAPs into the set of
// sizes it could belong to.
TCC_RowCandidates CC_Rows;

namespace {

// A quarter of a module when a RAP (10 modules) and a codeword (17) are measured together, since
// 1/108 of 27 modules is 0.25.
constexpr float kTolerance = 1.0f / 108.0f;

bool near(float ratio, float target) { return std::fabs(ratio - target) <= kTolerance; }

bool fits(const TL_Decoder* d, int32_t first, int32_t count) {
  return first >= 0 && count >= 0 && first + count <= d->widthCount;
}

// Wraps a RAP number into 1..52, also below the range: 0 becomes 52 and 53 becomes 1.
int32_t mod52(int32_t x) { return ((x - 1) % 52 + 52) % 52 + 1; }

// A RAP of the wanted family at element e: its number, or -1; its quality in *q.
int32_t rapAt(TL_Decoder* d, int32_t e, int32_t family, float* q) {
  // CC_ReadRap sets the quality before the family is compared, so *q has a meaning for the caller
  // just when a number comes back.
  int32_t f = -1;
  const int32_t n = CC_ReadRap(d, e, &f, q);
  return n > 0 && f == family ? n : -1;
}

bool codewordAt(TL_Decoder* d, int32_t e, TCC_Layout& l, int32_t slot, int32_t qualitySlot) {
  int32_t cluster = -1, value = -1;
  // The quality measures only ever lower rowQuality, so it restarts at 1 to cover this codeword
  // alone.
  d->rssState.rowQuality = 1.0f;
  if (!CC_DecodeCodeword(d, e, &cluster, &value)) return false;
  l.value[slot] = value;
  l.valueCluster[slot] = cluster;
  l.quality[qualitySlot] = d->rssState.rowQuality;
  return true;
}

// The right RAP and stop bar at element e of a layout: true when they hold.
bool rightEnd(TL_Decoder* d, TCC_Layout& l, int32_t e) {
  float q = -1.0f;
  if (!CC_CodewordThenRap(d, e - 8) || !CC_RapThenStop(d, e)) return false;
  const int32_t n = rapAt(d, e, 0, &q);
  if (n < 0) return false;
  l.right = n;
  l.quality[6] = q;
  // Counts from the layout's first element through the stop bar. For four columns e is first + 44,
  // which gives the 51 of kCCLayoutElements; a layout that fails before this point keeps 0.
  l.elements = e + 7 - l.first;
  l.last = e + 6;
  return true;
}

void startLayout(TCC_Layout& l, int32_t first) {
  l.first = first;
  l.last = first;
}

// What follows a layout's opening parts, in order: codewords (their value slot), the centre
// RAP, and the right RAP with the stop bar, each part with its quality slot.
enum class RowPart : uint8_t { Codeword, Centre, End };
// One part to read: slot indexes value and valueCluster and matters for codewords alone, quality
// indexes the layout's quality array. The end part uses neither, as rightEnd writes quality[6]
// itself.
struct Step {
  RowPart part;
  int8_t slot, quality;
};
constexpr Step kCodeword1{RowPart::Codeword, 1, 2}, kEnd{RowPart::End, 0, 6};
// After the left RAP and the first codeword (layouts 0-3); after the first codeword and the
// centre RAP (layout 4).
constexpr Step kLayoutSteps[kCCLayouts][5] = {
    {kCodeword1,
     {RowPart::Centre, 0, 3},
     {RowPart::Codeword, 2, 4},
     {RowPart::Codeword, 3, 5},
     kEnd},
    {{RowPart::Centre, 0, 2}, {RowPart::Codeword, 1, 3}, {RowPart::Codeword, 2, 4}, kEnd},
    {kCodeword1, kEnd},
    {kEnd},
    {{RowPart::Codeword, 1, 3}, {RowPart::Codeword, 2, 4}, kEnd},
};

// Reads a layout's parts from element e on, the previous part (a codeword or the centre RAP)
// starting at element previous; stops at the first that does not hold.
void walkLayout(TL_Decoder* d, TCC_Layout& l, int32_t layout, int32_t e, int32_t previous,
                RowPart previousPart) {
  // Shorter rows of the table are padded with zeroed steps that would read as codewords; the End
  // step returns before they are reached, so each row must finish with kEnd.
  for (const Step& step : kLayoutSteps[layout]) {
    if (step.part == RowPart::End) {
      rightEnd(d, l, e);
      return;
    }
    const bool centre = step.part == RowPart::Centre;
    // The test spans the previous part and the new one, so the new part's width is judged against
    // a neighbour already accepted.
    const bool pairs = centre                            ? CC_CodewordThenRap(d, previous)
                       : previousPart == RowPart::Centre ? CC_RapThenCodeword(d, previous)
                                                         : CC_CodewordThenCodeword(d, previous);
    if (!pairs) return;
    if (centre) {
      float q = -1.0f;
      const int32_t n = rapAt(d, e, 1, &q);
      if (n <= 0) return;
      l.centre = n;
      l.quality[step.quality] = q;
    } else if (!codewordAt(d, e, l, step.slot, step.quality)) {
      return;
    }
    const int32_t width = centre ? 6 : 8;
    l.last = e + width - 1;
    previous = e;
    previousPart = step.part;
    e += width;
  }
}

}  // namespace

bool CC_RapThenCodeword(const TL_Decoder* d, int32_t e) {
  if (!fits(d, e, 14)) return false;
  const float a = CC_SpanWidth(d, e, 6), b = CC_SpanWidth(d, e + 6, 8);
  const float t = a + b;
  // The minimum total keeps the divisor positive and asks for nearly one width unit for each of
  // the 27 modules.
  return t >= 25.0f && near(a / t, 10.0f / 27.0f) && near(b / t, 17.0f / 27.0f);
}

bool CC_CodewordThenRap(const TL_Decoder* d, int32_t e) {
  if (!fits(d, e, 14)) return false;
  const float b = CC_SpanWidth(d, e, 8), a = CC_SpanWidth(d, e + 8, 6);
  const float t = a + b;
  return t >= 25.0f && near(a / t, 10.0f / 27.0f) && near(b / t, 17.0f / 27.0f);
}

bool CC_CodewordThenCodeword(const TL_Decoder* d, int32_t e) {
  if (!fits(d, e, 16)) return false;
  const float b1 = CC_SpanWidth(d, e, 8), b2 = CC_SpanWidth(d, e + 8, 8);
  const float t = b1 + b2;
  return t >= 32.0f && near(b1 / t, 0.5f) && near(b2 / t, 0.5f);
}

bool CC_RapThenStop(const TL_Decoder* d, int32_t e) {
  if (!fits(d, e, 7)) return false;
  const float a = CC_SpanWidth(d, e, 6);
  // Six RAP elements make 10 modules, so a one-module stop bar is a tenth of their width.
  if (!(a > 0.0f) || !near(d->widths[e + 6] / a, 0.1f)) return false;
  return e + 7 >= d->widthCount || !near(d->widths[e + 7] / a, 0.2f);
}

float CC_SpanWidth(const TL_Decoder* d, int32_t first, int32_t count) {
  if (!fits(d, first, count)) return 0.0f;
  float sum = 0.0f;
  for (int32_t i = first; i < first + count; ++i) sum += d->widths[i];
  return sum;
}

// Scales elements pair and pair + 1 to a RAP of 10 modules and rounds. A bar and the space beside
// it are summed because evenly thickened bars leave that sum unchanged. With a span of 40 and a
// pair of 11, x is 2.75, the result 3 and the quality 0.5; a whole number gives 1, a value halfway
// between gives 0.
int32_t CC_RapPairModules(TL_Decoder* d, int32_t rapStart, int32_t pair) {
  const float span = CC_SpanWidth(d, rapStart, 6);
  if (!(span > 0.0f) || pair < 0 || pair > 4) return -1;
  const float x = (d->widths[rapStart + pair] + d->widths[rapStart + pair + 1]) * 10.0f / span;
  const float m = std::round(x);
  const float q = 2.0f * (0.5f - std::fabs(x - m));
  d->rssState.rowQuality = std::min(d->rssState.rowQuality, q);
  return static_cast<int32_t>(m);
}

bool CC_DecodeRap(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t* family,
                  int32_t* number) {
  const int32_t p[5] = {p1, p2, p3, p4, p5};
  // The side family is searched first; family and number stay untouched when nothing matches.
  for (int32_t f = 0; f < 2; ++f)
    for (int32_t n = 0; n < 52; ++n) {
      const uint8_t* e = CC_RapPatterns[f][n];
      bool same = true;
      for (int32_t k = 0; k < 5 && same; ++k) same = e[k] + e[k + 1] == p[k];
      if (same) {
        *family = f;
        *number = n + 1;
        return true;
      }
    }
  return false;
}

int32_t CC_ReadRap(TL_Decoder* d, int32_t start, int32_t* family, float* quality) {
  if (!fits(d, start, 6)) return -1;
  d->rssState.rowQuality = 1.0f;
  int32_t p[5];
  for (int32_t k = 0; k < 5; ++k) p[k] = CC_RapPairModules(d, start, k);
  int32_t number = -1;
  if (!CC_DecodeRap(p[0], p[1], p[2], p[3], p[4], family, &number)) return -1;
  if (quality != nullptr) *quality = d->rssState.rowQuality;
  return number;
}

bool CC_DecodeCodeword(TL_Decoder* d, int32_t start, int32_t* cluster, int32_t* value) {
  if (!fits(d, start, 8)) return false;
  const float sum = CC_SpanWidth(d, start, 8);
  if (!(sum > 0.0f)) return false;
  // A codeword is 17 modules wide, so the eight widths are scaled to that sum.
  const float scale = 17.0f / sum;
  uint32_t pattern = 0;
  int32_t total = 0;
  float quality = 1.0f;
  for (int32_t i = 0; i < 8; ++i) {
    float x = d->widths[start + i] * scale;
    // Rounds by repeated subtraction, leaving the rounding error in x: 2.3 ends as 2 modules with
    // 0.3 left, a quality of 0.4. A width of half a module or less counts none and rejects the
    // codeword.
    int32_t modules = 0;
    while (x > 0.5f && modules <= 17) x -= 1.0f, ++modules;
    if (modules < 1) return false;
    total += modules;
    // Stopping here keeps the pattern within 17 bits.
    if (total > 17) return false;
    quality = std::min(quality, 2.0f * (0.5f - std::fabs(x)));
    for (int32_t k = 0; k < modules; ++k) pattern = pattern << 1 | ((i % 2) == 0 ? 1u : 0u);
  }
  if (total != 17) return false;
  // The first element is a bar and the last a space, so the top bit is 1 and the lowest 0. Both
  // are dropped and the 15 bits between them index the table; an entry holds the cluster above bit
  // 12 and the value below.
  const uint16_t entry = PDF417_CodewordTable[(pattern >> 1) & 0x7FFF];
  if (entry == kPDF417NoCodeword) return false;
  d->rssState.rowQuality = std::min(d->rssState.rowQuality, quality);
  *cluster = entry >> 13;
  *value = entry & 0x1FFF;
  return true;
}

// Leaves previous and havePrevious alone, since they must outlive the scan.
void CC_ClearLayouts(TCC_RowCandidates& rows) {
  for (TCC_Layout& l : rows.layout) {
    l.elements = 0;
    l.left = l.centre = l.right = -1;
    l.cluster = -1;
    for (int32_t k = 0; k < 4; ++k) l.value[k] = l.valueCluster[k] = -1;
    for (float& q : l.quality) q = -1.0f;
    l.first = l.last = -1;
    l.offsetIndex = -1;
    l.matches = 0;
    std::fill(l.flags, l.flags + kCCVariants, false);
  }
  std::fill(rows.variantFlags, rows.variantFlags + kCCVariants, false);
}

void CC_ParseLeft(TL_Decoder* d, int32_t s) {
  TCC_Layout* L = CC_Rows.layout;
  float q = -1.0f;
  int32_t left = -1;
  // Layouts 0-3 open with the left RAP and a codeword.
  if (CC_RapThenCodeword(d, s) && (left = rapAt(d, s, 0, &q)) > 0) {
    TCC_Layout probe{};
    if (codewordAt(d, s + 6, probe, 0, 1)) {
      // The opening looks the same for one to four columns, so it is decoded once and copied, and
      // each layout then goes on under its own assumption.
      for (int32_t k = 0; k < 4; ++k) {
        startLayout(L[k], s);
        L[k].left = left;
        L[k].quality[0] = q;
        L[k].value[0] = probe.value[0];
        L[k].valueCluster[0] = probe.valueCluster[0];
        L[k].quality[1] = probe.quality[1];
        L[k].last = s + 13;
      }
      for (int32_t k : {3, 2, 1, 0}) walkLayout(d, L[k], k, s + 14, s + 6, RowPart::Codeword);
    }
  }
  // Three columns without a left RAP open with a codeword and the centre RAP.
  TCC_Layout& five = L[4];
  int32_t centre = -1;
  if (CC_CodewordThenRap(d, s) && (centre = rapAt(d, s + 8, 1, &q)) > 0) {
    TCC_Layout probe{};
    if (codewordAt(d, s, probe, 0, 0)) {
      startLayout(five, s);
      five.value[0] = probe.value[0];
      five.valueCluster[0] = probe.valueCluster[0];
      // Slot 0 belongs to the left RAP, which this layout lacks, so it stays at -1 and the
      // codeword takes slot 1.
      five.quality[1] = probe.quality[0];
      five.centre = centre, five.quality[2] = q, five.last = s + 13;
      walkLayout(d, five, 4, s + 14, s + 8, RowPart::Centre);
    }
  }
}

void CC_ParseRight(TL_Decoder* d, int32_t lastIndex, bool codewordPair) {
  // lastIndex is the stop bar, with the six RAP elements just before it.
  const int32_t e = lastIndex - 6;  // the right RAP
  if (e - 8 < 0 || lastIndex >= d->widthCount) return;
  if (!CC_CodewordThenRap(d, e - 8) || !CC_RapThenStop(d, e)) return;
  float q = -1.0f;
  const int32_t right = rapAt(d, e, 0, &q);
  if (right < 0) return;
  TCC_Layout last{}, before{};
  if (!codewordAt(d, e - 8, last, 0, 5)) return;
  const bool pair =
      codewordPair && CC_CodewordThenCodeword(d, e - 16) && codewordAt(d, e - 16, before, 0, 4);
  // The row end does not tell the number of columns, so all five layouts receive it, counted back
  // from their last column: with four columns the codewords go to slots 3 and 2, with one column
  // only the last is kept, in slot 0.
  for (int32_t k = 0; k < kCCLayouts; ++k) {
    TCC_Layout& l = CC_Rows.layout[k];
    const int32_t c = kCCLayoutColumns[k];
    l.right = right;
    l.quality[6] = q;
    l.value[c - 1] = last.value[0];
    l.valueCluster[c - 1] = last.valueCluster[0];
    l.quality[5] = last.quality[5];
    if (pair && c >= 2) {
      l.value[c - 2] = before.value[0];
      l.valueCluster[c - 2] = before.valueCluster[0];
      l.quality[4] = before.quality[4];
    }
    l.elements = lastIndex + 1;
    l.last = lastIndex;
    // A start found from the left is kept; otherwise the layout covers just the parts read here.
    if (l.first < 0) l.first = pair && c >= 2 ? e - 16 : e - 8;
  }
}

bool CC_MatchLayout(TCC_Layout& l, int32_t columns) {
  l.offsetIndex = -1;
  l.matches = 0;
  const auto agrees = [](int32_t a, int32_t b) {
    // One row of difference is accepted, as a slanted scan can cross into the next row between two
    // RAPs. With left 51 and offset 8 the expected right RAP is 7, and 6 to 8 pass.
    for (int32_t d = -1; d <= 1; ++d)
      if (mod52(a + d) == mod52(b)) return true;
    return false;
  };
  // Modulo 52 the offsets lie at least 4 apart, and so do their halves, so with a tolerance of one
  // row no more than one can hold and the search order does not change the result.
  for (int32_t oi = 5; oi >= 0 && l.offsetIndex < 0; --oi) {
    const int32_t off = kCCOffsets[oi];
    if (l.left > 0 && l.right > 0) {
      if (!agrees(l.right, l.left + off)) continue;
      if (l.centre > 0 && !agrees(l.centre, l.left + off / 2)) continue;
      l.offsetIndex = oi;
    } else if (l.left > 0 && l.centre > 0) {
      if (agrees(l.centre, l.left + off / 2)) l.offsetIndex = oi;
    } else if (l.left < 0 && l.centre > 0 && l.right > 0) {
      for (int32_t d = -1; d <= 1 && l.offsetIndex < 0; ++d)
        if (mod52(l.right + d) == mod52(l.centre + off / 2)) {
          l.offsetIndex = oi;
          // Derives the missing left RAP in the centre's row: centre 10 and right 19 fit offset 16
          // with d = -1, because 18 is 10 + 8, and left becomes 19 - 16 - 1 = 2.
          l.left = mod52(l.right - off + d);
        }
    } else {
      return false;
    }
  }
  if (l.offsetIndex < 0) return false;
  l.cluster = ((l.left - 1) % 3) * 3;
  bool clusterSeen = false;
  // At least one codeword must carry the cluster the left RAP implies; unread slots hold -1 and
  // cannot match.
  for (int32_t k = 0; k < 4; ++k) clusterSeen = clusterSeen || l.valueCluster[k] == l.cluster;
  if (!clusterSeen) return false;
  const int32_t off = kCCOffsets[l.offsetIndex];
  for (int32_t v = 0; v < kCCVariants; ++v) {
    const int32_t* t = CC_VariantTable[v];
    if (t[kCCColumns] != columns || t[kCCOffset] != off) continue;
    // The left RAP must fall on a row the size has, counted from its start with wrap-around: left
    // 2 with start 50 is row 4, which needs at least five rows.
    if ((l.left - t[kCCLeftStart] + 52) % 52 >= t[kCCRows]) continue;
    l.flags[v] = true;
    ++l.matches;
  }
  return l.matches > 0;
}

}  // namespace velk::codes
