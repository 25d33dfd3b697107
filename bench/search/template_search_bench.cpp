// The rotated template search beside a plain matchTemplate sweep over the same rotations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "search/scenes.h"
#include "search/template/older_search.h"
#include "search/template/search_templates.h"
#include "search/template/template_vars.h"
#include "support/temp_folder.h"

namespace {

const cv::Mat& templ() {
  static cv::Mat t = velk::test::texture({64, 48}, 11, 1.0);
  return t;
}

cv::Mat scene(cv::Size size) {
  cv::Mat s = velk::test::texture(size, 99, 1.0);
  velk::test::paste(s, templ(), {size.width / 3.f, size.height / 3.f}, 7);
  velk::test::paste(s, templ(), {size.width * 2 / 3.f, size.height * 2 / 3.f}, -11);
  return s;
}

// untimedFirst: every benchmark makes one untimed sweep before its timed ones. The sweeps
// allocate images of several megabytes, and whether the allocator takes them from fresh pages
// (12 us a page on the virtual machine we measure on) depends on what ran before: the first
// sweep after a larger one took twice as long. The untimed sweep leaves each side in the state
// that repeated searches of a camera's frames run in.
void SearchTemplatesSweep(benchmark::State& state) {
  cv::Mat s = scene({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
  SearchTemplates search(templ(), 5, 1, 15, 1, 90);
  // Each search prints its header and time lines; run with --benchmark_out for a clean table.
  search.Search(s);  // untimed, see untimedFirst
  for (auto _ : state) search.Search(s);
  state.counters["found"] = static_cast<double>(search.sizeOfArray);
}

// The older search on an image: the rotated set read from its "TemplateVars" folder, the same
// range, step and count, matched with the older method 3 (masked normed cross-correlation).
void SearchAndDrawSweep(benchmark::State& state) {
  cv::Mat s = scene({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
  velk::test::TempFolder data;
  writeRotatedSet(templ(), data.path(), 15, 1);
  maxDistanse = static_cast<float>(std::min(templ().cols, templ().rows));
  const OlderSweepSettings settings{5, 15, 1, 10, 10, data.path()};
  int count = 0;
  const auto sweep = [&] {
    count = 0;
    _MYSEARCHDATA* found = new _MYSEARCHDATA[0];
    benchmark::DoNotOptimize(SearchAndDraw(settings, s, templ(), 3, 90, count, found).data);
    delete[] found;
  };
  sweep();  // untimed, see untimedFirst
  for (auto _ : state) sweep();
  state.counters["found"] = static_cast<double>(count);
}

// The peer: every rotation warped and matched with its mask, one extremum per angle, on one
// thread (matchTemplate would otherwise split its own work over OpenCV's pool).
void PlainMatchTemplateSweep(benchmark::State& state) {
  cv::Mat s = scene({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
  const cv::Mat& t = templ();
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  const auto sweep = [&] {
    double best = 0;
    for (int a = -15; a <= 15; ++a) {
      cv::Point2f c(t.cols / 2.f, t.rows / 2.f);
      cv::Mat m = cv::getRotationMatrix2D(c, a, 1.0), rotated, mask, result;
      cv::Rect box = cv::RotatedRect(c, t.size(), static_cast<float>(a)).boundingRect();
      m.at<double>(0, 2) += box.width / 2.0 - c.x;
      m.at<double>(1, 2) += box.height / 2.0 - c.y;
      cv::warpAffine(t, rotated, m, box.size());
      cv::warpAffine(cv::Mat(t.size(), CV_8UC1, cv::Scalar(255)), mask, m, box.size(),
                     cv::INTER_NEAREST);
      cv::matchTemplate(s, rotated, result, cv::TM_SQDIFF_NORMED, mask);
      double minV;
      cv::minMaxLoc(result, &minV);
      best = std::max(best, 1 - minV);
    }
    benchmark::DoNotOptimize(best);
  };
  sweep();  // untimed, see untimedFirst
  for (auto _ : state) sweep();
  cv::setNumThreads(threads);
}

}  // namespace

// The angles run in parallel: CPU time is the whole process's, above wall time when they do.
BENCHMARK(SearchTemplatesSweep)
    ->Args({640, 480})
    ->Args({1280, 1024})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SearchAndDrawSweep)
    ->Args({640, 480})
    ->Args({1280, 1024})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlainMatchTemplateSweep)
    ->Args({640, 480})
    ->Args({1280, 1024})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
