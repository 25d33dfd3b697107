// A small host: runs the library's start sequence the way an application does.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>

#include "api/velk_camera.h"
#include "api/velk_codes.h"
#include "api/velk_frame.h"
#include "api/velk_core.h"
#include "api/velk_frame.h"
#include "api/velk_search.h"
#include "api/velk_records.h"

namespace {

const char* name(ReturnCode rc) {
  switch (rc) {
    case ReturnCode::Ok:
      return "Ok";
    case ReturnCode::Error:
      return "Error";
    case ReturnCode::NullArgument:
      return "NullArgument";
    case ReturnCode::CameraNotConnected:
      return "CameraNotConnected";
    case ReturnCode::CameraNotStarted:
      return "CameraNotStarted";
    case ReturnCode::NoCameraFound:
      return "NoCameraFound";
    case ReturnCode::CodeEngineNotLoaded:
      return "CodeEngineNotLoaded";
    case ReturnCode::LastCameraNotFound:
      return "LastCameraNotFound";
    default:
      return "other";
  }
}

void report(const char* call, ReturnCode rc) {
  std::printf("%-28s -> %d (%s)\n", call, static_cast<int>(rc), name(rc));
}

// A moving pattern of 30 frames for the virtual camera: a bar sweeping across a grid.
std::string writeFrames(const std::string& folder) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < 30; ++i) {
    cv::Mat image(480, 640, CV_8UC3, cv::Scalar(40, 40, 40));
    for (int x = 0; x < 640; x += 40) cv::line(image, {x, 0}, {x, 479}, cv::Scalar(90, 90, 90));
    for (int y = 0; y < 480; y += 40) cv::line(image, {0, y}, {639, y}, cv::Scalar(90, 90, 90));
    cv::rectangle(image, cv::Rect(i * 20, 180, 40, 120), cv::Scalar(0, 200, 255), cv::FILLED);
    char name[32];
    std::snprintf(name, sizeof name, "frame%03d.png", i);
    cv::imwrite(folder + name, image);
  }
  return folder + "frame%03d.png";
}

// "LastCamera.yml" as the camera choice leaves it after a first choice.
void rememberCamera(const std::string& dataFolder, const std::string& name) {
  cv::FileStorage file(dataFolder + "LastCamera.yml", cv::FileStorage::WRITE);
  file << "Camera Name" << name;
  file << "Interface"
       << "USB";
}

