/*
 * Builds Aztec symbols with Zint and paints them straight into a real instance's ternary image,
 * together with the flags and map that finding the symbol would have produced. Tests can thus
 * begin at sampling or the mode message without a search. paint comes first: it stores the
 * placement and centre that modulePixel uses to turn module offsets into pixels.
 */
#include "aztec_symbol_fixture.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "codes/common/engine_flag.h"

namespace velk::codes::testing {

using velk::test::ModuleMatrix;

ModuleMatrix encodeAztec(const std::string& data, int ecc, int size, int inputMode) {
  velk::test::ZintRequest request;
  request.symbology = BARCODE_AZTEC;
  request.data = data;
  request.option1 = ecc;
  request.option2 = size;
  request.inputMode = inputMode;
  return velk::test::encodeWithZint(request);
}

// Tells the two kinds apart by the finder rings: a full-range symbol has a dark ring 6 modules
// from the centre and a light one at 5. The size test comes first and keeps the lookups inside the
// matrix.
bool isFullRange(const ModuleMatrix& m) {
  const int r = m.rows / 2;
  if (m.rows < 19) return false;
  for (int d = -6; d <= 6; ++d) {
    if (!m.at(r - 6, r + d) || !m.at(r + 6, r + d) || !m.at(r + d, r - 6) || !m.at(r + d, r + 6))
      return false;
    // Leaves out the ends, since at d = 6 this row already crosses the dark outer ring.
    if (std::abs(d) < 5 &&
        (m.at(r - 5, r + d) || m.at(r + 5, r + d) || m.at(r + d, r - 5) || m.at(r + d, r + 5)))
      return false;
  }
  return true;
}

AztecInstance::AztecInstance(int32_t rows, int32_t cols) {
  markCodeEngineStarted();
  handle_ = AZ_CreateDecoder(rows, cols);
  const TAZ_OptMode options{10, 0, 0, 0, 0, 0, 0, 0, 0};
  instance_ = AZ_CreateDecOpt(handle_, &options);
  // Covers both steps, because a null handle gives a null instance.
  if (!instance_) throw std::runtime_error("no Aztec instance");
}

AztecInstance::~AztecInstance() { AZ_DeleteDecoder(&handle_); }

// Applies the orientation first, then rotation, scale and shift. Unturned, with module size 2 and
// the centre at (50, 50), the offset (3, -1) lands on (56, 48).
void AztecInstance::modulePixel(float u, float v, float& x, float& y) const {
  const float c = std::cos(placement_.angle), s = std::sin(placement_.angle);
  const int32_t* r = kOrientations[placement_.orientation];
  const float uo = u * r[0] + v * r[2], vo = u * r[1] + v * r[3];
  x = cx_ + placement_.moduleSize * (c * uo - s * vo);
  y = cy_ + placement_.moduleSize * (s * uo + c * vo);
}

void AztecInstance::paint(const ModuleMatrix& matrix, const Placement& placement) {
  placement_ = placement;
  TAZ_DecOpt& in = *instance_;
  AztecWork& w = *in.work;
  const int radius = matrix.rows / 2;
  // A square turned by 45 degrees needs about 1.42 times its side, so 1.5 leaves room. With 19
  // rows, a margin of 2 and 4 pixels a module this gives 23 * 4 * 1.5 = 138. The result is then
  // cut to the allocated image.
  const int side = static_cast<int>(
      std::ceil((matrix.rows + 2 * placement.margin) * placement.moduleSize * 1.5f));
  in.rows = std::min(side, w.ternary.allocRows);
  in.cols = std::min(side, w.ternary.allocCols);
  // Comes before the flags and map are filled in below, so the reset can't wipe them.
  AZ_ResetRun(in);
  // A negative centre stands for the middle of the image.
  cx_ = placement.centreX >= 0 ? placement.centreX : in.cols / 2.0f;
  cy_ = placement.centreY >= 0 ? placement.centreY : in.rows / 2.0f;

  const float c = std::cos(placement.angle), s = std::sin(placement.angle);
  const int32_t* r = kOrientations[placement.orientation];
  const uint8_t dark = placement.inverted ? 255 : 0, light = placement.inverted ? 0 : 255;
  for (int32_t py = 0; py < in.rows; ++py) {
    for (int32_t px = 0; px < in.cols; ++px) {
      // Inverse rotation, then the orientation's transpose.
      const float dx = (px - cx_) / placement.moduleSize, dy = (py - cy_) / placement.moduleSize;
      // Rounds to the nearest module, as whole offsets mark module centres.
      const int uo = static_cast<int>(std::lround(c * dx + s * dy));
      const int vo = static_cast<int>(std::lround(-s * dx + c * dy));
      const int u = uo * r[0] + vo * r[1], v = uo * r[2] + vo * r[3];
      const bool inside = std::abs(u) <= radius && std::abs(v) <= radius;
      // The inside test must come first: it keeps the matrix lookup in range and leaves the
      // surroundings light.
      w.ternary.rows[py][px] = inside && matrix.at(v + radius, u + radius) ? dark : light;
    }
  }
  w.centreDark = !placement.inverted;
  const bool full = isFullRange(matrix);
  w.fullFound = full;
  w.compactFound = !full;
  // The map is pinned to module centres on the ring 5 or 3 modules out, using the same transform
  // as modulePixel.
  const float k = full ? 5.0f : 3.0f;
  float x[4], y[4];
  // The map's own frame is that of the unrotated symbol; the orientation turns it.
  const float corners[4][2] = {{-k, -k}, {k, -k}, {-k, k}, {k, k}};
  for (int i = 0; i < 4; ++i) {
    x[i] = cx_ + placement.moduleSize * (c * corners[i][0] - s * corners[i][1]);
    y[i] = cy_ + placement.moduleSize * (s * corners[i][0] + c * corners[i][1]);
  }
  AZ_SymbolMap& map = full ? w.fullMap : w.compactMap;
  AZ_SetSymbolMap(map, x, y, -k, -k, k, k, r[0], r[1], r[2], r[3]);
}

std::string AztecInstance::text() const {
  const TAZ_Info& result = instance_->result;
  if (!result.text) return {};
  // Built from the stored length, so zero bytes in the data survive.
  return std::string(result.text, size_t(result.length));
}

}  // namespace velk::codes::testing
