// GS1 DataBar Limited: two 26-module data characters around an 18-module check character, the
// modulo-89 checksum, and the 13-digit value with its linkage flag.
#include <algorithm>
#include <cstring>

#include "codes/gs1/databar_internal.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear_context.h"

namespace velk::codes {

namespace {

// Turns the 45 element widths of one scan line into three character values and, for a single-line
// read, into text. Both decoders restore the widths from the backup and call readRow, which
// measures the characters in whole modules and then looks up their values. RSS_DecodeLimitedLine
// compares the checksum and writes the text at once, while RSS_DecodeLimitedRegion tries both
// directions and adds votes to rssState without computing either. Measuring also fills measure
// slots 0 to 2, so the quality figure must be taken after readRow.
constexpr int32_t kLimitedId = static_cast<int32_t>(LinearSymbology::DataBarLimited);
// Left values from here up carry the linkage flag; RSS_LimitedText subtracts this before building
// the number.
constexpr int32_t kLinkOffset = 1000776;

// One range of character values, picked by the module total of the odd elements. The two totals
// add up to 26, and evenMultiplier is the number of even patterns, so a value is odd rank *
// evenMultiplier + even rank + offset.
struct LimitedGroup {
  int32_t offset, oddTotal, evenTotal, widestOdd, widestEven, evenMultiplier;
};

// The odd totals are all different, so one of them settles the group. The last group has a single
// odd pattern (seven ones) and 16632 even ones, so values end at 1996939 + 16631 = 2013570, one
// below the multiplier used in RSS_LimitedText.
constexpr LimitedGroup kGroups[7] = {{0, 17, 9, 6, 3, 28},          {183064, 13, 13, 5, 4, 728},
                                     {820064, 9, 17, 3, 6, 6454},   {1000776, 15, 11, 5, 4, 203},
                                     {1491021, 11, 15, 4, 5, 2408}, {1979845, 19, 7, 8, 1, 1},
                                     {1996939, 7, 19, 1, 8, 16632}};

// Module widths of the check character of each check value.
constexpr int8_t kCheckPatterns[89][14] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1},  // 0
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 2, 1, 1},  // 1
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1, 1},  // 2
    {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 3, 2, 1, 1},  // 3
    {1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 3, 1, 1, 1},  // 4
    {1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 3, 1, 1, 1},  // 5
    {1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 3, 2, 1, 1},  // 6
    {1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 3, 1, 1, 1},  // 7
    {1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 3, 1, 1, 1},  // 8
    {1, 1, 1, 1, 1, 3, 1, 1, 1, 1, 3, 1, 1, 1},  // 9
    {1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1},  // 10
    {1, 1, 1, 2, 1, 1, 1, 1, 1, 2, 3, 1, 1, 1},  // 11
    {1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 3, 1, 1, 1},  // 12
    {1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 3, 1, 1, 1},  // 13
    {1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1},  // 14
    {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1},  // 15
    {1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 1, 1},  // 16
    {1, 2, 1, 1, 1, 1, 1, 2, 1, 1, 3, 1, 1, 1},  // 17
    {1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 3, 1, 1, 1},  // 18
    {1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1},  // 19
    {1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1},  // 20
    {1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 3, 1, 1},  // 21
    {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1},  // 22
    {1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 2, 1, 1, 1},  // 23
    {1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 2, 2, 1, 1},  // 24
    {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1},  // 25
    {1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 2, 1, 1, 1},  // 26
    {1, 1, 1, 1, 1, 2, 1, 1, 2, 1, 2, 2, 1, 1},  // 27
    {1, 1, 1, 1, 1, 2, 1, 1, 2, 2, 2, 1, 1, 1},  // 28
    {1, 1, 1, 1, 1, 2, 1, 2, 2, 1, 2, 1, 1, 1},  // 29
    {1, 1, 1, 1, 1, 3, 1, 1, 2, 1, 2, 1, 1, 1},  // 30
    {1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 2, 2, 1, 1},  // 31
    {1, 1, 1, 2, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1},  // 32
    {1, 1, 1, 2, 1, 1, 1, 2, 2, 1, 2, 1, 1, 1},  // 33
    {1, 1, 1, 2, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1},  // 34
    {1, 1, 1, 3, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1},  // 35
    {1, 2, 1, 1, 1, 1, 1, 1, 2, 1, 2, 2, 1, 1},  // 36
    {1, 2, 1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1},  // 37
    {1, 2, 1, 1, 1, 1, 1, 2, 2, 1, 2, 1, 1, 1},  // 38
    {1, 2, 1, 1, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1},  // 39
    {1, 2, 1, 2, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1},  // 40
    {1, 3, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1},  // 41
    {1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 3, 1, 1},  // 42
    {1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 2, 1, 1},  // 43
    {1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 1, 2, 1, 1},  // 44
    {1, 1, 1, 2, 1, 1, 1, 1, 3, 1, 1, 2, 1, 1},  // 45
    {1, 2, 1, 1, 1, 1, 1, 1, 3, 1, 1, 2, 1, 1},  // 46
    {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 3, 1, 1},  // 47
    {1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 2, 2, 1, 1},  // 48
    {1, 1, 1, 1, 1, 1, 2, 1, 1, 3, 2, 1, 1, 1},  // 49
    {1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},  // 50
    {1, 1, 1, 2, 1, 1, 2, 1, 1, 1, 2, 2, 1, 1},  // 51
    {1, 1, 1, 2, 1, 1, 2, 1, 1, 2, 2, 1, 1, 1},  // 52
    {1, 1, 1, 2, 1, 1, 2, 2, 1, 1, 2, 1, 1, 1},  // 53
    {1, 1, 1, 2, 1, 2, 2, 1, 1, 1, 2, 1, 1, 1},  // 54
    {1, 1, 1, 3, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1},  // 55
    {1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 2, 2, 1, 1},  // 56
    {1, 2, 1, 1, 1, 1, 2, 1, 1, 2, 2, 1, 1, 1},  // 57
    {1, 2, 1, 2, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1},  // 58
    {1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 2, 3, 1, 1},  // 59
    {1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 2, 2, 1, 1},  // 60
    {1, 1, 1, 1, 2, 1, 1, 1, 1, 3, 2, 1, 1, 1},  // 61
    {1, 1, 1, 1, 2, 1, 1, 2, 1, 1, 2, 2, 1, 1},  // 62
    {1, 1, 1, 1, 2, 1, 1, 2, 1, 2, 2, 1, 1, 1},  // 63
    {1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 1, 1},  // 64
    {1, 2, 1, 1, 2, 1, 1, 1, 1, 1, 2, 2, 1, 1},  // 65
    {1, 2, 1, 1, 2, 1, 1, 1, 1, 2, 2, 1, 1, 1},  // 66
    {1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 1},  // 67
    {1, 2, 1, 1, 2, 2, 1, 1, 1, 1, 2, 1, 1, 1},  // 68
    {1, 2, 1, 2, 2, 1, 1, 1, 1, 1, 2, 1, 1, 1},  // 69
    {1, 3, 1, 1, 2, 1, 1, 1, 1, 1, 2, 1, 1, 1},  // 70
    {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 1},  // 71
    {1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1},  // 72
    {1, 1, 2, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1, 1},  // 73
    {1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 2, 2, 1, 1},  // 74
    {1, 1, 2, 1, 1, 1, 1, 2, 1, 2, 2, 1, 1, 1},  // 75
    {1, 1, 2, 1, 1, 1, 1, 3, 1, 1, 2, 1, 1, 1},  // 76
    {1, 1, 2, 1, 1, 2, 1, 1, 1, 1, 2, 2, 1, 1},  // 77
    {1, 1, 2, 1, 1, 2, 1, 1, 1, 2, 2, 1, 1, 1},  // 78
    {1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1},  // 79
    {2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1},  // 80
    {2, 1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1, 1},  // 81
    {2, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 2, 1, 1},  // 82
    {2, 1, 1, 1, 1, 1, 1, 2, 1, 2, 2, 1, 1, 1},  // 83
    {2, 1, 1, 1, 1, 1, 1, 3, 1, 1, 2, 1, 1, 1},  // 84
    {2, 1, 1, 1, 1, 2, 1, 1, 1, 2, 2, 1, 1, 1},  // 85
    {2, 1, 1, 1, 1, 2, 1, 2, 1, 1, 2, 1, 1, 1},  // 86
    {2, 1, 1, 2, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1},  // 87
    {2, 1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 2, 1, 1},  // 88
};

