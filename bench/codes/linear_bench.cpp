// 1-D read rate and median time per image: Velk64's search (depth 1 and 3) beside zxing-cpp and
// zbar, on generated symbols (every symbology, 1.5 to 4 px per module, rotated, degraded, in
// camera-sized frames) and on the real-world linear corpus when present.
#include <benchmark/benchmark.h>
#include <zbar.h>
#include <zint.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codes/codes.h"
#include "codes/driver.h"
#include "codes/linear/linear_context.h"
#include "core/core.h"
#include "harness.h"
#include "support/degrade.h"
#include "support/linear_render.h"
#include "support/temp_folder.h"

namespace {

using velk::bench::NamedReader;
using velk::bench::Sample;
using velk::bench::Set;
using Texts = std::vector<std::string>;

Texts readVelk(const Sample& s, int depth) {
  Texts out;
  for (const auto& f : velk::codes::searchImage(s.image, depth)) out.push_back(f.code.text);
  return out;
}

sigjmp_buf zxingAborted;

void onZXingAbort(int) { siglongjmp(zxingAborted, 1); }

// One symbol per image: the peer's own de-duplication of several linear reads asserts. Its
// comparison of DataBar reads asserts even so on some images (rss14-1 among them): the abort
// is caught and the image counts as read nothing, so that the run goes on.
Texts readZXing(const Sample& s) {
  struct sigaction guard = {}, before = {};
  guard.sa_handler = onZXingAbort;
  sigemptyset(&guard.sa_mask);
  sigaction(SIGABRT, &guard, &before);
  Texts out;
  if (sigsetjmp(zxingAborted, 1) == 0)
    out = velk::bench::readZXing(s.image, ZXing::BarcodeFormat::LinearCodes, true);
  sigaction(SIGABRT, &before, nullptr);
  return out;
}

Texts readZbar(const Sample& s) {
  zbar::ImageScanner scanner;
  scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::Image image(s.image.cols, s.image.rows, "Y800", s.image.data,
                    static_cast<unsigned long>(s.image.total()));
  scanner.scan(image);
  Texts out;
  for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol)
    out.push_back(symbol->get_data());
  image.set_data(nullptr, 0);
  return out;
}

struct Symbol {
  int zint;
  std::string data, text;
  int inputMode = 0;
};

std::vector<Set> generatedSets() {
  const std::vector<Symbol> symbols = {
      {BARCODE_CODE128, "Velk64-bench", "Velk64-bench"},
      {BARCODE_CODE128, "20261215134500", "20261215134500"},
      {BARCODE_GS1_128, "[01]09501101530003", "0109501101530003", GS1_MODE},
      {BARCODE_CODE39, "VELK-39", "VELK-39"},
      {BARCODE_CODE93, "VELK93", "VELK93"},
      {BARCODE_CODABAR, "A123456B", "A123456B"},
      {BARCODE_C25INTER, "12345678", "12345678"},
      {BARCODE_EANX, "590123412345", "5901234123457"},
      {BARCODE_UPCA, "01234567890", "012345678905"},
      {BARCODE_EANX, "9638507", "96385074"},
      {BARCODE_UPCE, "0123456", "01234565"},
  };
  const std::vector<double> sizes = {1.5, 2.0, 3.0, 4.0};
  const std::vector<double> angles = {0, 20, 45, 90, 160};
  std::vector<Set> sets;
  for (const std::string cond : {"clean", "blur", "noise", "lowcontrast", "uneven"}) {
    Set set{"generated/" + cond, {}, velk::bench::sameComparable};
    int seed = 1;
    for (const Symbol& s : symbols)
      for (double px : sizes)
        for (double a : angles) {
          velk::test::ZintRequest request;
          request.symbology = s.zint;
          request.data = s.data;
          request.inputMode = s.inputMode;
          velk::test::LinearRenderStyle style;
          style.modulePx = px;
          style.angleDeg = a;
          // Frames of a few camera sizes, the symbol somewhere off centre.
          const int cols = seed % 3 == 0 ? 2592 : seed % 3 == 1 ? 1280 : 640;
          const int rows = cols * 3 / 4;
          cv::Mat frame(rows, cols, CV_8UC1, cv::Scalar(255));
          velk::test::drawLinear(frame,
                                 velk::test::linearPattern(velk::test::encodeWithZint(request)),
                                 style, cv::Point2d(cols * 0.45, rows * 0.55));
          cv::RNG rng(seed++);
          set.samples.push_back({velk::test::degrade(frame, cond, px, rng).clone(), s.text,
                                 s.text + "@" + std::to_string(px) + "/" + std::to_string(int(a))});
        }
    sets.push_back(std::move(set));
  }
  return sets;
}

// GS1 texts compare without parentheses; a bare GTIN-14 (as some peers give DataBar) may be
// "01" + it, and an element string of 14 digits (AI 10 and its value) stands as it is.
bool sameGs1(const std::string& read, const std::string& expected) {
  const std::string r = velk::bench::comparableText(read);
  const std::string e = velk::bench::comparableText(expected);
  const bool gtin = r.size() == 14 && r.find_first_not_of("0123456789") == std::string::npos;
  return r == e || (gtin && "01" + r == e);
}

