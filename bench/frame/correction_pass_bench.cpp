// One full correction pass (Frame) against a plain remap + warpPerspective of the same size.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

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

void BM_FramePass(benchmark::State& state) {
  const Scene s = makeScene(state.range(0), state.range(1), state.range(2) != 0);
  auto& camera = velk::test::installScriptedCamera();
  camera.images = {s.image};
  PixelFormatCam = state.range(2) ? "BGR8" : "Mono8";
  calibration.Dist_enable = true;
  calibration.UndistortMap1 = s.map1;
  calibration.UndistortMap2 = s.map2;
  calibrationPerspective.Homograph_enable = true;
  calibrationPerspective.Homograph = s.homography;
  cameraSetting.rotateCam = 1;
  for (auto _ : state) Frame();
  state.SetLabel(state.range(2) ? "BGR" : "grey");
}

void BM_PlainRemapWarp(benchmark::State& state) {
  const Scene s = makeScene(state.range(0), state.range(1), state.range(2) != 0);
  cv::Mat bgr;
  if (s.image.channels() == 3)
    bgr = s.image;
  else
    cv::cvtColor(s.image, bgr, cv::COLOR_GRAY2BGR);
  cv::Mat undistorted, warped;
  for (auto _ : state) {
    cv::remap(bgr, undistorted, s.map1, s.map2, cv::INTER_LINEAR);
    cv::warpPerspective(undistorted, warped, s.homography, bgr.size());
    benchmark::DoNotOptimize(warped.data);
  }
  state.SetLabel(state.range(2) ? "BGR" : "grey");
}

// What the pass adds to the remap and warp and cannot leave out: the one full copy of the frame
// (the undrawn image), and the undistortion with the turn in it.
void BM_FrameCopy(benchmark::State& state) {
  const Scene s = makeScene(state.range(0), state.range(1), state.range(2) != 0);
  cv::Mat bgr, copy;
  if (s.image.channels() == 3)
    bgr = s.image;
  else
    cv::cvtColor(s.image, bgr, cv::COLOR_GRAY2BGR);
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
BENCHMARK(BM_FrameCopy)->Apply(sizes);
BENCHMARK(BM_UndistortTurned)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
