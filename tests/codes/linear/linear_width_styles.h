// The print styles the symbology tables run through, and the identifier a read reports.
#pragma once

#include <string>
#include <vector>

#include "codes/linear/linear_context.h"
#include "support/linear_widths.h"

namespace velk::codes::testing {

struct Style {
  float module;
  float growth;
  bool reversed;
};

// 1, 1.5, 2.5 and 4 px per module, clean and grown by +-0.15 module, both directions.
inline std::vector<Style> allStyles() {
  std::vector<Style> styles;
  for (float module : {1.0f, 1.5f, 2.5f, 4.0f})
    for (float growth : {0.0f, 0.15f, -0.15f})
      for (bool reversed : {false, true}) styles.push_back({module, growth, reversed});
  return styles;
}

inline std::vector<float> widthsOf(int symbology, const std::string& data, const Style& s,
                                   int option2 = 0) {
  velk::test::WidthStyle style;
  style.pxPerModule = s.module;
  style.growth = s.growth;
  style.reversed = s.reversed;
  return velk::test::linearWidths(symbology, data, style, option2);
}

// The three identifier characters the reader reports for result v with the decoder's text.
inline std::string identOf(const TL_Decoder& d, int32_t v) {
  LinearResult record{};
  record.length = d.textLength;
  L_ResultSymbologyId(record, v);
  return std::string(record.ident() + 1, 3);
}

}  // namespace velk::codes::testing
