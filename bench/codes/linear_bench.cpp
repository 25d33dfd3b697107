// 1-D read rate, wrong texts, and mean and median time per image: Velk64's search (depth 1 and 3)
// beside zxing-cpp and zbar, on generated symbols (every symbology, 1.5 to 4 px per module,
// rotated, degraded, in camera-sized frames; the DataBar kinds; frames without DataBar) and on the
// real-world linear corpus when present.
#include <benchmark/benchmark.h>
#include <zbar.h>
#include <zint.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>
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

// The frames of the sets without DataBar (noDataBarSets) are read twice: their samples named
// "databar-off/..." with the DataBar reader switched off, to show what the DataBar slot adds.
Texts readVelk(const Sample& s, int depth) {
  const bool off = s.name.rfind("databar-off/", 0) == 0;
  if (off) OptCodeOn[toIndex(velk::codes::CodeOn::DataBar)] = false;
  Texts out;
  for (const auto& f : velk::codes::searchImage(s.image, depth)) out.push_back(f.code.text);
  OptCodeOn[toIndex(velk::codes::CodeOn::DataBar)] = true;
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
  // A long symbol: 118 digits of Code 128 (about 700 modules) across a 2592 x 1944 frame.
  Set longSet{"generated/long-code128", {}, velk::bench::sameComparable};
  std::string digits;
  for (int k = 0; k < 118; ++k) digits += static_cast<char>('0' + (k * 7 + 3) % 10);
  int seed = 1;
  for (double px : {2.0, 3.0})
    for (double a : {0.0, 5.0, 90.0}) {
      velk::test::ZintRequest request;
      request.symbology = BARCODE_CODE128;
      request.data = digits;
      velk::test::LinearRenderStyle style;
      style.modulePx = px;
      style.angleDeg = a;
      cv::Mat frame(1944, 2592, CV_8UC1, cv::Scalar(255));
      velk::test::drawLinear(frame, velk::test::linearPattern(velk::test::encodeWithZint(request)),
                             style, cv::Point2d(1296, 972));
      cv::RNG rng(seed++);
      longSet.samples.push_back({velk::test::degrade(frame, "clean", px, rng).clone(), digits,
                                 "long@" + std::to_string(px) + "/" + std::to_string(int(a))});
    }
  sets.push_back(std::move(longSet));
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

// Camera frames (1920 x 1080) that hold no DataBar: a flat light ground, paper grain, a Code 128
// label on paper grain and a Codabar label turned 27 degrees on a flat ground. A text other than
// the label's is a wrong one; what counts is the time, with the DataBar reader on and
// ("databar-off") off.
std::vector<Set> noDataBarSets() {
  struct Frame {
    const char* name;
    int zint;  // 0: none
    std::string data;
    double angle;
    bool grain;
  };
  const std::vector<Frame> frames = {{"flat", 0, "", 0, false},
                                     {"grain", 0, "", 0, true},
                                     {"code128", BARCODE_CODE128, "Velk64-no-databar", 20, true},
                                     {"codabar", BARCODE_CODABAR, "A123456B", 27, false}};
  std::vector<Set> sets;
  for (const char* mode : {"databar-on", "databar-off"}) {
    Set set{std::string("nodatabar/") + mode, {}, velk::bench::sameComparable};
    int seed = 1;
    for (const Frame& f : frames)
      for (double px : {2.0, 3.0}) {
        cv::Mat frame(1080, 1920, CV_8UC1, cv::Scalar(f.grain ? 200 : 255));
        cv::RNG rng(seed++);
        if (f.grain) frame = velk::test::withNoise(frame, 5.0, rng);
        if (f.zint != 0) {
          velk::test::ZintRequest request;
          request.symbology = f.zint;
          request.data = f.data;
          velk::test::LinearRenderStyle style;
          style.modulePx = px;
          style.angleDeg = f.angle;
          velk::test::drawLinear(frame,
                                 velk::test::linearPattern(velk::test::encodeWithZint(request)),
                                 style, cv::Point2d(860, 600));
        }
        set.samples.push_back(
            {frame.clone(), f.data,
             std::string(mode == std::string("databar-off") ? "databar-off/" : "databar-on/") +
                 f.name + "@" + std::to_string(px)});
      }
    sets.push_back(std::move(set));
  }
  return sets;
}

// rssexpanded-1's 10, 11 and 32 turned by a few degrees either way (OpenCV rotation onto a
// canvas large enough for the whole photograph, its edges repeated): these views once read
// wrong texts, where an FNC1 was followed by the encoder's latch to numeric.
Set turnedExpandedSet(const Set& corpus) {
  Set set{corpus.name + "-turned", {}, corpus.same};
  for (const Sample& s : corpus.samples) {
    if (s.name != "10.png" && s.name != "11.png" && s.name != "32.png") continue;
    for (double a : {-15.0, -10.0, -5.0, -3.0, -1.0, 1.0, 3.0, 5.0, 10.0, 15.0}) {
      const cv::Point2f centre(s.image.cols / 2.0f, s.image.rows / 2.0f);
      cv::Mat turn = cv::getRotationMatrix2D(centre, a, 1.0);
      const cv::Rect2f box =
          cv::RotatedRect(centre, s.image.size(), static_cast<float>(a)).boundingRect2f();
      turn.at<double>(0, 2) += box.width / 2.0 - centre.x;
      turn.at<double>(1, 2) += box.height / 2.0 - centre.y;
      cv::Mat out;
      cv::warpAffine(s.image, out, turn, box.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      set.samples.push_back({out, s.text, s.name + "@" + std::to_string(static_cast<int>(a))});
    }
  }
  return set;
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
  for (Set& set : dataBarSets()) sets.push_back(std::move(set));
  for (Set& set : compositeSets()) sets.push_back(std::move(set));
  for (Set& set : noDataBarSets()) sets.push_back(std::move(set));
  // VELK_LINEAR_WRITE=FOLDER writes the generated images there and ends.
  if (velk::bench::writeSetsIfAsked(sets, "VELK_LINEAR_WRITE")) return 0;
  for (const char* prefix :
       {"ean13-", "ean8-", "upca-", "upce-", "code128-", "code39-", "codabar-", "itf-"})
    for (const auto& folder : velk::bench::corpusFolders(prefix))
      sets.push_back(velk::bench::corpusSet(folder, velk::bench::sameComparable));
  for (const char* prefix : {"rss14-", "rssexpanded-", "rssexpandedstacked-", "databarltd-"})
    for (const auto& folder : velk::bench::corpusFolders(prefix)) {
      sets.push_back(velk::bench::corpusSet(folder, sameGs1));
      if (folder.filename() == "rssexpanded-1") sets.push_back(turnedExpandedSet(sets.back()));
    }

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
