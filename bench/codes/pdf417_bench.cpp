// PDF417 read rate and median time per image: Velk64 through the driver's search (as velk-read
// runs it) and through the reader instance alone, beside zxing-cpp, on generated sets per
// condition (columns x levels x rotations: clean, blur, noise, low contrast, perspective,
// compact; full symbols turned in 15 degree steps) and on the corpus when present; the
// instance also runs with the print-quality measurement on, for its cost against it off.
// clang-format off
#include <ZXing/ReadBarcode.h>
// clang-format on
#include <zint.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "codes/driver.h"
#include "codes/pdf417/pdf417.h"
#include "core/core.h"
#include "harness.h"
#include "support/degrade.h"
#include "support/symbol_render.h"
#include "support/temp_folder.h"
#include "support/zint_symbols.h"

namespace {

using velk::bench::NamedReader;
using velk::bench::Sample;
using velk::bench::Set;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

Texts readDriver(const Sample& s) {
  Texts out;
  for (const auto& f : velk::codes::searchImage(s.image, depthOfSearch.load()))
    out.push_back(f.code.text);
  return out;
}

// The reader alone with the driver's options: texts with their zero bytes.
velk::codes::TPDF417_DecOpt* instance = nullptr;
// The same with the print-quality measurement on, for its cost.
velk::codes::TPDF417_DecOpt* measuring = nullptr;
Texts readWith(velk::codes::TPDF417_DecOpt* instance, const Sample& s) {
  std::vector<const uint8_t*> rows;
  for (int r = 0; r < s.image.rows; ++r) rows.push_back(s.image.ptr<uint8_t>(r));
  const int32_t n = velk::codes::PDF417_Decode(instance, s.image.rows, s.image.cols, rows.data());
  Texts out;
  for (int32_t i = 0; i < n; ++i) {
    const velk::codes::TPDF417_Info* info = velk::codes::PDF417_GetInfo(instance, i);
    if (info) out.emplace_back(info->text, size_t(info->length));
  }
  return out;
}
Texts readInstance(const Sample& s) { return readWith(instance, s); }
Texts readMeasuring(const Sample& s) { return readWith(measuring, s); }

Texts readZXing(const Sample& s) {
  return velk::bench::readZXing(s.image, ZXing::BarcodeFormat::PDF417);
}

velk::test::ModuleMatrix encodePdf417(const std::string& data, int columns, int level,
                                      bool compact) {
  velk::test::ZintRequest r;
  r.symbology = compact ? BARCODE_PDF417COMP : BARCODE_PDF417;
  r.data = data;
  r.option1 = level;
  r.option2 = columns;
  return velk::test::encodeWithZint(r);
}

// Conditions of the generated sets: what the rendered symbol goes through.
struct Condition {
  std::string name;
  double noise = 0, blur = 0, tilt = 0;
  bool lowContrast = false, compact = false;
};

std::vector<Set> generatedSets() {
  const std::vector<int> columns = {2, 5, 10, 20};
  const std::vector<int> levels = {1, 3, 5};
  const std::vector<double> angles = {0, 10, 45, 90, 180};
  const int modulePx = 3;
  const std::vector<Condition> conditions = {{"clean"},
                                             {"blur", 0, 0.45 * modulePx},
                                             {"noise12", 12},
                                             {"noise20", 20},
                                             {"lowcontrast", 0, 0, 0, true},
                                             {"perspective0.3", 0, 0, 0.3},
                                             {"perspective0.5", 0, 0, 0.5},
                                             {"compact", 0, 0, 0, false, true}};
  std::vector<Set> sets;
  for (const Condition& cond : conditions) {
    Set set{"generated/" + cond.name, {}, {}};
    int seed = 1;
    for (int c : columns)
      for (int level : levels)
        for (double a : angles) {
          const std::string data = "Velk64 PDF417 c" + std::to_string(c) + " L" +
                                   std::to_string(level) + " " + std::string(size_t(c * 8), 'p');
          const auto m = encodePdf417(data, c, level, cond.compact);
          if (!m.ok()) continue;
          velk::test::RenderOptions o;
          o.modulePx = modulePx;
          o.angleDeg = a;
          o.tilt = cond.tilt;
          o.rowHeights = true;
          o.quiet = cond.compact ? 24 : 6;
          cv::RNG rng(seed++);
          cv::Mat image = velk::test::renderModules(m, o).image;
          if (cond.blur > 0) image = velk::test::blurred(image, cond.blur);
          if (cond.noise > 0) image = velk::test::withNoise(image, cond.noise, rng);
          if (cond.lowContrast) image = velk::test::lowContrast(image, 100, 140);
          set.samples.push_back({image.clone(), data,
                                 "c" + std::to_string(c) + "L" + std::to_string(level) + "@" +
                                     std::to_string(int(a))});
        }
    sets.push_back(std::move(set));
  }
  // Full symbols turned all the way round in 15 degree steps, 2 to 4 pixels per module.
  Set turned{"generated/turned", {}, {}};
  for (int c : {3, 8})
    for (int px = 2; px <= 4; ++px)
      for (int a = 0; a < 360; a += 15) {
        const std::string data =
            "Velk64 turned c" + std::to_string(c) + " " + std::string(size_t(c * 6), 't');
        const auto m = encodePdf417(data, c, 2, false);
        if (!m.ok()) continue;
        velk::test::RenderOptions o;
        o.modulePx = px;
        o.angleDeg = a;
        o.rowHeights = true;
        o.quiet = 6;
        turned.samples.push_back(
            {velk::test::renderModules(m, o).image, data,
             "c" + std::to_string(c) + "px" + std::to_string(px) + "@" + std::to_string(a)});
      }
  sets.push_back(std::move(turned));
  return sets;
}

// Corpus images with .bin contents: bytes, compared exactly (the driver's text ends at a zero
// byte, the instance's does not).
Set binarySet(const fs::path& folder) {
  Set set{"corpus/" + folder.filename().string() + "-bin", {}, {}};
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& p : files) {
    if (p.extension() != ".png") continue;
    fs::path bin = p;
    bin.replace_extension(".bin");
    std::ifstream in(bin, std::ios::binary);
    if (!in) continue;
    std::stringstream ss;
    ss << in.rdbuf();
    cv::Mat img = cv::imread(p.string(), cv::IMREAD_GRAYSCALE);
    if (!img.empty()) set.samples.push_back({img.clone(), ss.str(), p.filename().string()});
  }
  return set;
}

