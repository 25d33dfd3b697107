// velk-read [--depth N] [--only dm|qr|linear|pdf417|aztec]... [--data FOLDER] IMAGE...
// Reads the codes of each image through the same multi-pass search as SearchData and prints
// one line per code: text, tab, symbology identifier, tab, the four corners.
// velk-read --regions IMAGE... prints the linear reader's code regions of each whole image
// instead, one line each: centre row and column, axis direction (row, column), score.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "codes/driver.h"
#include "codes/linear/linear_context.h"
#include "core/core.h"

namespace {

using namespace velk::codes;

int usage() {
  std::fprintf(stderr,
               "usage: velk-read [--depth N] [--only dm|qr|linear|pdf417|aztec]... "
               "[--data FOLDER] IMAGE...\n"
               "       velk-read --regions IMAGE...\n");
  return 1;
}

bool switchesOf(const std::string& name, std::vector<int>& out) {
  if (name == "dm")
    out = {OnDataMatrix};
  else if (name == "qr")
    out = {OnQR};
  else if (name == "linear")
    out = {OnLinearAll, OnDataBar, OnPharmacode};
  else if (name == "pdf417")
    out = {OnPDF417};
  else if (name == "aztec")
    out = {OnAztec};
  else
    return false;
  return true;
}

// Calls use(image) for each file as a grey image; 2 when a file could not be opened, else 0.
template <class Use>
int forEachImage(const std::vector<std::string>& files, Use use) {
  int rc = 0;
  for (const std::string& file : files) {
    const cv::Mat image = cv::imread(file, cv::IMREAD_GRAYSCALE);
    if (image.empty()) {
      std::fprintf(stderr, "velk-read: cannot open %s\n", file.c_str());
      rc = 2;
      continue;
    }
    use(image);
  }
  return rc;
}

// The regions the linear reader's DataBar path would try, with the limit that path uses.
int printRegions(const std::vector<std::string>& files) {
  constexpr int32_t kLimit = 80;
  const auto decoder = std::make_unique<TL_Decoder>();
  return forEachImage(files, [&](const cv::Mat& image) {
    std::vector<const uint8_t*> rows(image.rows);
    for (int r = 0; r < image.rows; ++r) rows[r] = image.ptr<uint8_t>(r);
    decoder->rows = image.rows;
    decoder->cols = image.cols;
    decoder->rowPointers = rows.data();
    const int32_t found =
        L_FindCodeRegions(decoder.get(), 0, 0, image.cols - 1, image.rows - 1, kLimit);
    for (int32_t i = 0; i < found; ++i) {
      const TL_Region& g = decoder->regions[i];
      std::printf("%d,%d\t%d,%d\t%d\n", g.centreRow, g.centreCol, g.dirRow, g.dirCol, g.score);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  int depth = 0;
  std::vector<int> only;
  std::vector<std::string> files;
  bool regions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--regions") {
      regions = true;
    } else if (arg == "--depth" && i + 1 < argc) {
      depth = std::atoi(argv[++i]);
    } else if (arg == "--only" && i + 1 < argc) {
      std::vector<int> s;
      if (!switchesOf(argv[++i], s)) return usage();
      only.insert(only.end(), s.begin(), s.end());
    } else if (arg == "--data" && i + 1 < argc) {
      PathToSaveFiles = argv[++i];
      if (!PathToSaveFiles.empty() && PathToSaveFiles.back() != '/') PathToSaveFiles += '/';
    } else if (arg.rfind("--", 0) == 0) {
      return usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return usage();
  if (regions) return printRegions(files);

  // The load reads "CPS.yml"; --only replaces its switches afterwards.
  if (ReloadLibraryDM() != ReturnCode::Ok) {
    std::fprintf(stderr, "velk-read: the code engine could not be loaded\n");
    return 1;
  }
  if (!only.empty()) {
    for (auto& on : OptCodeOn) on = false;
    for (int s : only) OptCodeOn[s] = true;
  }
  if (depth < 1) depth = depthOfSearch.load();

  const int rc = forEachImage(files, [&](const cv::Mat& image) {
    for (const FoundCode& found : searchImage(image, depth)) {
      std::fwrite(found.code.text.data(), 1, found.code.text.size(), stdout);
      std::printf("\t%s\t", found.identifier.c_str());
      for (int k = 0; k < 4; ++k)
        std::printf("%s%.1f,%.1f", k ? " " : "", found.code.corners[2 * k],
                    found.code.corners[2 * k + 1]);
      std::printf("\n");
    }
  });
  DisconnectDM();  // quietly: the output holds codes only
  return rc;
}