// DataBar kinds by condition: each symbol at 2 to 4 px per module and four angles in a 640 x 480
// frame, and ("wide") small in a flat light 1920 x 1080 frame, as a camera sees a label.
std::vector<Set> dataBarSets() {
  struct Kind {
    const char* name;
    int zint;
    std::string data, text;
    float height;  // modules; 0 zint's own
    int inputMode = 0;
    int columns = 0;  // Expanded Stacked: segment pairs a row
  };
  const std::vector<Kind> kinds = {
      {"omni", BARCODE_DBAR_OMN, "2401234567890", "0124012345678905", 0.0f},
      {"truncated", BARCODE_DBAR_OMN, "0012345678905", "0100123456789050", 13.0f},
      {"stacked", BARCODE_DBAR_STK, "0401234567890", "0104012345678901", 0.0f},
      {"stackedomni", BARCODE_DBAR_OMNSTK, "0401234567890", "0104012345678901", 0.0f},
      {"limited", BARCODE_DBAR_LTD, "1501234567890", "0115012345678907", 0.0f},
      {"expanded", BARCODE_DBAR_EXP, "[01]98898765432106[3202]012345[15]991231",
       "0198898765432106320201234515991231", 0.0f, GS1_MODE},
      {"expandedstacked", BARCODE_DBAR_EXPSTK, "[01]00012345678905[10]ABC-123/X*[21]12",
       "010001234567890510ABC123X2112", 0.0f, GS1_MODE, 2},
  };
  std::vector<Set> sets;
  for (const Kind& k : kinds)
    // No "noise": zxing-cpp's result comparison asserts on the DataBar reads of noisy frames.
    // "grain": a camera's ground, light grey with a few grey levels of noise; the region
    // driver's contrast sees none on a flat white ground beside a small symbol.
    for (const std::string cond : {"clean", "blur", "lowcontrast", "grain", "wide"}) {
      Set set{std::string("databar-") + k.name + "/" + cond, {}, sameGs1};
      int seed = 1;
      velk::test::ZintRequest request;
      request.symbology = k.zint;
      request.data = k.data;
      request.height = k.height;
      request.inputMode = k.inputMode;
      request.option2 = k.columns;
      const velk::test::ModuleMatrix symbol = velk::test::encodeWithZint(request);
      for (double px : {2.0, 3.0, 4.0})
        for (double a : {0.0, 20.0, 90.0, 160.0}) {
          velk::test::LinearRenderStyle style;
          style.modulePx = px;
          style.angleDeg = a;
          const bool grain = cond == "grain", wide = cond == "wide";
          // 640 x 480, or as much wider (4:3) as an Expanded symbol needs.
          const int cols = std::max(640, static_cast<int>(1.3 * px * symbol.cols));
          const cv::Size size = wide ? cv::Size(1920, 1080) : cv::Size(cols, cols * 3 / 4);
          cv::Mat frame(size, CV_8UC1, cv::Scalar(grain ? 240 : 255));
          velk::test::drawStacked(
              frame, symbol, style,
              wide ? cv::Point2d(860, 600) : cv::Point2d(size.width / 2, size.height / 2));
          cv::RNG rng(seed++);
          const cv::Mat image = grain  ? velk::test::withNoise(frame, 3.0, rng)
                                : wide ? velk::test::degrade(frame, "blur", px, rng)
                                       : velk::test::degrade(frame, cond, px, rng);
          set.samples.push_back(
              {image.clone(), k.text,
               std::string(k.name) + "@" + std::to_string(px) + "/" + std::to_string(int(a))});
        }
      sets.push_back(std::move(set));
    }
  return sets;
}

// The linear part of a composite's text (before "|"), as sameGs1 compares it.
bool sameLinearPart(const std::string& read, const std::string& expected) {
  return sameGs1(read.substr(0, read.find('|')), expected.substr(0, expected.find('|')));
}

