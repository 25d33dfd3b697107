// QR Code read rate and median time per image: Velk64 (the search velk-read runs) beside
// zxing-cpp and zbar, on generated sets per condition (versions x rotations, both polarities)
// and on the real images of the corpus when present, their texts compared in letters and digits
// (byte segments are handed on as bytes, while the corpus writes its texts in UTF-8). MicroQR
// sets (M1..M4 x rotations per condition, and the MicroQR corpus) have zxing-cpp's MicroQR
// reader as their peer; zbar reads no MicroQR.
// zbar first: zxing-cpp defines macros that clash with zbar's class names.
#include <zbar.h>
// clang-format off
#include <ZXing/ReadBarcode.h>
// clang-format on

#include <cstdio>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "codes/driver.h"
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

Texts readVelk(const Sample& s) {
  Texts out;
  for (const auto& f : velk::codes::searchImage(s.image, depthOfSearch.load()))
    out.push_back(f.code.text);
  return out;
}

// Both peers read dark on light only here: they get the image and then its negative, as
// Velk64 searches both polarities.
Texts bothPolarities(const Sample& s, const std::function<Texts(const cv::Mat&)>& read) {
  Texts out = read(s.image);
  if (!out.empty()) return out;
  cv::Mat negative;
  cv::bitwise_not(s.image, negative);
  return read(negative);
}

Texts readZXing(const Sample& s) {
  return bothPolarities(s, [](const cv::Mat& image) {
    return velk::bench::readZXing(image, ZXing::BarcodeFormat::QRCode);
  });
}

Texts readZbar(const Sample& s) {
  return bothPolarities(s, [](const cv::Mat& image) {
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::Image z(image.cols, image.rows, "Y800", image.data, size_t(image.total()));
    scanner.scan(z);
    Texts out;
    for (auto symbol = z.symbol_begin(); symbol != z.symbol_end(); ++symbol)
      out.push_back(symbol->get_data());
    return out;
  });
}

// zxing-cpp's MicroQR reader, both polarities.
Texts readZXingMicro(const Sample& s) {
  return bothPolarities(s, [](const cv::Mat& image) {
    return velk::bench::readZXing(image, ZXing::BarcodeFormat::MicroQRCode);
  });
}

// Generated symbols: versions x rotations per condition, dark on light and light on dark.
std::vector<Set> generatedSets() {
  const std::vector<int> versions = {1, 3, 6, 10, 15, 25};
  const std::vector<double> angles = {0, 15, 45, 90, 160, 290};
  const int modulePx = 4;
  std::vector<Set> sets;
  for (const std::string cond : {"clean", "blur", "noise", "lowcontrast", "perspective"})
    for (bool lightOnDark : {false, true}) {
      Set set{"generated/" + cond + (lightOnDark ? "-inverted" : ""), {}, {}};
      int seed = 1;
      for (int v : versions)
        for (double a : angles) {
          velk::test::QrSymbolRequest q;
          q.version = v;
          q.level = 2;
          q.data = "Velk64 QR v" + std::to_string(v) + " " + std::string(size_t(v * 6), 'q');
          const auto m = velk::test::encodeQr(q);
          if (!m.ok()) continue;
          velk::test::RenderOptions o;
          o.modulePx = modulePx;
          o.angleDeg = a;
          o.lightOnDark = lightOnDark;
          cv::RNG rng(seed++);
          const cv::Mat image =
              velk::test::degrade(velk::test::renderModules(m, o).image, cond, modulePx, rng);
          set.samples.push_back(
              {image.clone(), q.data, "v" + std::to_string(v) + "@" + std::to_string(int(a))});
        }
      sets.push_back(std::move(set));
    }
  return sets;
}

// Generated MicroQR symbols: M1..M4 x rotations per condition, dark on light.
std::vector<Set> microSets() {
  const std::vector<double> angles = {0, 15, 45, 90, 160, 290};
  static const char* kTexts[4] = {"12345", "MICRO", "Velk64 M3", "Velk64 MicroQR M4"};
  const int modulePx = 5;
  std::vector<Set> sets;
  for (const std::string cond : {"clean", "blur", "noise", "lowcontrast", "perspective"}) {
    Set set{"micro/" + cond, {}, {}};
    int seed = 1;
    for (int number = 1; number <= 4; ++number)
      for (double a : angles) {
        velk::test::QrSymbolRequest q;
        q.micro = true;
        q.version = number;
        q.data = kTexts[number - 1];
        const auto m = velk::test::encodeQr(q);
        if (!m.ok()) continue;
        velk::test::RenderOptions o;
        o.modulePx = modulePx;
        o.angleDeg = a;
        cv::RNG rng(seed++);
        const cv::Mat image =
            velk::test::degrade(velk::test::renderModules(m, o).image, cond, modulePx, rng);
        set.samples.push_back(
            {image.clone(), q.data, "M" + std::to_string(number) + "@" + std::to_string(int(a))});
      }
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace

int main(int argc, char** argv) {
  velk::test::TempFolder data;  // the engine reads (and may write) its settings there
  PathToSaveFiles = data.path();
  if (ReloadLibraryDM() != ReturnCode::Ok) {
    std::fprintf(stderr, "bench_qr: the code engine could not be loaded\n");
    return 1;
  }
  for (auto& on : OptCodeOn) on = false;
  OptCodeOn[toIndex(velk::codes::CodeOn::QR)] = true;

  std::vector<Set> sets = generatedSets();
  std::vector<Set> micro = microSets();
  // VELK_QR_WRITE=FOLDER writes the generated QR and MicroQR images there and ends.
  std::vector<Set> generated = sets;
  generated.insert(generated.end(), micro.begin(), micro.end());
  if (velk::bench::writeSetsIfAsked(generated, "VELK_QR_WRITE")) {
    DisconnectDM();
    return 0;
  }
  for (const auto& folder : velk::bench::corpusFolders("qrcode-"))
    sets.push_back(velk::bench::corpusSet(folder, velk::bench::sameComparable));
  for (Set& set : micro) sets.push_back(std::move(set));
  for (const auto& folder : velk::bench::corpusFolders("microqrcode-"))
    sets.push_back(velk::bench::corpusSet(folder, velk::bench::sameComparable));

  const std::vector<NamedReader> readers = {{"velk64", readVelk},
                                            {"zxing", readZXing, true},
                                            {"zbar", readZbar, true},
                                            {"zxing-micro", readZXingMicro, true}};
  velk::bench::runAll(sets, readers, &argc, argv);
  DisconnectDM();
  return 0;
}
