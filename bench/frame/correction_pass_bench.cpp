// One full correction pass (Frame) against a plain remap + warpPerspective of the same size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "frame/correction_chain.h"
#include "frame/frame.h"
#include "support/fake_usb_capture.h"

namespace {

struct Scene {
  cv::Mat image, map1, map2, homography;
};

Scene makeScene(int width, int height, bool colour) {
  Scene s;
  s.image = cv::Mat(height, width, colour ? CV_8UC3 : CV_8UC1);
  cv::randu(s.image, 0, 255);
  const cv::Size size(width, height);
  cv::Mat K = (cv::Mat_<double>(3, 3) << width, 0, width / 2.0, 0, width, height / 2.0, 0, 0, 1);
  cv::Mat D = (cv::Mat_<double>(5, 1) << -0.2, 0.05, 0, 0, 0);
  cv::Mat newK = cv::getOptimalNewCameraMatrix(K, D, size, 1.0, size);
  cv::initUndistortRectifyMap(K, D, cv::Mat(), newK, size, CV_16SC2, s.map1, s.map2);
  s.homography = (cv::Mat_<double>(3, 3) << 1, 0.02, 5, 0.01, 1, 3, 0, 0, 1);
  return s;
}

// The scripted camera hands out the scene's frame; undistortion, a quarter turn and the warp on.
void setUpPass(const Scene& s) {
  auto& camera = velk::test::installScriptedCamera();
  camera.images = {s.image};
  PixelFormatCam = s.image.channels() == 3 ? "BGR8" : "Mono8";
  calibration.Dist_enable = true;
  calibration.UndistortMap1 = s.map1;
  calibration.UndistortMap2 = s.map2;
  calibrationPerspective.Homograph_enable = true;
  calibrationPerspective.Homograph = s.homography;
  cameraSetting.rotateCam = 1;
}

// The bare sweep works on a BGR frame it already holds.
cv::Mat bareInput(const Scene& s) {
  if (s.image.channels() == 3) return s.image;
  cv::Mat bgr;
  cv::cvtColor(s.image, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

struct BareSweep {
  cv::Mat undistorted, warped;
  void operator()(const Scene& s, const cv::Mat& bgr) {
    cv::remap(bgr, undistorted, s.map1, s.map2, cv::INTER_LINEAR);
    cv::warpPerspective(undistorted, warped, s.homography, bgr.size());
    benchmark::DoNotOptimize(warped.data);
  }
};

void BM_FramePass(benchmark::State& state) {
  const Scene s = makeScene(state.range(0), state.range(1), state.range(2) != 0);
  setUpPass(s);
  for (auto _ : state) Frame();
  state.SetLabel(state.range(2) ? "BGR" : "grey");
}

void BM_PlainRemapWarp(benchmark::State& state) {
  const Scene s = makeScene(state.range(0), state.range(1), state.range(2) != 0);
  const cv::Mat bgr = bareInput(s);
  BareSweep bare;
  for (auto _ : state) bare(s, bgr);
  state.SetLabel(state.range(2) ? "BGR" : "grey");
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The pass, the bare remap + warp and the camera read alone, taken in turn in one loop (the
// order rotating), so all three run on the same threads, warm buffers and machine load; the
// two benchmarks above run seconds apart. The time is the pass's; x_bare is the median of
// pass / bare over the iterations, x_grab_bare of pass / (read + bare): the bare sweep is
// handed its frame, the pass reads it from the camera.
void BM_FramePassPaired(benchmark::State& state) {
  const Scene s = makeScene(state.range(0), state.range(1), state.range(2) != 0);
  setUpPass(s);
  const cv::Mat bgr = bareInput(s);
  BareSweep bare;
  const std::function<void()> steps[] = {
      [] { Frame(); },
      [&] { bare(s, bgr); },
      [] {
        cv::Mat image;
        CameraUSB().read(image);
        benchmark::DoNotOptimize(image.data);
      },
  };
  for (int i = 0; i < 3; ++i)
    for (const auto& step : steps) step();
  std::vector<double> pass, plain, read;
  for (auto _ : state) {
    double seconds[3];
    for (size_t k = 0; k < 3; ++k) {
      const size_t step = (k + pass.size()) % 3;
      const auto start = std::chrono::steady_clock::now();
      steps[step]();
      seconds[step] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetIterationTime(seconds[0]);
    pass.push_back(seconds[0]);
    plain.push_back(seconds[1]);
    read.push_back(seconds[2]);
  }
  std::vector<double> overBare, overGrabBare;
  for (size_t i = 0; i < pass.size(); ++i) {
    overBare.push_back(pass[i] / plain[i]);
    overGrabBare.push_back(pass[i] / (read[i] + plain[i]));
  }
  state.counters["bare_ms"] = median(plain) * 1e3;
  state.counters["grab_ms"] = median(read) * 1e3;
  state.counters["x_bare"] = median(overBare);
  state.counters["x_grab_bare"] = median(overGrabBare);
  state.SetLabel(state.range(2) ? "BGR" : "grey");
}

// What the pass adds to the remap and warp and cannot leave out: the one full copy of the frame
// (the undrawn image), and the undistortion with the turn in it.
void BM_FrameCopy(benchmark::State& state) {
  const Scene s = makeScene(state.range(0), state.range(1), state.range(2) != 0);
  const cv::Mat bgr = bareInput(s);
  cv::Mat copy;
  for (auto _ : state) {
    bgr.copyTo(copy);
    benchmark::DoNotOptimize(copy.data);
  }
  state.SetLabel(state.range(2) ? "BGR" : "grey");
}

void BM_UndistortTurned(benchmark::State& state) {
  const Scene s = makeScene(state.range(0), state.range(1), state.range(2) != 0);
  cv::Mat out;
  for (auto _ : state) {
    velk::frame::undistortOriented(s.image, out, s.map1, s.map2, 1, false, false);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetLabel(state.range(2) ? "BGR" : "grey");
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int colour : {0, 1}) {
    b->Args({1280, 1024, colour});
    b->Args({2592, 1944, colour});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FramePass)->Apply(sizes);
BENCHMARK(BM_PlainRemapWarp)->Apply(sizes);
BENCHMARK(BM_FramePassPaired)->Apply(sizes)->UseManualTime();
BENCHMARK(BM_FrameCopy)->Apply(sizes);
BENCHMARK(BM_UndistortTurned)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