// DataBar composites (CC-A and CC-B) by condition, in 640 x 480 frames: each set twice, once
// scored on the whole text (linear text, "|", element string) and once on the linear part.
// Neither peer reads a component: zbar gives the linear part alone, and zxing-cpp reads neither
// part of these composites (it does read the plain DataBar sets).
std::vector<Set> compositeSets() {
  struct Kind {
    const char* name;
    int zint;
    std::string primary, data, text;
    int component;  // 1 CC-A, 2 CC-B
  };
  const char fnc1 = 0x0F;
  const std::vector<Kind> kinds = {
      {"omni-cca", BARCODE_DBAR_OMN_CC, "2401234567890", "[21]A12345678",
       "0124012345678905|21A12345678", 1},
      {"limited-ccb", BARCODE_DBAR_LTD_CC, "1501234567890", "[17]050101[10]ABC123",
       "0115012345678907|1705010110ABC123", 2},
      {"expanded-cca", BARCODE_DBAR_EXP_CC, "[01]98898765432106", "[21]ab%&cd[22]xyz",
       "0198898765432106|21ab%&cd" + std::string(1, fnc1) + "22xyz", 1},
      {"stacked-cca", BARCODE_DBAR_STK_CC, "0401234567890", "[11]991231[10]LOT7",
       "0104012345678901|1199123110LOT7", 1},
  };
  std::vector<Set> sets;
  for (const Kind& k : kinds)
    for (const std::string cond : {"clean", "blur", "lowcontrast"}) {
      Set full{std::string("composite-") + k.name + "/" + cond, {}, velk::bench::sameComparable};
      Set linear{std::string("composite-") + k.name + "-linearpart/" + cond, {}, sameLinearPart};
      int seed = 1;
      velk::test::ZintRequest request;
      request.symbology = k.zint;
      request.primary = k.primary;
      request.data = k.data;
      request.option1 = k.component;
      request.inputMode = GS1_MODE;
      const velk::test::ModuleMatrix symbol = velk::test::encodeWithZint(request);
      for (double px : {3.0, 4.0})
        for (double a : {0.0, 10.0, 90.0, 180.0}) {
          velk::test::LinearRenderStyle style;
          style.modulePx = px;
          style.angleDeg = a;
          cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(255));
          velk::test::drawStacked(frame, symbol, style, cv::Point2d(320, 240));
          cv::RNG rng(seed++);
          const cv::Mat image = velk::test::degrade(frame, cond, px, rng).clone();
          const std::string name =
              std::string(k.name) + "@" + std::to_string(px) + "/" + std::to_string(int(a));
          full.samples.push_back({image, k.text, name});
          linear.samples.push_back({image, k.text, name});
        }
      sets.push_back(std::move(full));
      sets.push_back(std::move(linear));
    }
  return sets;
}

// Region localisation alone, per frame: what the DataBar slot costs every search. A frame of
// paper-grey noise with one Code 128 symbol, at three camera sizes.
void localisation(benchmark::State& state, int cols, int rows) {
  cv::Mat frame(rows, cols, CV_8UC1);
  cv::RNG rng(7);
  rng.fill(frame, cv::RNG::NORMAL, 200, 5);
  velk::test::ZintRequest request;
  request.symbology = BARCODE_CODE128;
  request.data = "Velk64-regions";
  velk::test::LinearRenderStyle style;
  style.modulePx = 3;
  style.angleDeg = 20;
  velk::test::drawLinear(frame, velk::test::linearPattern(velk::test::encodeWithZint(request)),
                         style, cv::Point2d(cols * 0.45, rows * 0.55));
  std::vector<const uint8_t*> rowPointers(rows);
  for (int r = 0; r < rows; ++r) rowPointers[r] = frame.ptr<uint8_t>(r);
  const auto decoder = std::make_unique<velk::codes::TL_Decoder>();
  decoder->rows = rows;
  decoder->cols = cols;
  decoder->rowPointers = rowPointers.data();
  int32_t found = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        found = velk::codes::L_FindCodeRegions(decoder.get(), 0, 0, cols - 1, rows - 1, 80));
  state.counters["regions"] = found;
}

}  // namespace

int main(int argc, char** argv) {
  velk::test::TempFolder data;
  PathToSaveFiles = data.path();
  if (ReloadLibraryDM() != ReturnCode::Ok) {
    std::fprintf(stderr, "bench_linear: the code engine could not be loaded\n");
    return 1;
  }
  for (auto& on : OptCodeOn) on = false;
  OptCodeOn[toIndex(velk::codes::CodeOn::LinearAll)] = true;
  OptCodeOn[toIndex(velk::codes::CodeOn::DataBar)] = true;
  OptCodeOn[toIndex(velk::codes::CodeOn::Pharmacode)] = true;

  std::vector<Set> sets = generatedSets();
  for (const char* prefix :
       {"ean13-", "ean8-", "upca-", "upce-", "code128-", "code39-", "codabar-", "itf-"})
    for (const auto& folder : velk::bench::corpusFolders(prefix))
      sets.push_back(velk::bench::corpusSet(folder, velk::bench::sameComparable));
  for (Set& set : dataBarSets()) sets.push_back(std::move(set));
  for (Set& set : compositeSets()) sets.push_back(std::move(set));
  for (const char* prefix : {"rss14-", "rssexpanded-", "rssexpandedstacked-", "databarltd-"})
    for (const auto& folder : velk::bench::corpusFolders(prefix))
      sets.push_back(velk::bench::corpusSet(folder, sameGs1));

  const std::vector<NamedReader> readers = {
      {"velk64-depth1", [](const Sample& s) { return readVelk(s, 1); }},
      {"velk64-depth3", [](const Sample& s) { return readVelk(s, 3); }},
      {"zxing", readZXing, true},
      {"zbar", readZbar, true}};
  for (const auto& [cols, rows] :
       std::vector<std::pair<int, int>>{{640, 480}, {2592, 1944}, {5000, 8000}})
    benchmark::RegisterBenchmark(
        ("localisation/" + std::to_string(cols) + "x" + std::to_string(rows)).c_str(), localisation,
        cols, rows)
        ->Unit(benchmark::kMillisecond);
  velk::bench::runAll(sets, readers, &argc, argv);
  DisconnectDM();
  return 0;
}