// Elements of the three characters: left, check, right.
constexpr int32_t kStarts[3] = {1, 15, 29};
// The module totals must stay in step with kStarts. Three times 14 elements from index 1 cover 1
// to 42; elements 0, 43 and 44 belong to no character.
constexpr int32_t kModules[3] = {26, 18, 26};

// Gives the value of a 26-module character, or -1 when no group fits. Example: 1 1 1 1 1 1 1 1 1 1
// 1 6 1 8 has odd total 7 and even total 19, both ranks are 0, and the value is 1996939.
int32_t characterValue(const int32_t* e) {
  int32_t odd[7], even[7], oddTotal = 0, evenTotal = 0;
  for (int32_t i = 0; i < 7; ++i) {
    odd[i] = e[2 * i];
    even[i] = e[2 * i + 1];
    oddTotal += odd[i];
    evenTotal += even[i];
  }
  for (const LimitedGroup& g : kGroups) {
    if (g.oddTotal != oddTotal) continue;
    if (g.evenTotal != evenTotal) return -1;
    // RSS_WidthsValue leaves patterns with wider elements out of its count, so such a character
    // has no rank in this group.
    for (int32_t i = 0; i < 7; ++i)
      if (odd[i] > g.widestOdd || even[i] > g.widestEven) return -1;
    // The odd rank counts patterns without a one-module element too, while the even rank leaves
    // those out; swapping the two flags would change the numbering.
    return RSS_WidthsValue(odd, 7, g.widestOdd, true) * g.evenMultiplier +
           RSS_WidthsValue(even, 7, g.widestEven, false) + g.offset;
  }
  return -1;
}