std::string plain(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}
bool lenient(const std::string& read, const std::string& expected) {
  return plain(read) == plain(expected);
}

}  // namespace

int main(int argc, char** argv) {
  velk::test::TempFolder data;  // the engine reads (and may write) its settings there
  PathToSaveFiles = data.path();
  if (ReloadLibraryDM() != ReturnCode::Ok) {
    std::fprintf(stderr, "bench_codes_pdf417: the code engine could not be loaded\n");
    return 1;
  }
  for (auto& on : OptCodeOn) on = false;
  OptCodeOn[toIndex(velk::codes::CodeOn::PDF417)] = true;
  velk::codes::TPDF417_DecOpt* reader = velk::codes::PDF417_CreateDecoder(2000, 2000);
  const velk::codes::TPDF417_OptMode driverOptions{10, 0, 0, 2, 0, 0, 4};
  instance = velk::codes::PDF417_CreateDecOpt(reader, &driverOptions);
  const velk::codes::TPDF417_OptMode qualityOptions{10, 0, 1, 2, 0, 0, 4};
  measuring = velk::codes::PDF417_CreateDecOpt(reader, &qualityOptions);

  std::vector<Set> sets = generatedSets();
  // VELK_PDF417_WRITE=FOLDER writes the generated images there and ends.
  if (velk::bench::writeSetsIfAsked(sets, "VELK_PDF417_WRITE")) return 0;
  for (const auto& folder : velk::bench::corpusFolders("pdf417-")) {
    sets.push_back(velk::bench::corpusSet(folder, lenient));
    Set bin = binarySet(folder);
    if (!bin.samples.empty()) sets.push_back(std::move(bin));
  }
  const std::vector<NamedReader> readers = {{"velk64-driver", readDriver},
                                            {"velk64-instance", readInstance},
                                            {"velk64-quality", readMeasuring},
                                            {"zxing", readZXing, true}};
  velk::bench::runAll(sets, readers, &argc, argv);
  velk::codes::PDF417_DeleteDecoder(&reader);
  DisconnectDM();
  return 0;
}
