// Postal read rate and median time per image: Velk64's linear reader alone with its postal
// symbologies (POSTNET, the four-state code, Intelligent Mail), on zint symbols at their row
// heights, 6 to 12 px per bar pitch, upright, turned and tilted, degraded, in camera-sized
// frames. Intelligent Mail is read with no repair (option8 0) and with up to four repaired
// characters (option8 4), also on symbols with damaged bars. No peer on this machine reads
// postal codes (zxing-cpp and zbar have no height-modulated symbologies), so there is nothing
// to compare against.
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

// One context with one instance per option set, tried in order until one reads.
struct PostalReader {
  TL_DecOpt* handle = nullptr;
  std::vector<TL_DecOpt*> instances;
  explicit PostalReader(const std::vector<TL_OptMode>& options) {
    markCodeEngineStarted();
    handle = L_CreateDecoder(0, 0);
    for (const TL_OptMode& o : options) instances.push_back(L_CreateDecOpt(handle, &o));
  }
  ~PostalReader() { L_DeleteDecoder(handle); }
  Texts read(const Sample& s) const {
    std::vector<const uint8_t*> rows(s.image.rows);
    for (int r = 0; r < s.image.rows; ++r) rows[r] = s.image.ptr<uint8_t>(r);
    Texts out;
    for (TL_DecOpt* instance : instances) {
      if (L_Decode(instance, s.image.rows, s.image.cols, rows.data()) < 0) continue;
      const TL_ImageInfo* info = L_GetImageInfo(instance);
      for (int32_t i = 0; info && i < info->count; ++i)
        if (const TL_Info* r = L_GetInfo(instance, i)) out.emplace_back(r->text, r->length);
      if (!out.empty()) break;
    }
    return out;
  }
};

TL_OptMode postalOptions(LinearSymbology symbology, int32_t option18 = 65, int32_t option8 = 2) {
  TL_OptMode o = kLinearCreateDefaults;
  o.symbology = static_cast<int32_t>(symbology);
  o.option18 = option18;
  o.option8 = option8;
  return o;
}

// The reader's text for zint's "tracking" or "tracking-routing".
std::string imailText(const std::string& data) {
  const std::string t = data.substr(0, 20);
  const size_t dash = data.find('-');
  return t.substr(0, 2) + "-" + t.substr(2, 3) + "-" + t.substr(5, 6) + "-" + t.substr(11, 9) +
         "-" + (dash == std::string::npos ? "" : data.substr(dash + 1));
}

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

// Flips the ascender or descender of `damaged` bars spread over the symbol.
void damageBars(velk::test::ModuleMatrix& m, int damaged) {
  static constexpr int kBars[4][2] = {{2, 0}, {9, 1}, {30, 0}, {45, 0}};
  for (int i = 0; i < damaged && i < 4; ++i) {
    uint8_t& module = m.at(kBars[i][1] ? m.rows - 1 : 0, 2 * kBars[i][0]);
    module = module ? 0 : 1;
  }
}

Set postalSet(const std::string& name, const std::vector<Symbol>& symbols, const std::string& cond,
              int damaged = 0) {
  Set set{name + "/" + cond, {}, {}};
  int seed = 1;
  for (const Symbol& s : symbols) {
    velk::test::ZintRequest request;
    request.symbology = s.zint;
    request.data = s.data;
    velk::test::ModuleMatrix m = velk::test::encodeWithZint(request);
    if (!m.ok()) continue;
    damageBars(m, damaged);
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
  std::vector<Symbol> imail;
  for (const char* data : {"00270123456200800001", "01234567094987654321-01234",
                           "41123456789012345678-987654321", "01234567094987654321-01234567891"})
    imail.push_back({BARCODE_USPS_IMAIL, data, imailText(data)});
  std::vector<Set> sets;
  for (const std::string cond : {"clean", "blur", "noise", "lowcontrast", "uneven"}) {
    sets.push_back(postalSet("postnet", postnet, cond));
    sets.push_back(postalSet("fourstate", fourState, cond));
    sets.push_back(postalSet("imail", imail, cond));
  }
  // Bars damaged in two and in four characters: only repairs read them.
  sets.push_back(postalSet("imail-2damaged", imail, "clean", 2));
  sets.push_back(postalSet("imail-4damaged", imail, "clean", 4));
  // POSTNET, then the four-state code of any bar count; Intelligent Mail alone.
  static PostalReader reader(
      {postalOptions(LinearSymbology::Postnet), postalOptions(LinearSymbology::FourStateRS, 99)});
  static PostalReader noRepair({postalOptions(LinearSymbology::IntelligentMail, 65, 0)});
  static PostalReader repair4({postalOptions(LinearSymbology::IntelligentMail, 65, 4)});
  const std::vector<NamedReader> readers = {
      {"Velk64", [](const Sample& s) { return reader.read(s); }, false},
      {"Velk64 IMB option8=0", [](const Sample& s) { return noRepair.read(s); }, false},
      {"Velk64 IMB option8=4", [](const Sample& s) { return repair4.read(s); }, false}};
  velk::bench::runAll(sets, readers, &argc, argv);
  return 0;
}