// Finds the check character by exact match, the row index being the check value 0..88. One module
// of difference in any element gives -1.
int32_t checkValue(const int32_t* e) {
  for (int32_t v = 0; v < 89; ++v) {
    bool equal = true;
    for (int32_t i = 0; i < 14 && equal; ++i) equal = kCheckPatterns[v][i] == e[i];
    if (equal) return v;
  }
  return -1;
}

// What readRow fills; it is complete only when readRow returned true. The widths are whole modules
// in one contiguous block, which lets the region decoder pass them on with a stride of 14, and
// modules holds pixels per module.
struct LimitedRead {
  int32_t widths[3][14];
  int32_t values[3];  // left, check, right
  float modules[3];
};

// The widest spread of the three characters' module widths, as a fraction of the narrowest.
// The row is printed at one module width, so a line across it sees the three alike, up to the
// narrowing of a steep perspective and a pixel's blur at each character's ends. Each character
// is measured to its own module total, so 45 elements of another symbology (a line crossing
// Codabar's narrow and wide bars at a slant) can pass as characters and check, and then the
// modulo-89 checksum by chance, at module widths half as large again from one to the next.
constexpr float kCharacterModuleSpread = 0.25f;

// The three characters read left to right; false when one cannot be measured or valued, or
// when their module widths disagree.
bool readRow(TL_Decoder* d, LimitedRead* r) {
  for (int32_t c = 0; c < 3; ++c) {
    // The character index doubles as the measure slot, where qualityOf looks for the pair sums
    // later.
    r->modules[c] = RSS_MeasureLimitedCharacter(d, r->widths[c], kModules[c], kStarts[c], c);
    if (r->modules[c] < 0.0f) return false;
  }
  const auto [narrowest, widest] = std::minmax({r->modules[0], r->modules[1], r->modules[2]});
  // With a narrowest module of 2.0 pixels, a widest of 2.5 still passes and 2.6 is refused.
  if (widest > (1.0f + kCharacterModuleSpread) * narrowest) return false;
  r->values[0] = characterValue(r->widths[0]);
  r->values[1] = checkValue(r->widths[1]);
  r->values[2] = characterValue(r->widths[2]);
  return r->values[0] >= 0 && r->values[1] >= 0 && r->values[2] >= 0;
}

// Takes the figure over the three characters alone, with a finder count of 0, because nothing here
// measures a finder.
float qualityOf(const TL_Decoder& d) {
  const int32_t slots[3] = {0, 1, 2};
  return RSS_QualityFigure(d.rssState.measures, 0, slots, 3);
}

// Puts the widths back in the order of the backup. Both decoders have checked for 45 elements
// before they call it.
void restoreWidths(TL_Decoder* d) {
  std::memcpy(d->widths, d->widthsBackup, sizeof(float) * std::clamp(d->widthCount, 0, 45));
}

}  // namespace

// Rebuilds 14 whole-module elements from 12 pair sums and returns the pixels per module, or -1.
// Neighbouring sums fix the elements up to one shift between the two parities, so the first is
// assumed to be 1 and the shift is corrected afterwards.
float RSS_MeasureLimitedCharacter(TL_Decoder* decoder, int32_t* out, int32_t modules, int32_t start,
                                  int32_t slot) {
  TL_Decoder& d = *decoder;
  // Fourteen elements of at least one module each need 14 modules or more.
  if (start < 0 || start + 14 > d.widthCount || modules < 14) return -1.0f;
  int32_t pairs[12];
  float w = 0.0f;
  if (!RSS_PairModules(&d, d.widths + start, 14, modules, slot, pairs, &w)) return -1.0f;
  out[0] = 1;
  int32_t total = 1;
  for (int32_t i = 1; i < 13; ++i) {
    out[i] = pairs[i - 1] - out[i - 1];
    total += out[i];
  }
  // The last element is whatever the module total leaves over, so it can come out zero or
  // negative; the final loop refuses that.
  out[13] = modules - total;
  // The elements at odd indices must have 1 as their least width. If a character really starts 3,
  // 1, the chain gives 1, 3 and a least of 3 here, and moving 2 modules between the parities
  // restores 3, 1.
  int32_t least = out[1];
  for (int32_t i = 3; i < 14; i += 2) least = std::min(least, out[i]);
  // Each parity has seven elements, so the shift keeps both the total and the pair sums. A least
  // below 1 is not shifted, as that would push the first element below 1; the check below refuses
  // it.
  if (least >= 2)
    for (int32_t i = 0; i < 14; ++i) out[i] += (i & 1) ? 1 - least : least - 1;
  for (int32_t i = 0; i < 14; ++i)
    if (out[i] < 1) return -1.0f;
  return w / static_cast<float>(modules);
}

