// DataMatrix read rate under degraded conditions (low contrast, uneven illumination, blur, and
// dot-printed symbols), deep mode against the plain second sampling (imageMode 6 against 2) and
// the half-resolution dot pass against full resolution only (resolutionMode 3 against 0), all
// with the same pre-filter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/datamatrix.h"
#include "render_fixture.h"

namespace {

using namespace velk::test;

struct Sample {
  cv::Mat image;
  std::string text;
};

struct Set {
  std::string name;
  std::vector<Sample> samples;
};

struct Mode {
  const char* name;
  int32_t imageMode, resolutionMode;
};

// imageMode 0 against 3 and 2 against 4 show the near-miss scan alone (no second pass).
constexpr Mode kModes[] = {{"im2/res0", 2, 0}, {"im6/res0", 6, 0}, {"im2/res3", 2, 3},
                           {"im6/res3", 6, 3}, {"im0/res0", 0, 0}, {"im3/res0", 3, 0},
                           {"im4/res0", 4, 0}};
constexpr int32_t kPreFilter = 0;

cv::Mat withNoise(const cv::Mat& in, double sigma, cv::RNG& rng) {
  cv::Mat n(in.size(), CV_16S), wide;
  rng.fill(n, cv::RNG::NORMAL, 0, sigma);
  in.convertTo(wide, CV_16S);
  cv::Mat out;
  cv::Mat(wide + n).convertTo(out, CV_8U);
  return out;
}

cv::Mat degrade(const cv::Mat& clean, const std::string& cond, int modulePx, cv::RNG& rng) {
  cv::Mat out;
  if (cond == "lowcontrast") {
    clean.convertTo(out, CV_8U, 16.0 / 255.0, 120);  // dark 120, light 136
    return withNoise(out, 4, rng);
  }
  if (cond == "uneven") return withNoise(unevenLight(clean), 3, rng);
  if (cond == "blur") {
    cv::GaussianBlur(clean, out, cv::Size(), 0.45 * modulePx);
    return out;
  }
  if (cond == "lowcontrast+blur") {
    cv::GaussianBlur(clean, out, cv::Size(), 0.4 * modulePx);
    out.convertTo(out, CV_8U, 40.0 / 255.0, 105);
    return withNoise(out, 3, rng);
  }
  if (cond == "dotty+uneven") return withNoise(unevenLight(clean), 3, rng);
  return clean.clone();
}

std::vector<Set> makeSets() {
  const std::vector<std::string> texts = {"A1B2C3", "Lot 4711 exp 2027-03 serial 000123",
                                          "Velk64 degraded read rate 0123456789"};
  const std::vector<double> angles = {0, 23, 90, 147, 260};
  std::vector<Set> sets;
  cv::RNG rng(5);
  for (const std::string cond :
       {"lowcontrast", "uneven", "blur", "lowcontrast+blur", "dotty", "dotty+uneven"}) {
    Set set{cond, {}};
    const bool dots = cond.rfind("dotty", 0) == 0;
    for (int modulePx : {4, 6})
      for (const auto& text : texts)
        for (double a : angles) {
          const ModuleMatrix m = encodeDataMatrix(text);
          if (!m.ok()) continue;
          const int px = dots ? 2 * modulePx : modulePx;
          cv::Mat img = dots ? renderDots(m, px, 0.6 * px, a) : render(m, px, a, false).image;
          cv::copyMakeBorder(img, img, 16, 16, 16, 16, cv::BORDER_CONSTANT, cv::Scalar(255));
          set.samples.push_back({degrade(img, cond, px, rng), text});
        }
    sets.push_back(std::move(set));
  }
  return sets;
}

struct Score {
  double rate = 0, medianMs = 0;
};
std::map<std::string, std::map<std::string, Score>> results;

void measure(benchmark::State& state, const Set* set, const Mode mode) {
  const TDM_OptMode options = {10, 3, 3, mode.imageMode, 0, mode.resolutionMode, 0, kPreFilter, 0};
  for (auto _ : state) {
    TDM_Decoder* d = DM_CreateDecoder(1200, 1200);
    TDM_DecOpt* o = DM_CreateDecOpt(d, &options);
    int hits = 0;
    std::vector<double> ms;
    for (const Sample& s : set->samples) {
      std::vector<const uint8_t*> rows(s.image.rows);
      for (int y = 0; y < s.image.rows; ++y) rows[y] = s.image.ptr<uint8_t>(y);
      const auto t0 = std::chrono::steady_clock::now();
      DM_Decode(o, s.image.rows, s.image.cols, rows.data());
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      for (int32_t i = 0; i < DM_GetImageInfo(o)->count; ++i) {
        const TDM_Info* r = DM_GetInfo(o, i);
        if (r->decodeStatus >= 0 && std::string(r->data, r->length) == s.text) {
          ++hits;
          break;
        }
      }
    }
    DM_DeleteDecoder(&d);
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    Score sc{double(hits) / set->samples.size(), ms[ms.size() / 2]};
    results[set->name][mode.name] = sc;
    state.counters["read_rate"] = sc.rate;
    state.counters["median_ms"] = sc.medianMs;
  }
}

}  // namespace

int main(int argc, char** argv) {
  velk::codes::markCodeEngineStarted();
  const std::vector<Set> sets = makeSets();
  for (const Set& set : sets)
    for (const Mode& mode : kModes)
      benchmark::RegisterBenchmark((set.name + "/" + mode.name).c_str(), measure, &set, mode)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nread rate (median ms), pre-filter %d\n%-16s %3s", kPreFilter, "condition", "n");
  for (const Mode& m : kModes) std::printf(" | %-12s", m.name);
  std::printf("\n");
  for (const Set& set : sets) {
    std::printf("%-16s %3zu", set.name.c_str(), set.samples.size());
    for (const Mode& m : kModes) {
      const Score& sc = results[set.name][m.name];
      std::printf(" | %4.2f (%4.1f)", sc.rate, sc.medianMs);
    }
    std::printf("\n");
  }
  return 0;
}
