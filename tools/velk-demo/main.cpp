// A small host: runs the library's start sequence the way an application does.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "api/velk_camera.h"
#include "api/velk_codes.h"
#include "api/velk_core.h"
#include "api/velk_frame.h"
#include "api/velk_records.h"
#include "api/velk_search.h"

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

// Where every frame shows the same textured label, above the bar's path; the template search
// cuts its template there.
const cv::Rect kLabel(160, 40, 96, 72);

// The code symbols a build step renders next to the demo, placed below the bar's path and
// clear of the label.
struct Symbol {
  const char* file;
  cv::Point at;
};
const Symbol kSymbols[] = {{"demo-datamatrix.png", {40, 318}}, {"demo-qr.png", {420, 318}}};

// A bright disc, a coin, in every frame: right of the label, above the bar's path.
const cv::Point kCoinCentre(520, 100);
const int kCoinRadius = 60;

std::filesystem::path programFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path();
}

void placeSymbols(cv::Mat& frame, const std::vector<cv::Mat>& symbols) {
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (symbols[i].empty()) continue;
    const cv::Rect where(kSymbols[i].at, symbols[i].size());
    const cv::Rect inside = where & cv::Rect(0, 0, frame.cols, frame.rows);
    symbols[i](cv::Rect(0, 0, inside.width, inside.height)).copyTo(frame(inside));
  }
}