// Weights the 28 elements, left character first, by successive powers of 3 modulo 89: 1, 3, 9, 27,
// 81, 65 and so on. The result 0..88 is compared directly with the row index from checkValue.
int32_t RSS_LimitedChecksum(const int32_t* left, const int32_t* right) {
  int32_t sum = 0, weight = 1;
  for (int32_t i = 0; i < 28; ++i) {
    sum += (i < 14 ? left[i] : right[i - 14]) * weight;
    weight = weight * 3 % 89;
  }
  return sum % 89;
}

// Writes left * 2013571 + right as the text and returns the linkage flag. characters holds the
// left and right values without the check value. Example: left 1000777 and right 5 give flag 1,
// left 1 and the number 2013576, so the text is 0100000020135768.
int32_t RSS_LimitedText(TL_Decoder* decoder, const int32_t* characters) {
  TL_Decoder& d = *decoder;
  int32_t left = characters[0];
  int32_t flag = 0;
  if (left >= kLinkOffset) {
    flag = 1;
    left -= kLinkOffset;
  }
  // Digits stand least significant first, as in all these decimal arrays.
  int32_t multiplier[kRSSDecimalDigits] = {1, 7, 5, 3, 1, 0, 2};  // 2013571
  int32_t a[kRSSDecimalDigits] = {}, value[kRSSDecimalDigits];
  // A whole value may be put into digit 0, since normalizing carries it into the higher digits.
  // The right character is added to the product in the same way.
  a[0] = left;
  RSS_DecimalNormalize(a);
  RSS_DecimalMulConst(value, a, multiplier);
  value[0] += characters[1];
  RSS_DecimalNormalize(value);
  RSS_WriteGtinText(&d, value, flag);
  return flag;
}

// Reads one line in its stored direction. A wrong checksum still returns the symbology id and
// writes the text, so the caller has to look at checkOk; quality stays -1 unless grading is on.
int32_t RSS_DecodeLimitedLine(TL_Decoder* decoder, float* quality, uint8_t* checkOk) {
  TL_Decoder& d = *decoder;
  *quality = -1.0f;
  *checkOk = 1;
  d.reversed = 0;
  if (d.widthCount != 45) return -1;
  // The Omnidirectional attempt before may have reversed the widths.
  restoreWidths(&d);
  LimitedRead r;
  if (!readRow(&d, &r)) return -1;
  if (RSS_LimitedChecksum(r.widths[0], r.widths[2]) != r.values[1]) *checkOk = 0;
  const int32_t characters[2] = {r.values[0], r.values[2]};
  RSS_LimitedText(&d, characters);
  if (d.gradeOn) *quality = qualityOf(d);
  d.readFirstElement = 0;
  d.readElementCount = d.widthCount;
  return kLimitedId;
}

// Reads one line as a vote towards the region. The checksum is not compared here, and quality is
// left untouched when grading is off.
int32_t RSS_DecodeLimitedRegion(TL_Decoder* decoder, float* quality) {
  TL_Decoder& d = *decoder;
  TRSS_State& s = d.rssState;
  d.reversed = 0;
  if (d.widthCount != 45) return -1;
  restoreWidths(&d);
  LimitedRead r;
  if (!readRow(&d, &r)) {
    // Nothing tells the direction beforehand, so the reversed row is tried when the first reading
    // fails. After a second failure the widths stay reversed until they are next restored from the
    // backup.
    std::reverse(d.widths, d.widths + d.widthCount);
    if (!readRow(&d, &r)) return -1;
    d.reversed = 1;
  }
  // Slots 0, 1 and 2 take left, check and right, so the check value is voted on like a data
  // character.
  RSS_VoteCharacters(&s.votes.limited, 0, 3, r.values, &r.widths[0][0], 14, r.modules);
  bool same = true;
  for (int32_t i = 0; i < 3; ++i) {
    // Each old value is compared before it is overwritten, so consistent tells whether this line
    // repeats the read last stored in lastRead.
    same = same && s.lastRead[i] == r.values[i];
    s.lastRead[i] = r.values[i];
  }
  s.consistent = same ? 1 : 0;
  if (d.gradeOn) *quality = qualityOf(d);
  d.readFirstElement = 0;
  d.readElementCount = d.widthCount;
  return kLimitedId;
}

}  // namespace velk::codes
