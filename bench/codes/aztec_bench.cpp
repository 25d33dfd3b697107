// Aztec read rate and median time per image: the Aztec reader's own calls beside zxing-cpp, on
// generated sets (compact and full-range sizes x rotations per condition, 3 to 6 px per
// module) and on the real images of the corpus when present (runes count as misses).
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "codes/aztec/aztec.h"
#include "codes/common/engine_flag.h"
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

constexpr int kZintAztec = 92;  // BARCODE_AZTEC

// One reader instance for the largest image of the run, as the driver keeps one.
TAZ_DecOpt* instance = nullptr;

Texts readVelk(const Sample& s) {
  std::vector<const uint8_t*> rows(size_t(s.image.rows));
  for (int y = 0; y < s.image.rows; ++y) rows[size_t(y)] = s.image.ptr<uint8_t>(y);
  Texts out;
  if (AZ_Decode(instance, s.image.rows, s.image.cols, rows.data()) == 1)
    if (const TAZ_Info* r = AZ_GetInfo(instance, 0)) out.emplace_back(r->text, size_t(r->length));
  return out;
}

Texts readZXing(const Sample& s) {
  return velk::bench::readZXing(s.image, ZXing::BarcodeFormat::Aztec);
}

// Letters and digits only, as the corpus asks where conventions differ.
bool lenientSame(const std::string& read, const std::string& expected) {
  auto strip = [](const std::string& t) {
    std::string out;
    for (unsigned char c : t)
      if (std::isalnum(c)) out += char(c);
    return out;
  };
  return strip(read) == strip(expected);
}

std::vector<Set> generatedSets() {
  // zint's size option: 1-4 compact layers, 5-36 full-range (layers 1-32).
  const std::vector<int> sizes = {1, 2, 4, 5, 8, 12, 18, 26};
  const std::vector<double> angles = {0, 17, 90, 133, 250};
  const std::vector<int> modulePx = {3, 4, 5, 6};
  std::vector<Set> sets;
  // "blur" (0.45 module) greys the bull's eye's one-module centre into the threshold's dead
  // band, where it turns light; "blur0.35" is the milder blur beside it.
  for (const std::string cond : {"clean", "blur", "blur0.35", "noise", "lowcontrast", "perspective",
                                 "inverted", "mirrored"}) {
    Set set{"generated/" + cond, {}, {}};
    int n = 0;
    for (int size : sizes) {
      std::string text;
      const int length = size <= 4 ? 3 + 4 * size : 4 + 6 * (size - 4);
      for (int i = 0; i < length; ++i) text += "Aztec 0123456789 reader -+ "[i % 27];
      velk::test::ZintRequest request;
      request.symbology = kZintAztec;
      request.data = text;
      request.option2 = size;
      const velk::test::ModuleMatrix m = velk::test::encodeWithZint(request);
      if (!m.ok()) continue;
      for (double a : angles) {
        velk::test::RenderOptions o;
        o.modulePx = modulePx[size_t(n++) % modulePx.size()];
        o.angleDeg = a;
        cv::Mat img = velk::test::renderModules(m, o).image;
        cv::RNG rng(n);
        if (cond == "mirrored")
          cv::flip(img, img, 1);
        else if (cond == "blur0.35")
          img = velk::test::blurred(img, 0.35 * o.modulePx);
        else
          img = velk::test::degrade(img, cond, o.modulePx, rng);
        set.samples.push_back({img.clone(), text,
                               "size" + std::to_string(size) + "@" + std::to_string(int(a)) + "/" +
                                   std::to_string(o.modulePx) + "px"});
      }
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Set> sets = generatedSets();
  for (const auto& folder : velk::bench::corpusFolders("aztec-"))
    sets.push_back(velk::bench::corpusSet(folder, lenientSame));
  int rows = 1, cols = 1;
  for (const Set& set : sets)
    for (const Sample& s : set.samples) {
      rows = std::max(rows, s.image.rows);
      cols = std::max(cols, s.image.cols);
    }
  markCodeEngineStarted();
  TAZ_Decoder* handle = AZ_CreateDecoder(rows, cols);
  const TAZ_OptMode options{10, 0, 0, 0, 0, 0, 0, 0, 0};
  instance = AZ_CreateDecOpt(handle, &options);
  if (!instance) {
    std::fprintf(stderr, "bench_aztec: no reader instance for %d x %d\n", rows, cols);
    return 1;
  }
  const std::vector<NamedReader> readers = {{"velk64", readVelk}, {"zxing", readZXing, true}};
  velk::bench::runAll(sets, readers, &argc, argv);
  AZ_DeleteDecoder(&handle);
  return 0;
}
