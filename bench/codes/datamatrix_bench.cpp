// DataMatrix read rate and median time per image, Velk64 (the search velk-read runs, and each
// of the driver's DataMatrix option sets on its own) beside libdmtx and zxing-cpp, on a
// generated set per condition and on real images when present.
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
#include <dmtx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "codes/datamatrix/datamatrix.h"
#include "codes/driver.h"
#include "core/core.h"
#include "render_fixture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace velk::test;

struct Sample {
  cv::Mat image;  // grey, continuous
  std::string text;
  std::string name;  // file name or condition details
};

struct Set {
  std::string name;
  std::vector<Sample> samples;
};

struct Score {
  double rate = 0;
  double medianMs = 0;
  std::vector<bool> hit;  // per sample
};

using Reader = bool (*)(const Sample&);

bool readVelk(const Sample& s) {
  for (const auto& f : velk::codes::searchImage(s.image, depthOfSearch.load()))
    if (f.code.text == s.text) return true;
  return false;
}

// One of the driver's DataMatrix instances on its own (the search above stops at the first
// instance that reads something).
bool readInstance(const Sample& s, int slot) {
  auto* o = static_cast<TDM_DecOpt*>(pDecOpts[slot]);
  std::vector<const uint8_t*> rows(s.image.rows);
  for (int y = 0; y < s.image.rows; ++y) rows[y] = s.image.ptr<uint8_t>(y);
  DM_Decode(o, s.image.rows, s.image.cols, rows.data());
  for (int32_t i = 0; i < DM_GetImageInfo(o)->count; ++i) {
    const TDM_Info* r = DM_GetInfo(o, i);
    if (r && r->decodeStatus >= 0 && std::string(r->data, r->length) == s.text) return true;
  }
  return false;
}
bool readNormal(const Sample& s) { return readInstance(s, velk::codes::DataMatrixSlot); }
bool readDeep(const Sample& s) { return readInstance(s, velk::codes::DataMatrixDeep); }
bool readAdd(const Sample& s) { return readInstance(s, velk::codes::DataMatrixAdd); }

bool readDmtx(const Sample& s) {
  DmtxImage* img = dmtxImageCreate(s.image.data, s.image.cols, s.image.rows, DmtxPack8bppK);
  if (!img) return false;
  DmtxDecode* dec = dmtxDecodeCreate(img, 1);
  bool ok = false;
  // The peer searches until told to stop; a bound keeps images without a symbol finite.
  DmtxTime until = dmtxTimeAdd(dmtxTimeNow(), 1000);
  while (dec && !ok) {
    DmtxRegion* reg = dmtxRegionFindNext(dec, &until);
    if (!reg) break;
    if (DmtxMessage* msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined)) {
      ok = std::string(reinterpret_cast<const char*>(msg->output), msg->outputIdx) == s.text;
      dmtxMessageDestroy(&msg);
    }
    dmtxRegionDestroy(&reg);
  }
  if (dec) dmtxDecodeDestroy(&dec);
  dmtxImageDestroy(&img);
  return ok;
}

bool readZXing(const Sample& s) {
  const ZXing::ImageView view(s.image.data, s.image.cols, s.image.rows, ZXing::ImageFormat::Lum);
  const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::DataMatrix);
  for (const auto& r : ZXing::ReadBarcodes(view, hints)) {
    const auto& b = r.bytes();
    if (r.isValid() && std::string(b.begin(), b.end()) == s.text) return true;
  }
  return false;
}

