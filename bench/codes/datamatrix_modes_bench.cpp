// DataMatrix read rate under degraded conditions (low contrast, uneven illumination, blur, and
// dot-printed symbols), deep mode against the plain second sampling (imageMode 6 against 2) and
// the half-resolution dot pass against full resolution only (resolutionMode 3 against 0), all
// with the same pre-filter.
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/datamatrix.h"
#include "harness.h"
#include "render_fixture.h"

namespace {

using namespace velk::test;
using velk::bench::NamedReader;
using velk::bench::Sample;
using velk::bench::Set;

// The two options that differ between readers; ModeReader fills in the rest of the option set with
// the same values for each of them.
struct Mode {
  const char* name;
  int32_t imageMode, resolutionMode;
};

// imageMode 0 against 3 and 2 against 4 show the near-miss scan alone (no second pass).
constexpr Mode kModes[] = {{"im2/res0", 2, 0}, {"im6/res0", 6, 0}, {"im2/res3", 2, 3},
                           {"im6/res3", 6, 3}, {"im0/res0", 0, 0}, {"im3/res0", 3, 0},
                           {"im4/res0", 4, 0}};
constexpr int32_t kPreFilter = 0;

// A condition without a branch here, such as plain "dotty", comes back as an unchanged copy. Blur
// scales with the module size: 0.45 of a 4 px module is 1.8 px.
cv::Mat degradeFor(const cv::Mat& clean, const std::string& cond, int modulePx, cv::RNG& rng) {
  if (cond == "lowcontrast") return withNoise(lowContrast(clean, 120, 136), 4, rng);
  if (cond == "uneven" || cond == "dotty+uneven") return withNoise(unevenLight(clean), 3, rng);
  if (cond == "blur") return blurred(clean, 0.45 * modulePx);
  if (cond == "lowcontrast+blur")
    return withNoise(lowContrast(blurred(clean, 0.4 * modulePx), 105, 145), 3, rng);
  return clean.clone();
}

std::vector<Set> makeSets() {
  const std::vector<std::string> texts = {"A1B2C3", "Lot 4711 exp 2027-03 serial 000123",
                                          "Velk64 degraded read rate 0123456789"};
  const std::vector<double> angles = {0, 23, 90, 147, 260};
  std::vector<Set> sets;
  // One generator with a fixed seed is handed on through all conditions, not restarted for each
  // image.
  cv::RNG rng(5);
  for (const std::string cond :
       {"lowcontrast", "uneven", "blur", "lowcontrast+blur", "dotty", "dotty+uneven"}) {
    Set set{cond, {}, {}};
    // True for names that start with "dotty", so "dotty+uneven" is drawn with dots as well.
    const bool dots = cond.rfind("dotty", 0) == 0;
    for (int modulePx : {4, 6})
      for (const auto& text : texts)
        for (double a : angles) {
          const ModuleMatrix m = encodeDataMatrix(text);
          if (!m.ok()) continue;
          // Dots get twice the pitch: 4 and 6 become 8 and 12 px, with dot sizes of 4.8 and 7.2 px
          // passed to renderDots.
          const int px = dots ? 2 * modulePx : modulePx;
          cv::Mat img = dots ? renderDots(m, px, 0.6 * px, a) : render(m, px, a, false).image;
          // The white margin is added before degrading, so noise, blur and uneven light cover it
          // too.
          cv::copyMakeBorder(img, img, 16, 16, 16, 16, cv::BORDER_CONSTANT, cv::Scalar(255));
          set.samples.push_back({degradeFor(img, cond, px, rng), text,
                                 text.substr(0, 12) + "@" + std::to_string(int(a))});
        }
    sets.push_back(std::move(set));
  }
  return sets;
}

// One decoder per mode, made once.
struct ModeReader {
  explicit ModeReader(const Mode& mode) {
    // The values are positional: the mode supplies the fourth and sixth, the pre-filter is the
    // eighth.
    const TDM_OptMode options = {10, 3, 3, mode.imageMode, 0, mode.resolutionMode,
                                 0,  kPreFilter, 0};
    // The size is fixed before any image is seen, so larger symbols or pitches added to makeSets
    // have to stay within it.
    decoder = DM_CreateDecoder(1200, 1200);
    opt = DM_CreateDecOpt(decoder, &options);
  }
  // The instance owns the decoder handle; a copy would delete it a second time, which is why main
  // keeps each one behind a unique_ptr.
  ~ModeReader() { DM_DeleteDecoder(&decoder); }
  std::vector<std::string> operator()(const Sample& s) const {
    std::vector<const uint8_t*> rows(s.image.rows);
    for (int y = 0; y < s.image.rows; ++y) rows[y] = s.image.ptr<uint8_t>(y);
    DM_Decode(opt, s.image.rows, s.image.cols, rows.data());
    std::vector<std::string> out;
    for (int32_t i = 0; i < DM_GetImageInfo(opt)->count; ++i) {
      const TDM_Info* r = DM_GetInfo(opt, i);
      // Entries with a negative status give no text, so they count as a miss and not as a wrong
      // text.
      if (r->decodeStatus >= 0) out.emplace_back(r->data, r->length);
    }
    return out;
  }
  TDM_Decoder* decoder = nullptr;
  TDM_DecOpt* opt = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  velk::codes::markCodeEngineStarted();
  std::printf("pre-filter %d for every mode\n", kPreFilter);
  std::vector<std::unique_ptr<ModeReader>> decoders;
  std::vector<NamedReader> readers;
  for (const Mode& mode : kModes) {
    decoders.push_back(std::make_unique<ModeReader>(mode));
    // The lambda keeps this plain pointer; it stays valid when the vector grows, since only the
    // unique_ptrs move.
    const ModeReader* d = decoders.back().get();
    readers.push_back({mode.name, [d](const Sample& s) { return (*d)(s); }});
  }
  // The temporary sets live until runAll returns, which the benchmarks need because they hold
  // pointers to them. The first entry of kModes is the base of the printed ratios.
  velk::bench::runAll(makeSets(), readers, &argc, argv);
  return 0;
}
