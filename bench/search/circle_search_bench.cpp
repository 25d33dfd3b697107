// The class circle search and the four older coin finders, each on a 1280 x 1024 and a
// 5000 x 4000 scene with one disc, beside cv::HoughCircles with the same radius window on the
// same images; and the angle detection on a 400-pixel coin. Debug images and logs are written
// as the searches write them (into a scratch current directory). Run with
// --benchmark_repetitions=N for the median time per frame; "found" is the circles found per
// frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "core/core.h"
#include "search/circle/older_coin.h"
#include "search/circle/search_circle.h"
#include "search/scenes.h"

namespace {

using namespace velk::test;

const cv::Mat& scene(int large) {
  static const cv::Mat scenes[2] = {[] {
                                      cv::Mat s = midGreyNoise({1280, 1024}, 1);
                                      drawDisc(s, {600, 500}, 200, 220);
                                      return s;
                                    }(),
                                    [] {
                                      cv::Mat s = midGreyNoise({5000, 4000}, 2);
                                      drawDisc(s, {2400, 1900}, 900, 220);
                                      return s;
                                    }()};
  return scenes[large];
}

void ClassCircleSearch(benchmark::State& state) {
  CoinSettings = SearchCoinSettings();
  CoinSettings.CoinAlgorithm = static_cast<int32_t>(state.range(0));
  const cv::Mat& image = scene(static_cast<int>(state.range(1)));
  SearchCircle search(cv::Mat(), CoinSettings);
  size_t found = 0, frames = 0;
  for (auto _ : state) {
    search.Search(image);
    found += search.sizeOfArray;
    ++frames;
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(frames);
}

// The peer: OpenCV's gradient Hough with the search's defaults and radius window (30 to half
// the rows) on the unprepared image.
void PlainHoughCircles(benchmark::State& state) {
  const cv::Mat& image = scene(static_cast<int>(state.range(0)));
  size_t found = 0, frames = 0;
  for (auto _ : state) {
    std::vector<cv::Vec3f> circles;
    cv::HoughCircles(image, circles, cv::HOUGH_GRADIENT, 1.0, image.rows, 150, 25, 30,
                     image.rows / 2);
    found += circles.empty() ? 0 : 1;
    ++frames;
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(frames);
}

void AngleDetection(benchmark::State& state) {
  CoinSettings = SearchCoinSettings();
  CoinSettings.CoinUseGPU = state.range(0) != 0;
  const cv::Mat face = coinFace(199, 3);
  cv::Mat image = midGreyNoise({1280, 1024}, 4);
  placeCoin(image, face, {640, 512}, 37.3);
  SearchCircle search(face, CoinSettings);
  double quality = 0;
  for (auto _ : state) {
    double x = 640, y = 512, angle = 0;
    search.CircleAngleMatchTemplate(image, x, y, 199, angle, quality);
    benchmark::DoNotOptimize(angle);
  }
  state.counters["quality"] = quality;
}

// The older finders, by their algorithm code, on the same scenes (the callers' smoothing is off).
void OlderCoinFinder(benchmark::State& state) {
  CoinSettings = SearchCoinSettings();
  static FoundCircle (*const finders[])(cv::Mat, const SearchCoinSettings&) = {
      SearchCircleHough, SearchCircleCounter, SearchCircleLine, SearchCircleCounterLine};
  const auto finder = finders[state.range(0)];
  const cv::Mat& image = scene(static_cast<int>(state.range(1)));
  size_t found = 0, frames = 0;
  for (auto _ : state) {
    found += finder(image, CoinSettings)[2] >= 1 ? 1 : 0;
    ++frames;
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(frames);
}

}  // namespace

BENCHMARK(OlderCoinFinder)
    ->ArgNames({"algorithm", "large"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ClassCircleSearch)
    ->ArgNames({"algorithm", "large"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlainHoughCircles)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AngleDetection)->ArgName("gpu")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The search prints its results and writes its debug files into the current directory: the
// prints go to /dev/null, the files into a scratch directory, the report to the real output.
int main(int argc, char** argv) {
  std::string dir = (std::filesystem::temp_directory_path() / "circle-bench-XXXXXX").string();
  const bool scratch = mkdtemp(dir.data()) && chdir(dir.c_str()) == 0;
  std::fflush(stdout);
  const int report = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (report >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
  std::ofstream out("/proc/self/fd/" + std::to_string(report));
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter console;
  if (out) console.SetOutputStream(&out);
  benchmark::RunSpecifiedBenchmarks(&console);
  benchmark::Shutdown();
  std::error_code ignored;
  if (scratch) std::filesystem::remove_all(dir, ignored);
  return 0;
}
