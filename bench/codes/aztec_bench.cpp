// Aztec read rate, wrong texts, median and mean time per image: the Aztec reader's own calls
// beside zxing-cpp, on generated sets (compact and full-range sizes x rotations per condition,
// 3 to 6 px per module; clean symbols at each of 2 to 6 px per module; images without a symbol,
// where only the wrong texts count) and on the real images of the corpus when present (runes
// count as misses).
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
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

velk::test::ModuleMatrix sizedSymbol(int size, std::string& text) {
  text.clear();
  const int length = size <= 4 ? 3 + 4 * size : 4 + 6 * (size - 4);
  for (int i = 0; i < length; ++i) text += "Aztec 0123456789 reader -+ "[i % 27];
  velk::test::ZintRequest request;
  request.symbology = kZintAztec;
  request.data = text;
  request.option2 = size;
  return velk::test::encodeWithZint(request);
}

// zint's size option: 1-4 compact layers, 5-36 full-range (layers 1-32).
const std::vector<int> kSizes = {1, 2, 3, 4, 5, 8, 12, 18, 26, 36};
const std::vector<double> kAngles = {0, 17, 90, 133, 250};

// Clean symbols of every size and angle at one module size each.
std::vector<Set> moduleSizeSets() {
  std::vector<Set> sets;
  for (int px = 2; px <= 6; ++px) {
    Set set{"generated/" + std::to_string(px) + "px", {}, {}};
    for (int size : kSizes) {
      std::string text;
      const velk::test::ModuleMatrix m = sizedSymbol(size, text);
      if (!m.ok()) continue;
      for (double a : kAngles) {
        velk::test::RenderOptions o;
        o.modulePx = px;
        o.angleDeg = a;
        set.samples.push_back({velk::test::renderModules(m, o).image.clone(), text,
                               "size" + std::to_string(size) + "@" + std::to_string(int(a))});
      }
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

// Images without an Aztec symbol (an empty expected text): any text read is a wrong one.
Set negativeSet() {
  Set set{"generated/negative", {}, {}};
  cv::RNG rng(11);
  cv::Mat noise(300, 400, CV_8UC1);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  set.samples.push_back({noise, "", "noise"});
  cv::Mat blank(300, 400, CV_8UC1, cv::Scalar(200));
  set.samples.push_back({blank, "", "blank"});
  cv::Mat rings(300, 400, CV_8UC1, cv::Scalar(255));
  for (int r = 140; r > 0; r -= 10)  // round rings: deep, but no square bull's eye
    cv::circle(rings, {200, 150}, r, cv::Scalar(r % 20 ? 255 : 0), cv::FILLED);
  set.samples.push_back({rings, "", "round rings"});
  cv::Mat checker(300, 400, CV_8UC1);
  for (int y = 0; y < checker.rows; ++y)
    for (int x = 0; x < checker.cols; ++x) checker.at<uint8_t>(y, x) = ((x / 4 + y / 4) % 2) * 255;
  set.samples.push_back({checker, "", "checkerboard"});
  for (int symbology : {58, 71}) {  // a QR Code and a DataMatrix symbol
    velk::test::ZintRequest request;
    request.symbology = symbology;
    request.data = "Not an Aztec symbol 0123456789";
    const velk::test::ModuleMatrix m = velk::test::encodeWithZint(request);
    if (!m.ok()) continue;
    for (double a : kAngles) {
      velk::test::RenderOptions o;
      o.modulePx = 4;
      o.angleDeg = a;
      set.samples.push_back({velk::test::renderModules(m, o).image.clone(), "",
                             std::to_string(symbology) + "@" + std::to_string(int(a))});
    }
  }
  return set;
}

std::vector<Set> generatedSets() {
  const std::vector<int> modulePx = {3, 4, 5, 6};
  std::vector<Set> sets;
  // "blur" (0.45 module) greys the bull's eye's one-module centre into the threshold's dead
  // band, where it turns light; "blur0.35" is the milder blur beside it.
  for (const std::string cond : {"clean", "blur", "blur0.35", "noise", "lowcontrast", "perspective",
                                 "inverted", "mirrored"}) {
    Set set{"generated/" + cond, {}, {}};
    int n = 0;
    for (int size : kSizes) {
      std::string text;
      const velk::test::ModuleMatrix m = sizedSymbol(size, text);
      if (!m.ok()) continue;
      for (double a : kAngles) {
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
  for (Set& set : moduleSizeSets()) sets.push_back(std::move(set));
  sets.push_back(negativeSet());
  return sets;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Set> sets = generatedSets();
  // VELK_AZTEC_WRITE=FOLDER writes the generated images there and ends.
  if (velk::bench::writeSetsIfAsked(sets, "VELK_AZTEC_WRITE")) return 0;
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
