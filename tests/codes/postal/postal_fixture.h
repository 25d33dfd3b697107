// Postal symbols of libzint drawn at zint's row heights, read by a live linear context with a
// single postal symbology.
#pragma once

#include <zint.h>

#include <array>
#include <string>

#include "codes/linear/linear_image_fixture.h"
#include "support/degrade.h"
#include "support/symbol_render.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {

struct PostalDraw {
  int pitchPx = 8;      // bar pitch: two modules
  double angleDeg = 0;  // counter-clockwise as shown
  int border = 60;      // light pixels around the rendering
  bool lightOnDark = false;
  int quietModules = 8;
};

inline cv::Mat drawPostal(const velk::test::ModuleMatrix& m, const PostalDraw& style = {}) {
  velk::test::RenderOptions render;
  render.modulePx = style.pitchPx / 2;
  render.quiet = style.quietModules;
  render.rowHeights = true;
  render.angleDeg = style.angleDeg;
  render.lightOnDark = style.lightOnDark;
  const velk::test::RenderedModules r = velk::test::renderModules(m, render);
  cv::Mat out;
  cv::copyMakeBorder(r.image, out, style.border, style.border, style.border, style.border,
                     cv::BORDER_CONSTANT, cv::Scalar(style.lightOnDark ? 0 : 255));
  return out;
}

inline velk::test::ModuleMatrix zintPostal(int symbology, const std::string& data) {
  velk::test::ZintRequest request;
  request.symbology = symbology;
  request.data = data;
  velk::test::ModuleMatrix m = velk::test::encodeWithZint(request);
  EXPECT_TRUE(m.ok()) << m.error;
  return m;
}

// The four-state letters of a zint symbol off its module rows: ascender row 0, tracker row 1,
// descender row 2; bars on the even columns.
inline std::string fourStateLetters(const velk::test::ModuleMatrix& m) {
  std::string letters;
  for (int c = 0; c < m.cols; c += 2) {
    const bool up = m.at(0, c) != 0, down = m.at(m.rows - 1, c) != 0;
    letters += up && down ? 'F' : up ? 'A' : down ? 'D' : 'T';
  }
  return letters;
}

inline TL_OptMode postalOptions(int32_t symbology, int32_t option18 = 65, int32_t option19 = 1) {
  TL_OptMode o = kLinearCreateDefaults;
  o.symbology = symbology;
  o.option18 = option18;
  o.option19 = option19;
  return o;
}

}  // namespace velk::codes::testing

namespace velk::codes::testing {

// A symbol of four-state letters drawn through zint's DAFT code.
inline velk::test::ModuleMatrix daftSymbol(const std::string& letters) {
  return zintPostal(BARCODE_DAFT, letters);
}

// The 69-bar code of nine fields (7, 7, 4, 5, 5, 17, 1, 2 and 30 bits): "FAT", the data and
// check triples of its Reed-Solomon codeword over GF(64), "TAF".
std::string fields69(const std::array<uint32_t, 9>& fields);

// Letters turned as a symbol upside down shows them: last first, A and D exchanged.
std::string turnedLetters(const std::string& letters);

}  // namespace velk::codes::testing

namespace velk::codes::testing {

// The 65 bar states of a zint Intelligent Mail symbol: bit 0 the ascender, bit 1 the descender.
std::array<uint8_t, 65> imbStates(const velk::test::ModuleMatrix& m);

// The reader's text for zint's input "tracking" or "tracking-routing": the tracking code's
// groups of 2, 3, 6 and 9 digits, each followed by "-", then the routing digits.
std::string imbText(const std::string& data);

}  // namespace velk::codes::testing
