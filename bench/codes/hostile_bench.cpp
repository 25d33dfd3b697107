// Hostile images: frames without a symbol that make readers work (checkerboards, noise, flat
// images large and small, grain over printed text, corpus photographs whose JPEG data a fixed
// seed damaged). Every Velk64 reader on at depth 1 beside zxing-cpp reading every format of
// the same image in the same run; one line per image with both times and their ratio.
// VELK_HOSTILE_WRITE=FOLDER writes the images there as PNG files (bench/dump_reads.sh).
#include <ZXing/BarcodeFormat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "codes/driver.h"
#include "core/core.h"
#include "harness.h"
#include "support/temp_folder.h"

namespace {

using velk::bench::Sample;
using velk::bench::Set;

cv::Mat checkerboard(int cols, int rows, int square) {
  cv::Mat m(rows, cols, CV_8UC1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m.at<uint8_t>(r, c) = ((r / square + c / square) % 2) ? 0 : 255;
  return m;
}

cv::Mat noise(int cols, int rows, uint64_t seed) {
  cv::Mat m(rows, cols, CV_8UC1);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// Lines of printed text under camera grain of the given sigma.
cv::Mat grainOverText(int cols, int rows, double scale, double sigma, uint64_t seed) {
  cv::Mat m(rows, cols, CV_8UC1, cv::Scalar(235));
  const char* lines[] = {"Store below 25 C. Keep out of the reach of children.",
                         "Lot 4711-0815  EXP 2027-03  (see the leaflet for tests)",
                         "the quick brown fox jumps over the lazy dog 0123456789",
                         "Handle with care: ||| lllll iiiii IIIII 111 ||| ::::"};
  const int step = static_cast<int>(40 * scale);
  for (int y = step, k = 0; y < rows - 10; y += step, ++k)
    cv::putText(m, lines[k % 4], {10, y}, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(20),
                std::max(1, static_cast<int>(scale * 2)), cv::LINE_AA);
  cv::Mat g(rows, cols, CV_16SC1);
  cv::RNG rng(seed);
  rng.fill(g, cv::RNG::NORMAL, 0, sigma);
  cv::Mat out;
  m.convertTo(out, CV_16SC1);
  out += g;
  out.convertTo(out, CV_8UC1);
  return out;
}

// The image as a JPEG whose entropy-coded data has a few bytes changed at seeded places, then
// decoded again (libjpeg decodes damaged data as far as it can).
cv::Mat damagedJpeg(const cv::Mat& grey, std::mt19937& random) {
  std::vector<uint8_t> bytes;
  cv::imencode(".jpg", grey, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
  size_t scan = 2;
  for (size_t i = 2; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
      scan = i + 20;
      break;
    }
  if (scan >= bytes.size() - 2) return grey;
  std::uniform_int_distribution<size_t> at(scan, bytes.size() - 3);
  for (int k = 0; k < 12; ++k) bytes[at(random)] ^= static_cast<uint8_t>(1 + random() % 255);
  cv::Mat out = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
  return out.empty() ? grey : out;
}

Set hostileSet() {
  Set set{"hostile", {}, {}};
  auto add = [&](cv::Mat image, const std::string& name) {
    set.samples.push_back({image, "", name});
  };
  add(checkerboard(640, 480, 1), "checker-1px-640x480");
  add(checkerboard(640, 480, 2), "checker-2px-640x480");
  add(checkerboard(640, 480, 5), "checker-5px-640x480");
  add(noise(640, 480, 89), "noise-640x480");
  add(noise(2592, 1944, 90), "noise-2592x1944");
  add(cv::Mat(480, 640, CV_8UC1, cv::Scalar(255)), "white-640x480");
  add(cv::Mat(480, 640, CV_8UC1, cv::Scalar(0)), "black-640x480");
  add(cv::Mat(8000, 8000, CV_8UC1, cv::Scalar(255)), "white-8000x8000");
  add(cv::Mat(16, 16, CV_8UC1, cv::Scalar(128)), "grey-16x16");
  add(cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)), "black-1x1");
  add(grainOverText(640, 480, 0.6, 20, 91), "text-grain-640x480");
  add(grainOverText(1600, 1200, 1.5, 30, 92), "text-grain-1600x1200");
  // Photographs of the corpus, two of each folder kind, their JPEG data damaged.
  std::mt19937 random(89);
  for (const char* prefix :
       {"qrcode-2", "ean13-1", "pdf417-1", "datamatrix-1", "falsepositives-2", "rss14-1"})
    for (const auto& folder : velk::bench::corpusFolders(prefix)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".png" || e.path().extension() == ".jpg")
          files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (size_t i = 0, taken = 0; i < files.size() && taken < 2; ++i) {
        const cv::Mat photo = cv::imread(files[i].string(), cv::IMREAD_GRAYSCALE);
        if (photo.empty() || photo.rows < 64 || photo.cols < 64) continue;  // photographs only
        add(damagedJpeg(photo, random),
            "damaged-" + folder.filename().string() + "-" + files[i].filename().string());
        ++taken;
      }
    }
  return set;
}

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The least of a few runs (one when a run takes over half a second), and the texts read.
template <class Read>
double timeOf(Read read, size_t* texts) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const double t0 = nowMs();
    *texts = read().size();
    best = std::min(best, nowMs() - t0);
    if (best > 500) break;
  }
  return best;
}

}  // namespace

int main() {
  velk::test::TempFolder data;  // the engine reads (and may write) its settings there
  PathToSaveFiles = data.path();
  const std::vector<Set> sets = {hostileSet()};
  if (velk::bench::writeSetsIfAsked(sets, "VELK_HOSTILE_WRITE")) return 0;
  if (ReloadLibraryDM() != ReturnCode::Ok) {
    std::fprintf(stderr, "bench_hostile: the code engine could not be loaded\n");
    return 1;
  }
  using velk::codes::CodeOn;
  for (auto& on : OptCodeOn) on = false;
  for (CodeOn c : {CodeOn::DataMatrix, CodeOn::QR, CodeOn::LinearAll, CodeOn::DataBar,
                   CodeOn::Pharmacode, CodeOn::PDF417, CodeOn::Aztec})
    OptCodeOn[toIndex(c)] = true;
  std::printf("%-52s %11s %10s %10s %7s %6s %6s\n", "image", "size", "velk ms", "zxing ms", "ratio",
              "velk", "zxing");
  double worst = 0;
  for (const Sample& s : sets[0].samples) {
    size_t velkTexts = 0, zxingTexts = 0;
    const double velk = timeOf([&] { return velk::codes::searchImage(s.image, 1); }, &velkTexts);
    const double zxing = timeOf(
        [&] { return velk::bench::readZXing(s.image, ZXing::BarcodeFormat::Any); }, &zxingTexts);
    const double ratio = velk / std::max(zxing, 0.01);
    worst = std::max(worst, ratio);
    std::printf("%-52s %5dx%-5d %10.2f %10.2f %7.1f %6zu %6zu\n", s.name.c_str(), s.image.cols,
                s.image.rows, velk, zxing, ratio, velkTexts, zxingTexts);
    std::fflush(stdout);
  }
  std::printf("worst ratio %.1f\n", worst);
  DisconnectDM();
  return 0;
}