// Generated symbols: sizes x rotations per condition.
cv::Mat degrade(const cv::Mat& clean, const std::string& cond, int modulePx, int seed) {
  cv::Mat out = clean.clone();
  cv::RNG rng(seed);
  if (cond == "blur") {
    cv::GaussianBlur(clean, out, cv::Size(), 0.45 * modulePx);
  } else if (cond == "noise") {
    cv::Mat n(clean.size(), CV_16S);
    rng.fill(n, cv::RNG::NORMAL, 0, 30);
    cv::Mat wide;
    clean.convertTo(wide, CV_16S);
    cv::Mat(wide + n).convertTo(out, CV_8U);
  } else if (cond == "lowcontrast") {
    clean.convertTo(out, CV_8U, 40.0 / 255.0, 100);  // dark 100, light 140
  } else if (cond == "perspective") {
    const float w = clean.cols, h = clean.rows;
    const cv::Point2f from[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const cv::Point2f to[4] = {{0.12f * w, 0.05f * h}, {0.9f * w, 0}, {w, h}, {0, 0.85f * h}};
    cv::warpPerspective(clean, out, cv::getPerspectiveTransform(from, to), clean.size(),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  }
  return out;
}

std::vector<Set> generatedSets() {
  const std::vector<std::string> texts = {
      "A1B2C3", "Lot 4711 exp 2027-03 serial 000123",
      std::string(120, 'x').replace(0, 20, "Velk64 long payload ")};
  const std::vector<double> angles = {0, 17, 90, 133, 250};
  const int modulePx = 5;
  std::vector<Set> sets;
  for (const std::string cond : {"clean", "blur", "noise", "lowcontrast", "perspective"}) {
    Set set{"generated/" + cond, {}};
    int seed = 1;
    for (const auto& text : texts)
      for (double a : angles) {
        const ModuleMatrix m = encodeDataMatrix(text);
        if (!m.ok()) continue;
        cv::Mat img = render(m, modulePx, a, false).image;
        cv::copyMakeBorder(img, img, 20, 20, 20, 20, cv::BORDER_CONSTANT, cv::Scalar(255));
        set.samples.push_back({degrade(img, cond, modulePx, seed).clone(), text,
                               text.substr(0, 12) + "@" + std::to_string(int(a))});
        ++seed;
      }
    sets.push_back(std::move(set));
  }
  // Dot-printed symbols: every dark module a round dot, 8 px pitch, 5 px dots.
  Set dots{"generated/dotty", {}};
  for (const auto& text : texts)
    for (double a : angles) {
      const ModuleMatrix m = encodeDataMatrix(text);
      if (!m.ok()) continue;
      cv::Mat img = renderDots(m, 8, 5, a);
      cv::copyMakeBorder(img, img, 20, 20, 20, 20, cv::BORDER_CONSTANT, cv::Scalar(255));
      dots.samples.push_back(
          {img.clone(), text, text.substr(0, 12) + "@" + std::to_string(int(a))});
    }
  sets.push_back(std::move(dots));
  return sets;
}

std::vector<fs::path> corpusFolders() {
  // Only beside the source tree: the benchmark knows no machine's own paths.
  const fs::path root = fs::path(VELK_SOURCE_DIR) / ".." / "shared" / "corpus";
  std::vector<fs::path> out;
  std::error_code ec;
  if (fs::is_directory(root, ec))
    for (const auto& e : fs::directory_iterator(root, ec))
      if (e.is_directory() && e.path().filename().string().rfind("datamatrix-", 0) == 0)
        out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

Set corpusSet(const fs::path& folder) {
  Set set{"corpus/" + folder.filename().string(), {}};
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& p : files) {
    const auto ext = p.extension().string();
    if (ext != ".png" && ext != ".jpg" && ext != ".webp") continue;
    fs::path txt = p;
    txt.replace_extension(".txt");
    std::ifstream in(txt, std::ios::binary);
    if (!in) continue;  // binary content (.bin) is not compared here
    std::stringstream ss;
    ss << in.rdbuf();
    cv::Mat img = cv::imread(p.string(), cv::IMREAD_GRAYSCALE);
    if (img.empty()) continue;
    set.samples.push_back({img.clone(), ss.str(), p.filename().string()});
  }
  return set;
}

std::map<std::string, std::map<std::string, Score>> results;  // set -> reader -> score

void measure(benchmark::State& state, const Set* set, const std::string reader, Reader read) {
  for (auto _ : state) {
    std::vector<double> ms;
    int hits = 0;
    std::vector<bool> hit;
    for (const Sample& s : set->samples) {
      const auto t0 = std::chrono::steady_clock::now();
      hit.push_back(read(s));
      hits += hit.back() ? 1 : 0;
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    Score sc{ms.empty() ? 0 : double(hits) / ms.size(), ms.empty() ? 0 : ms[ms.size() / 2], hit};
    results[set->name][reader] = sc;
    state.counters["read_rate"] = sc.rate;
    state.counters["median_ms"] = sc.medianMs;
    state.counters["images"] = double(set->samples.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  TempFolder data;  // the engine reads (and may write) its settings there
  PathToSaveFiles = data.path();
  if (ReloadLibraryDM() != ReturnCode::Ok) {
    std::fprintf(stderr, "bench_codes: the code engine could not be loaded\n");
    return 1;
  }
  for (auto& on : OptCodeOn) on = false;
  OptCodeOn[velk::codes::OnDataMatrix] = true;

  std::vector<Set> sets = generatedSets();
  for (const auto& folder : corpusFolders()) sets.push_back(corpusSet(folder));

  // "velk64" is the driver's search (normal set, then deep, then add-on while nothing is read);
  // the three option sets also run on their own.
  const std::pair<const char*, Reader> readers[] = {
      {"velk64", readVelk},    {"velk64-normal", readNormal}, {"velk64-deep", readDeep},
      {"velk64-add", readAdd}, {"libdmtx", readDmtx},         {"zxing", readZXing}};
  for (const Set& set : sets)
    for (const auto& [name, read] : readers)
      benchmark::RegisterBenchmark((set.name + "/" + name).c_str(), measure, &set,
                                   std::string(name), read)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%-28s %5s | %-14s %6s %9s | %s\n", "set", "n", "reader", "rate", "ms",
              "rate/time vs velk64");
  for (const Set& set : sets) {
    auto& r = results[set.name];
    if (r.size() < std::size(readers)) continue;
    const Score& base = r["velk64"];
    for (const auto& [name, read] : readers) {
      const Score& sc = r[name];
      std::printf("%-28s %5zu | %-14s %6.2f %9.2f | %.2fx/%.2fx\n", set.name.c_str(),
                  set.samples.size(), name, sc.rate, sc.medianMs,
                  base.rate > 0 ? sc.rate / base.rate : 0.0,
                  base.medianMs > 0 ? sc.medianMs / base.medianMs : 0.0);
    }
  }
  // What a peer reads and Velk64 does not.
  for (const Set& set : sets) {
    auto& r = results[set.name];
    if (r.size() < std::size(readers)) continue;
    for (size_t i = 0; i < set.samples.size(); ++i) {
      const bool dm = r["libdmtx"].hit[i], zx = r["zxing"].hit[i];
      if (!r["velk64"].hit[i] && (dm || zx))
        std::printf("peer only: %s %s (%s%s)\n", set.name.c_str(), set.samples[i].name.c_str(),
                    dm ? "libdmtx " : "", zx ? "zxing" : "");
    }
  }
  DisconnectDM();
  return 0;
}