// A moving pattern of 30 frames for the virtual camera: a bar sweeping across a grid, a fixed
// textured label that the template searches find again, and a DataMatrix and a QR symbol.
std::string writeFrames(const std::string& folder) {
  std::vector<cv::Mat> symbols;
  for (const Symbol& s : kSymbols) {
    // Beside the program in the build tree, in share/velk64 when installed.
    std::string file = (programFolder() / s.file).string();
    if (!std::filesystem::exists(file))
      file = (programFolder() / ".." / "share" / "velk64" / s.file).lexically_normal().string();
    cv::Mat grey = cv::imread(file, cv::IMREAD_GRAYSCALE), colour;
    if (grey.empty())
      std::printf("code symbol %s missing: the frames carry no code\n", file.c_str());
    else
      cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    symbols.push_back(colour);
  }
  std::filesystem::create_directories(folder);
  cv::Mat label(kLabel.size(), CV_8UC1);
  cv::RNG rng(7);
  rng.fill(label, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(label, label, cv::Size(), 1.5);
  cv::normalize(label, label, 0, 255, cv::NORM_MINMAX);
  cv::cvtColor(label, label, cv::COLOR_GRAY2BGR);
  for (int i = 0; i < 30; ++i) {
    cv::Mat image(480, 640, CV_8UC3, cv::Scalar(40, 40, 40));
    for (int x = 0; x < 640; x += 40) cv::line(image, {x, 0}, {x, 479}, cv::Scalar(90, 90, 90));
    for (int y = 0; y < 480; y += 40) cv::line(image, {0, y}, {639, y}, cv::Scalar(90, 90, 90));
    label.copyTo(image(kLabel));
    cv::circle(image, kCoinCentre, kCoinRadius, cv::Scalar(220, 220, 220), cv::FILLED, cv::LINE_AA);
    cv::rectangle(image, cv::Rect(i * 20, 180, 40, 120), cv::Scalar(0, 200, 255), cv::FILLED);
    placeSymbols(image, symbols);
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

// "CPS.yml" as the code-reading settings dialog leaves it with DataMatrix ("EPISODE 4") and
// QR Code ("EPISODE 5") switched on.
void enableCodes(const std::string& dataFolder) {
  cv::FileStorage file(dataFolder + "CPS.yml", cv::FileStorage::WRITE);
  for (int i = 1; i <= 7; ++i) file << "EPISODE " + std::to_string(i) << (i == 4 || i == 5 ? 1 : 0);
  file << "DEPTH" << 1;
}

// Code reading on the virtual camera's frames: the overlay switched on, then searches on the
// host's thread (with the overlay off again, as SearchData leaves searching to the overlay
// while it runs), and what the host-side result calls answer.
void readCodes(const std::string& dataFolder) {
  report("ShowCodesInStream(true)", ShowCodesInStream(true));
  report("ShowStatisticofCodes(true)", ShowStatisticofCodes(true));
  // A few frames with the overlay on: each pass starts a background search when none runs.
  for (int i = 0; i < 5; ++i) {
    delete FrameC(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  // The stream frame with the overlay's last codes drawn on it, beside the search's.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::unique_ptr<cv::Mat> drawn(FrameC(true));
  if (drawn && !drawn->empty()) {
    const std::string png = dataFolder + "codes-stream-frame.png";
    cv::imwrite(png, *drawn);
    std::printf("stream frame with the found codes drawn written to %s\n", png.c_str());
  }
  report("ShowCodesInStream(false)", ShowCodesInStream(false));
  // The stream's last background search finishes first; SearchData leaves searching to it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int i = 0; i < 3; ++i) {
    report("SearchData(0)", SearchData(0));
    const int32_t count = FoundCodeValue();
    std::printf("FoundCodeValue()             -> %d\n", count);
    if (count == 0) std::printf("  no code on this frame\n");
    _CODEDATA* codes = nullptr;
    int32_t size = 0;
    if (count > 0 && SearchArrayOfCodes(codes, size) == ReturnCode::Ok && codes)
      for (int32_t pos = 0; pos < size; ++pos) {
        const _CODEDATA& c = codes[pos];
        std::printf("  \"%s\" at", c.text.c_str());
        for (int k = 0; k < 4; ++k)
          std::printf(" (%.0f, %.0f)", c.corners[2 * k], c.corners[2 * k + 1]);
        std::printf("\n");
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

void printFound(const cv::Rect& cut) {
  const int32_t count = FoundObjectsValue();
  std::vector<_MYSEARCHDATA> found(count > 0 ? count : 0);
  if (count > 0) SearchArrayOfStructsC(found.data());
  std::printf("objects found: %d (template cut centred at %d,%d)\n", count, cut.x + cut.width / 2,
              cut.y + cut.height / 2);
  // + 0.0 shows an unrotated match's -0 as 0.
  for (const auto& o : found)
    std::printf("  x %.1f  y %.1f  angle %.1f  quality %.1f\n", o.X, o.Y, o.Angle + 0.0, o.Quality);
}

size_t filesIn(const std::string& folder) {
  std::error_code ec;
  size_t n = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    ++n;
  return n;
}

cv::Mat nextGreyFrame() {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::unique_ptr<cv::Mat> next(FrameClear(true));
  cv::Mat grey;
  if (next && !next->empty()) cv::cvtColor(*next, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

// Gives a template cut from one frame and searches the next frame for it, in both search
// generations.
void searchTemplate(const std::string& dataFolder) {
  std::unique_ptr<cv::Mat> first(FrameClear(true));
  if (!first || first->empty()) return;
  cv::Mat grey;
  cv::cvtColor(*first, grey, cv::COLOR_BGR2GRAY);
  const cv::Rect cut = kLabel;
  cv::Mat templ = grey(cut).clone();

  // The class-based generation with rotated template matching.
  useNewSearch(true);
  useNewSearchType(0);
  std::printf("useNewSearch(true), useNewSearchType(0): rotated template search\n");
  report("TakeTemplate(96x72 cut)", TakeTemplate(templ.data, templ.cols, templ.rows));
  grey = nextGreyFrame();
  if (grey.empty()) return;
  report("TakeMatAndSearch(next frame)", TakeMatAndSearch(grey.data, grey.cols, grey.rows));
  printFound(cut);

  // The older generation: cross-correlation over the rotated set the template load writes.
  useNewSearch(false);
  std::printf("useNewSearch(false): older template search, rotated set in TemplateVars\n");
  report("TakeSearchSetting(Match, 3)", TakeSearchSetting(SearchSettingType::MatchMethod, 3));
  report("TakeTemplate(96x72 cut)", TakeTemplate(templ.data, templ.cols, templ.rows));
  std::printf("TemplateVars: %zu rotated templates, %zu masks\n",
              filesIn(dataFolder + "TemplateVars/Template"),
              filesIn(dataFolder + "TemplateVars/Mask"));
  grey = nextGreyFrame();
  if (grey.empty()) return;
  report("TakeMatAndSearch(next frame)", TakeMatAndSearch(grey.data, grey.cols, grey.rows));
  printFound(cut);
  const std::string scene = dataFolder + "next-frame.png";
  cv::imwrite(scene, grey);
  report("LoadAndSearch(next-frame.png)", LoadAndSearch(scene.c_str()));
  printFound(cut);

  // The older stream search: its worker searches frames, every frame draws its last result.
  report("ShowSearchInStream(true)", ShowSearchInStream(true));
  for (int i = 0; i < 30; ++i) {
    delete FrameC(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::unique_ptr<cv::Mat> drawn(FrameC(true));
  report("ShowSearchInStream(false)", ShowSearchInStream(false));
  if (drawn && !drawn->empty()) {
    const std::string png = dataFolder + "older-stream-frame.png";
    cv::imwrite(png, *drawn);
    std::printf("stream frame with the older search drawn written to %s\n", png.c_str());
  }
}

// velk-demo --dialog NAME [--shot FILE] [data folder] (demo_dialogs.cpp).
int runDialogDemo(int argc, char** argv);

// The coin on the current frame, through the coin export in both search generations.
void searchCoin() {
  for (const bool classBased : {true, false}) {
    useNewSearch(classBased);
    float x = 0, y = 0, r = 0;
    const bool found = SearchCoinFrame(&x, &y, &r);
    std::printf("useNewSearch(%s): SearchCoinFrame -> %s", classBased ? "true" : "false",
                found ? "true" : "false");
    if (found) std::printf("  x %.1f  y %.1f  r %.1f", x, y, r);
    std::printf("  (disc drawn at %d,%d, r %d)\n", kCoinCentre.x, kCoinCentre.y, kCoinRadius);
  }
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--help") {
    std::printf(
        "usage: velk-demo [DATA]                 the demo host on a virtual camera\n"
        "       velk-demo --dialog NAME [--camera CAMERA] [--shot FILE] [--script FILE] [DATA]\n"
        "DATA is the data folder (default demo-data/); the forms are in docs/tools.md\n");
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "--dialog") return runDialogDemo(argc, argv);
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
  enableCodes(dataFolder);

  report("ReloadListCam(false, false)", ReloadListCam(false, false));
  report("StartCam()", StartCam());
  std::string current;
  CurrentCameraName(current);
  std::printf("camera: \"%s\", frame %dx%d, streaming %s\n", current.c_str(),
              cameraSetting.WidthFrame, cameraSetting.HeightFrame, isCamera(2) ? "yes" : "no");
  grabFrames(dataFolder);
  searchTemplate(dataFolder);
  searchCoin();
  readCodes(dataFolder);
  report("StopCam()", StopCam());
  report("ExitCam()", ExitCam());
  report("CloseVelk()", CloseVelk());
  return 0;
}
