// Aztec symbols from libzint painted straight into an instance's binarised plane, with the kind,
// centre colour and map the bull's-eye stages would have found, so the run from the mode
// message on can be checked against the encoder.
#pragma once

#include <cstdint>
#include <string>

#include "codes/aztec/aztec.h"
#include "codes/aztec/aztec_stages.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {

// The eight orientations as (r00, r01, r10, r11): module (u, v) of the symbol appears where an
// unrotated symbol has (u r00 + v r10, u r01 + v r11).
inline constexpr int32_t kOrientations[8][4] = {{1, 0, 0, 1},  {0, 1, 1, 0},   {1, 0, 0, -1},
                                                {-1, 0, 0, 1}, {-1, 0, 0, -1}, {0, -1, -1, 0},
                                                {0, 1, -1, 0}, {0, -1, 1, 0}};

struct Placement {
  float moduleSize = 3.0f;  // pixels per module
  float angle = 0.0f;       // radians, clockwise on the screen
  float centreX = -1.0f;    // centre module's pixel; negative: the image centre
  float centreY = -1.0f;
  int orientation = 0;  // index into kOrientations
  bool inverted = false;
  int margin = 4;  // modules of quiet zone on each side of an image sized for the symbol
};

// An Aztec symbol of zint: ecc option1 (-1 default), size option2 (0 automatic).
velk::test::ModuleMatrix encodeAztec(const std::string& data, int ecc = -1, int size = 0,
                                     int inputMode = 0);

// True when the matrix is a full-range symbol (its bull's eye reaches ring 6).
bool isFullRange(const velk::test::ModuleMatrix& matrix);

// A reader instance with the real decode stage, large enough for any painted symbol.
class AztecInstance {
 public:
  explicit AztecInstance(int32_t rows = 1200, int32_t cols = 1200);
  ~AztecInstance();
  AztecInstance(const AztecInstance&) = delete;
  AztecInstance& operator=(const AztecInstance&) = delete;

  TAZ_DecOpt& instance() { return *instance_; }
  AztecWork& work() { return *instance_->work; }

  // Resets a run for an image of the given size, paints the matrix into the binarised plane and
  // sets the kind, the centre colour and the true map (orientation included).
  void paint(const velk::test::ModuleMatrix& matrix, const Placement& placement = {});
  // Pixel (x, y) of module (u, v) of the symbol painted last.
  void modulePixel(float u, float v, float& x, float& y) const;
  // The run from the mode message on.
  int32_t decode() { return AZ_DecodeSymbol(*instance_); }
  std::string text() const;

 private:
  TAZ_Decoder* handle_ = nullptr;
  TAZ_DecOpt* instance_ = nullptr;
  Placement placement_;
  float cx_ = 0, cy_ = 0;
};

}  // namespace velk::codes::testing
