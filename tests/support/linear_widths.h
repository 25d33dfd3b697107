// Linear-symbol fixtures: element widths of a libzint symbol as a scan line would measure them,
// and a loader that puts widths into a linear context's edge and profile tables the way a
// clean profile along an image line would fill them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codes/linear/linear_context.h"
#include "support/zint_symbols.h"

namespace velk::test {

// Modules per element of one row of a 1-D symbol, bar first, without the light margins.
std::vector<int> moduleRuns(const ModuleMatrix& symbol, int row = 0);

struct WidthStyle {
  float pxPerModule = 1.0f;
  float growth = 0.0f;  // modules every bar gains and every space loses (ink spread; < 0 thins)
  float jitter = 0.0f;  // standard deviation of every edge's shift, in modules
  uint32_t seed = 1;
  bool reversed = false;       // read right to left
  int surplusPairsBefore = 0;  // narrow bar-and-space stripes touching the symbol, no quiet zone
  int surplusPairsAfter = 0;
};

// Widths in pixels of elements given in modules.
std::vector<float> styledWidths(const std::vector<int>& modules, const WidthStyle& style);

// Widths in pixels of a zint symbol's row; empty when zint refused the data.
std::vector<float> linearWidths(int zintSymbology, const std::string& data,
                                const WidthStyle& style = {}, int option2 = 0);

// One scan line for the loader.
struct LinearLineSpec {
  std::vector<float> widths;  // bar first, in samples
  float quietBefore = 40.0f;  // light samples before and after the symbol
  float quietAfter = 40.0f;
  int32_t strength = 20000;  // strength of every symbol edge
  // An element whose two edges are too weak to be selected: they wait in the reserve.
  struct WeakElement {
    int element;
    int32_t leading, trailing;  // strengths of its two edges
  };
  std::vector<WeakElement> weak;
  // A thin bar in a quiet zone, neither selected nor in the reserve's way of a clean read.
  struct QuietBar {
    float position;  // of its leading edge, in samples from the profile start
    float width;
    int32_t strength;  // of both edges
  };
  std::vector<QuietBar> quietBars;
  // The image line: sample s lies at (row + s * dRow, col + s * dCol).
  float row = 50.0f, col = 0.0f, dRow = 0.0f, dCol = 1.0f;
};

// Fills edges, selected list, reserve, polarity and profile of the decoder from the request; the
// edges not selected go to the reserve by rising strength. Answers the edge count, or -1 when
// the line needs more edges, selected entries or samples than the context holds (then nothing
// is loaded).
int32_t loadLinearLine(codes::TL_Decoder& decoder, const LinearLineSpec& request);

}  // namespace velk::test
