// Postal read rate and median time per image: Velk64's linear reader alone with its postal
// symbologies (POSTNET, the four-state code), on zint symbols at their row heights, 6 to 12 px
// per bar pitch, upright, turned and tilted, degraded, in camera-sized frames. No peer on this
// machine reads postal codes (zxing-cpp and zbar have no height-modulated symbologies), so
// there is nothing to compare against.
#include <benchmark/benchmark.h>
#include <zint.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/linear/linear.h"
#include "harness.h"
#include "support/degrade.h"
#include "support/symbol_render.h"
#include "support/zint_symbols.h"

namespace {

using velk::bench::NamedReader;
using velk::bench::Sample;
using velk::bench::Set;
using Texts = std::vector<std::string>;
using namespace velk::codes;

struct Symbol {
  int zint;
  std::string data, text;
};

// One context with a POSTNET instance and a four-state instance that takes any bar count.
struct PostalReader {
  TL_DecOpt* handle = nullptr;
  TL_DecOpt* postnet = nullptr;
  TL_DecOpt* fourState = nullptr;
  PostalReader() {
    markCodeEngineStarted();
    handle = L_CreateDecoder(0, 0);
    TL_OptMode o = kLinearCreateDefaults;
    o.symbology = static_cast<int32_t>(LinearSymbology::Postnet);
    postnet = L_CreateDecOpt(handle, &o);
    o.symbology = static_cast<int32_t>(LinearSymbology::FourStateRS);
    o.option18 = 99;
    fourState = L_CreateDecOpt(handle, &o);
  }
  ~PostalReader() { L_DeleteDecoder(handle); }
  Texts read(const Sample& s) const {
    std::vector<const uint8_t*> rows(s.image.rows);
    for (int r = 0; r < s.image.rows; ++r) rows[r] = s.image.ptr<uint8_t>(r);
    Texts out;
    for (TL_DecOpt* instance : {postnet, fourState}) {
      if (L_Decode(instance, s.image.rows, s.image.cols, rows.data()) < 0) continue;
      const TL_ImageInfo* info = L_GetImageInfo(instance);
      for (int32_t i = 0; info && i < info->count; ++i)
        if (const TL_Info* r = L_GetInfo(instance, i)) out.emplace_back(r->text, r->length);
      if (!out.empty()) break;
    }
    return out;
  }
};

std::string letters(const velk::test::ModuleMatrix& m) {
  std::string out;
  for (int c = 0; c < m.cols; c += 2) {
    const bool up = m.at(0, c) != 0, down = m.at(m.rows - 1, c) != 0;
    out += up && down ? 'F' : up ? 'A' : down ? 'D' : 'T';
  }
  return out;
}

std::string turned(const std::string& letters) {
  std::string out(letters.rbegin(), letters.rend());
  for (char& c : out) c = c == 'A' ? 'D' : c == 'D' ? 'A' : c;
  return out;
}

Set postalSet(const std::string& name, const std::vector<Symbol>& symbols,
              const std::string& cond) {
  Set set{name + "/" + cond, {}, {}};
  int seed = 1;
  for (const Symbol& s : symbols) {
    velk::test::ZintRequest request;
    request.symbology = s.zint;
    request.data = s.data;
    const velk::test::ModuleMatrix m = velk::test::encodeWithZint(request);
    if (!m.ok()) continue;
    const std::string text = s.text.empty() ? letters(m) : s.text;
    for (int pitch : {6, 8, 12}) {
      for (double angle : {0.0, 180.0, 8.0, -8.0}) {
        velk::test::RenderOptions style;
        style.modulePx = pitch / 2;
        style.quiet = 8;
        style.rowHeights = true;
        style.angleDeg = angle;
        const cv::Mat symbol = velk::test::renderModules(m, style).image;
        // A camera-sized frame, larger where a turned symbol's canvas needs it.
        const int cols = std::max(1280, symbol.cols), rows = std::max(960, symbol.rows);
        cv::Mat frame(rows, cols, CV_8UC1, cv::Scalar(255));
        const cv::Rect at(std::clamp(cols * 2 / 5 - symbol.cols / 2, 0, cols - symbol.cols),
                          std::clamp(rows * 3 / 5 - symbol.rows / 2, 0, rows - symbol.rows),
                          symbol.cols, symbol.rows);
        symbol.copyTo(frame(at));
        cv::RNG rng(seed++);
        // Letters follow the reading direction: a turned symbol without a frame to turn it back
        // reads turned.
        const bool framed = !s.text.empty() || text.size() == 37 || text.size() == 69;
        const std::string expected = angle == 180.0 && !framed ? turned(text) : text;
        set.samples.push_back(
            {velk::test::degrade(frame, cond, pitch / 2.0, rng).clone(), expected,
             s.data + "@" + std::to_string(pitch) + "/" + std::to_string(static_cast<int>(angle))});
      }
    }
  }
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Symbol> postnet = {{BARCODE_POSTNET, "12345", "123455"},
                                       {BARCODE_POSTNET, "123456789", "1234567895"},
                                       {BARCODE_POSTNET, "12345678901", "123456789014"}};
  const std::vector<Symbol> fourState = {{BARCODE_AUSPOST, "56439111", ""},
                                         {BARCODE_AUSPOST, "12345678ABCde", ""},
                                         {BARCODE_RM4SCC, "W1J0TR01", ""},
                                         {BARCODE_KIX, "2500GG30250", ""},
                                         {BARCODE_USPS_IMAIL, "01234567094987654321", ""}};
  std::vector<Set> sets;
  for (const std::string cond : {"clean", "blur", "noise", "lowcontrast", "uneven"}) {
    sets.push_back(postalSet("postnet", postnet, cond));
    sets.push_back(postalSet("fourstate", fourState, cond));
  }
  static PostalReader reader;
  const std::vector<NamedReader> readers = {
      {"Velk64", [](const Sample& s) { return reader.read(s); }, false}};
  velk::bench::runAll(sets, readers, &argc, argv);
  return 0;
}
