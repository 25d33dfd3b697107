// The class contour search and the older one-shot contour search on 1280 x 1024 scenes with 8
// objects and 20 distractors, beside a plain threshold + findContours + matchShapes (I3) pass
// on the same images. Run with --benchmark_repetitions=N for the median time per frame; the
// "found" counter is the objects found per frame (the older search: its result code).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <opencv2/imgproc.hpp>

#include "core/core.h"
#include "search/contour/older_contour.h"
#include "search/contour/search_contour.h"
#include "search/scenes.h"

namespace {

using namespace velk::test;

// 2 mm per pixel: the 180 x 250 mm rectangle is 90 x 125 pixels.
constexpr double kMmPerPx = 2.0;

// Objects and distractors in the cells of an 8 x 6 grid, each cell used once.
cv::Mat scene(uint64_t seed) {
  cv::Mat s = darkNoise({1280, 1024}, seed);
  cv::RNG rng(seed);
  std::vector<int> cells(48);
  for (int i = 0; i < 48; ++i) cells[i] = i;
  for (int i = 47; i > 0; --i) std::swap(cells[i], cells[rng.uniform(0, i + 1)]);
  for (int k = 0; k < 28; ++k) {
    const cv::Point2f at(160.f * (cells[k] % 8) + 80.f, 170.f * (cells[k] / 8) + 85.f);
    const double angle = rng.uniform(-90.0, 90.0);
    if (k < 8)
      fillPolygon(s, placedPolygon(rectangleShape(), at, angle, 1 / kMmPerPx), 200);
    else
      drawDistractor(s, k % 4, at, angle, 0.5 / kMmPerPx);
  }
  return s;
}

const std::vector<cv::Mat>& scenes() {
  static const std::vector<cv::Mat> all = {scene(1), scene(2), scene(3), scene(4)};
  return all;
}

void useBenchSettings() {
  calibration.Correlation_mm_px = kMmPerPx;
  contourSetting.resetSettings();
  velk::platform::ScopedLock lock(CS_ContoursTemplate);
  ContourTemplate = rectangleShape();
  TemplateContourSize = templateContourPerimeter(ContourTemplate);
}

void ClassContourSearch(benchmark::State& state) {
  useBenchSettings();
  SearchContour search(rectangleShape(), contourSetting);
  size_t i = 0, found = 0, frames = 0;
  for (auto _ : state) {
    search.Search(scenes()[i++ % scenes().size()]);
    found += search.sizeOfArray;
    ++frames;
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(frames);
}

void OlderContourSearchXY(benchmark::State& state) {
  useBenchSettings();
  size_t i = 0;
  int code = 0;
  for (auto _ : state) {
    cv::Mat image = scenes()[i++ % scenes().size()];
    float x = 0, y = 0;
    code = ContourSearchXY(image, x, y);
    benchmark::DoNotOptimize(x);
  }
  state.counters["code"] = code;
}

// The peer: Otsu threshold, outer contours, matchShapes I3 and the same perimeter window.
void PlainMatchShapes(benchmark::State& state) {
  const std::vector<cv::Point2f> templ = rectangleShape();
  const double perimeter = cv::arcLength(templ, true);
  size_t i = 0, found = 0, frames = 0;
  for (auto _ : state) {
    cv::Mat binary;
    cv::threshold(scenes()[i++ % scenes().size()], binary, 0, 255,
                  cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    for (const auto& c : contours) {
      const double length = cv::arcLength(c, true) * kMmPerPx;
      if (length > 0.4 * perimeter && length < 1.6 * perimeter &&
          cv::matchShapes(c, templ, cv::CONTOURS_MATCH_I3, 0) <= 0.01)
        ++found;
    }
    ++frames;
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(frames);
}

}  // namespace

BENCHMARK(ClassContourSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(OlderContourSearchXY)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainMatchShapes)->Unit(benchmark::kMillisecond);

// The older search writes "CStat.yml" into the current directory: a scratch one.
int main(int argc, char** argv) {
  std::string dir = (std::filesystem::temp_directory_path() / "contour-bench-XXXXXX").string();
  const bool scratch = mkdtemp(dir.data()) && chdir(dir.c_str()) == 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (scratch) std::filesystem::remove_all(dir, ignored);
  return 0;
}
