// Per-decode set-up of the linear reader: symbology choice and option clamps, and the
// identifier every storing path writes.
#include "codes/linear/linear_setup.h"

namespace velk::codes {

namespace {

// Turns the caller's options into the settings of one decode and writes the identifier of a stored
// result. selectLinearSymbology may rewrite the options it reads, so it has to run before
// clampLinearOptions if its option18 of 69 is to count in the same decode. L_ResultSymbologyId
// works on a result record alone. In a mask, id n is bit 8 + n, so id 17 is bit 25.
constexpr uint32_t bitOf(int32_t id) { return 1u << (8 + id); }

// A value out of range becomes the fallback, not the nearest bound: a scanStep of 25 gives 8, not
// 20.
int32_t clampOr(int32_t v, int32_t lo, int32_t hi, int32_t otherwise) {
  return v >= lo && v <= hi ? v : otherwise;
}

}  // namespace

// The order of the tests separates ids from bit masks: 8 is taken as id 8 before the test of bit
// 0x8 is reached. A singleId of 0 means the mask came from a set.
void selectLinearSymbology(TL_OptMode& options, LinearSettings& settings) {
  const int32_t v = options.symbology;
  const uint32_t bits = static_cast<uint32_t>(v);
  const auto set = [&](uint32_t mask, int32_t id) {
    settings.symbologyMask = mask;
    settings.singleId = id;
  };
  if (v == static_cast<int32_t>(LinearSymbology::FourStateRS69)) {
    // Later decodes of this instance take the row of FourStateRS.
    options.symbology = static_cast<int32_t>(LinearSymbology::FourStateRS);
    options.option18 = 69;
    set(bitOf(17), 17);
  } else if (v <= 0) {
    set(kLinearDefaultSet, 0);
  } else if ((v >= 1 && v <= 13) || v == 16) {
    set(bitOf(v), v);
  } else if (bits & kLinearDefaultSet) {
    set(bits & kLinearDefaultSet, 0);
  } else if (bits & 0x11) {
    set(bitOf(17), 17);
  } else if (bits & 0x8) {
    set(bitOf(9), 9);
  } else if (bits & 0x2) {
    set(bitOf(10), 10);
  } else if (bits & kLinearDataBarSet) {
    set(bits & kLinearDataBarSet, 0);
  } else {
    set(kLinearDefaultSet, 0);
  }
}

void clampLinearOptions(const TL_OptMode& o, int32_t rows, int32_t cols, LinearSettings& s) {
  s.maxResults = clampOr(o.maxResults, 1, kLinearMaxResults, 1);
  s.gradeOn = o.gradeOn == 1;
  s.flagITF = o.flagITF == 1;
  s.flagCode39 = o.flagCode39 == 1;
  s.flagCodabar = o.flagCodabar == 1;
  s.option13 = o.option13 == 1;
  s.option6 = clampOr(o.option6, 4, 18, -1);
  s.option7 = o.option7;
  s.option8 = o.option8;
  s.direction = clampOr(o.direction, 0, 5, 0);
  // The unsigned cast makes negative values large, so -1 ends as 2 just as 3 does.
  s.scanOrientation = static_cast<uint32_t>(o.scanOrientation) > 2 ? 2 : o.scanOrientation;
  s.scanStep = clampOr(o.scanStep, 1, 20, 8);
  s.option18 = clampOr(o.option18, 20, 99, 65);
  s.option19 = clampOr(o.option19, 1, 2, 1);
  s.firstCol = clampOr(o.roiLeft, 0, cols - 1, 0);
  // On 640 columns a roiRight of 700 gives 639, while a roiLeft of 700 gives 0.
  s.lastCol = clampOr(o.roiRight, 0, cols - 1, cols - 1);
  s.firstRow = clampOr(o.roiTop, 0, rows - 1, 0);
  s.lastRow = clampOr(o.roiBottom, 0, rows - 1, rows - 1);
}

void L_ResultSymbologyId(LinearResult& record, int32_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The low byte is the id and bits 8 to 11 are the modifier: 0x0401 gives id 1 and modifier '4'.
  const int32_t id = v & 0xFF;
  const char modifier = kHex[(v >> 8) & 0xF];
  record.symbology = id;
  char* ident = record.ident();
  ident[0] = 0;
  ident[1] = ']';
  char letter = 'X';
  char digit = modifier;
  switch (static_cast<LinearSymbology>(id)) {
    case LinearSymbology::Code128:
      letter = 'C';
      break;
    case LinearSymbology::Code39:
      letter = 'A';
      break;
    case LinearSymbology::Codabar:
      letter = 'F';
      break;
    case LinearSymbology::Interleaved2of5:
      letter = 'I';
      // Reads the record's length, which must therefore be set before this call.
      digit = record.length == 14 ? '1' : '0';
      break;
    case LinearSymbology::EAN13:
    case LinearSymbology::UPCE:
      letter = 'E';
      digit = '0';
      break;
    case LinearSymbology::EAN8:
      letter = 'E';
      digit = '4';
      break;
    case LinearSymbology::EAN13AddOn:
    case LinearSymbology::UPCEAddOn:
      letter = 'E';
      digit = '3';
      break;
    case LinearSymbology::DataBarOmni:
    case LinearSymbology::DataBarLimited:
    case LinearSymbology::DataBarExpanded:
      letter = 'e';
      break;
    default:
      break;
  }
  ident[2] = letter;
  ident[3] = digit;
}

}  // namespace velk::codes