// Code reading on the virtual camera's frames: the overlay switched on, then searches on the
// host's thread (with the overlay off again, as SearchData leaves searching to the overlay
// while it runs), and what the host-side result calls answer.
void readCodes() {
  report("ShowCodesInStream(true)", ShowCodesInStream(true));
  report("ShowStatisticofCodes(true)", ShowStatisticofCodes(true));
  // A few frames with the overlay on: each pass starts a background search when none runs.
  for (int i = 0; i < 5; ++i) {
    delete FrameC(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  report("ShowCodesInStream(false)", ShowCodesInStream(false));
  for (int i = 0; i < 3; ++i) {
    report("SearchData(0)", SearchData(0));
    const int32_t count = FoundCodeValue();
    std::printf("FoundCodeValue()             -> %d\n", count);
    if (count == 0) std::printf("  no code on this frame\n");
    for (int32_t pos = 0; pos < count; ++pos) {
      char text[256];
      const ReturnCode rc = SearchArrayOfCodesC_v2(pos, text, sizeof text - 1);
      if (rc == ReturnCode::Ok)
        std::printf("SearchArrayOfCodesC_v2(%d)    -> \"%s\"\n", pos, text);
      else
        report(("SearchArrayOfCodesC_v2(" + std::to_string(pos) + ")").c_str(), rc);
    }
  }
  std::printf("ExitLibraryDM()              -> %d\n", ExitLibraryDM() ? 1 : 0);
}

}  // namespace

// Takes frames the way a live view does: FrameC and FrameClear return at once with the last
// finished pass while the grab thread keeps the passes going.
void grabFrames(const std::string& dataFolder) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  int fresh = 0;
  cv::Mat lastFrame;
  for (int i = 0; i < 200 && Clock::now() - start < std::chrono::seconds(3); ++i) {
    std::unique_ptr<cv::Mat> drawn(FrameC(true));
    std::unique_ptr<cv::Mat> clear(FrameClear(true));
    // A copy that differs from the previous one comes from a newer pass.
    if (clear && !clear->empty() &&
        (lastFrame.empty() || clear->size() != lastFrame.size() ||
         cv::norm(*clear, lastFrame, cv::NORM_INF) != 0)) {
      lastFrame = *clear;
      ++fresh;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("grab loop: %d new frames in %.2f s (%.1f frames per second)\n", fresh, seconds,
              fresh / seconds);
  if (!lastFrame.empty()) {
    const std::string png = dataFolder + "corrected-frame.png";
    cv::imwrite(png, lastFrame);
    std::printf("corrected frame %dx%d written to %s\n", lastFrame.cols, lastFrame.rows,
                png.c_str());
  }
}

// Gives a template cut from one frame and searches the next frame for it.
void searchTemplate() {
  std::unique_ptr<cv::Mat> first(FrameClear(true));
  if (!first || first->empty()) return;
  cv::Mat grey;
  cv::cvtColor(*first, grey, cv::COLOR_BGR2GRAY);
  const cv::Rect cut(grey.cols / 2 - 48, grey.rows / 2 - 36, 96, 72);
  cv::Mat templ = grey(cut).clone();
  // The class-based generation with rotated template matching.
  useNewSearch(true);
  useNewSearchType(0);
  std::printf("useNewSearch(true), useNewSearchType(0): rotated template search\n");
  report("TakeTemplate(96x72 cut)", TakeTemplate(templ.data, templ.cols, templ.rows));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::unique_ptr<cv::Mat> next(FrameClear(true));
  cv::cvtColor(*next, grey, cv::COLOR_BGR2GRAY);
  report("TakeMatAndSearch(next frame)", TakeMatAndSearch(grey.data, grey.cols, grey.rows));
  const int32_t count = FoundObjectsValue();
  std::vector<_MYSEARCHDATA> found(count > 0 ? count : 0);
  if (count > 0) SearchArrayOfStructsC(found.data());
  std::printf("objects found: %d (template cut at %d,%d; the demo grid repeats)\n", count,
              cut.x + cut.width / 2,
              cut.y + cut.height / 2);
  for (const auto& o : found)
    std::printf("  x %.1f  y %.1f  angle %.1f  quality %.1f\n", o.X, o.Y, o.Angle, o.Quality);
}

int main(int argc, char** argv) {
  std::string dataFolder = argc > 1 ? argv[1] : "demo-data/";
  if (dataFolder.back() != '/') dataFolder += '/';

  std::filesystem::create_directories(dataFolder);

  SetLcID(9);
  std::printf("SetLcID(9)                   -> English dialogs\n");
  report("InitVelk()", InitVelk());
  report(("PathToSave(\"" + dataFolder + "\")").c_str(), PathToSave(dataFolder.c_str()));
  std::printf("camera record: %dx%d, buffer %d, exposure %.0f\n", cameraSetting.WidthFrame,
              cameraSetting.HeightFrame, cameraSetting.BufferSize, cameraSetting.Exposition);

  const std::string cameraName = "Velk Demo Camera";
  std::string frames = writeFrames(dataFolder + "frames/");
  setenv("VELK_VIRTUAL_CAMERAS", (cameraName + "=" + frames).c_str(), 1);
  std::printf("virtual camera: %s=%s\n", cameraName.c_str(), frames.c_str());
  rememberCamera(dataFolder, cameraName);

  report("ReloadListCam(false, false)", ReloadListCam(false, false));
  report("StartCam()", StartCam());
  std::string current;
  CurrentCameraName(current);
  std::printf("camera: \"%s\", frame %dx%d, streaming %s\n", current.c_str(),
              cameraSetting.WidthFrame, cameraSetting.HeightFrame, isCamera(2) ? "yes" : "no");
  grabFrames(dataFolder);
  searchTemplate();
  readCodes();
  report("StopCam()", StopCam());
  report("ExitCam()", ExitCam());
  report("CloseVelk()", CloseVelk());
  return 0;
}
