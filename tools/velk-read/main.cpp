// velk-read [--depth N] [--only dm|qr|linear|pdf417|aztec]... [--data FOLDER] IMAGE...
// Reads the codes of each image through the same multi-pass search as SearchData and prints
// one line per code: text, tab, symbology identifier, tab, the four corners. The readers are
// those --only names; without it those "CPS.yml" of the data folder switches on, and without
// that file every reader.
// velk-read --regions IMAGE... prints the linear reader's code regions of each whole image
// instead, one line each: centre row and column, axis direction (row, column), score.
// velk-read --linear FIELD=VALUE[,...] IMAGE... reads with one linear reader instance alone,
// its create defaults changed by the named option fields (decimal or 0x hex), one line per
// result as above, plus a tab and "status N" when the result's status is not 0.
// velk-read --trace-qr IMAGE... prints the QR reader's stage dump of each image (trace_qr.cpp).
// velk-read --trace-databar IMAGE... prints the DataBar region path's stages (trace_databar.h).
// velk-read --trace-linear LINE IMAGE prints the linear sweep's stages on one line
// (linear_trace.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "codes/common/engine_flag.h"
#include "codes/driver.h"
#include "codes/linear/linear_context.h"
#include "core/core.h"
#include "image_files.h"
#include "linear_trace.h"
#include "platform/platform.h"
#include "trace_databar.h"

namespace {

using namespace velk::codes;

void printUsage(FILE* to) {
  std::fprintf(to,
               "usage: velk-read [--depth N] [--only dm|qr|linear|pdf417|aztec]... "
               "[--data FOLDER] IMAGE...\n"
               "       velk-read --regions IMAGE...\n"
               "       velk-read --linear FIELD=VALUE[,...] IMAGE...\n"
               "       velk-read --trace-qr IMAGE...\n"
               "       velk-read --trace-databar IMAGE...\n"
               "       velk-read --trace-linear \"row N\"|\"col N\"|mid IMAGE\n"
               "Reads with the readers --only names; without --only, with those \"CPS.yml\" in\n"
               "the data folder (default \"Data/\") switches on, and without that file with every\n"
               "reader.\n");
}

int usage() {
  printUsage(stderr);
  return 1;
}

bool switchesOf(const std::string& name, std::vector<int>& out) {
  if (name == "dm")
    out = {toIndex(CodeOn::DataMatrix)};
  else if (name == "qr")
    out = {toIndex(CodeOn::QR)};
  else if (name == "linear")
    out = {toIndex(CodeOn::LinearAll), toIndex(CodeOn::DataBar), toIndex(CodeOn::Pharmacode)};
  else if (name == "pdf417")
    out = {toIndex(CodeOn::PDF417)};
  else if (name == "aztec")
    out = {toIndex(CodeOn::Aztec)};
  else
    return false;
  return true;
}

// The regions the linear reader's DataBar path would try, with the limit that path uses.
int printRegions(const std::vector<std::string>& files) {
  constexpr int32_t kLimit = 80;
  const auto decoder = std::make_unique<TL_Decoder>();
  return forEachImage(files, [&](const std::string&, const cv::Mat& image) {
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

// The option fields by name, in record order.
struct OptionField {
  const char* name;
  int32_t TL_OptMode::*field;
};
constexpr OptionField kOptionFields[] = {
    {"maxResults", &TL_OptMode::maxResults},
    {"symbology", &TL_OptMode::symbology},
    {"option2", &TL_OptMode::option2},
    {"gradeOn", &TL_OptMode::gradeOn},
    {"flagITF", &TL_OptMode::flagITF},
    {"flagCode39", &TL_OptMode::flagCode39},
    {"option6", &TL_OptMode::option6},
    {"option7", &TL_OptMode::option7},
    {"option8", &TL_OptMode::option8},
    {"direction", &TL_OptMode::direction},
    {"scanOrientation", &TL_OptMode::scanOrientation},
    {"scanStep", &TL_OptMode::scanStep},
    {"flagCodabar", &TL_OptMode::flagCodabar},
    {"option13", &TL_OptMode::option13},
    {"roiLeft", &TL_OptMode::roiLeft},
    {"roiRight", &TL_OptMode::roiRight},
    {"roiTop", &TL_OptMode::roiTop},
    {"roiBottom", &TL_OptMode::roiBottom},
    {"option18", &TL_OptMode::option18},
    {"option19", &TL_OptMode::option19},
};

// FIELD=VALUE[,...] applied to options; false (with a message) for a bad field or value.
bool parseOptions(const std::string& list, TL_OptMode& options) {
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string item = list.substr(at, comma - at);
    const size_t eq = item.find('=');
    const std::string name = item.substr(0, eq);
    const OptionField* found = nullptr;
    for (const OptionField& f : kOptionFields)
      if (name == f.name) found = &f;
    if (!found || eq == std::string::npos) {
      std::fprintf(stderr, "velk-read: unknown linear option field \"%s\"\n", name.c_str());
      return false;
    }
    const std::string text = item.substr(eq + 1);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    // The reader keeps at most kLinearMaxResults results (its records are made for the
    // number asked), and every field is 32 bits.
    const bool results = found->field == &TL_OptMode::maxResults;
    if (text.empty() || *end != 0 || value < INT32_MIN || value > INT32_MAX ||
        (results && (value < 1 || value > kLinearMaxResults))) {
      std::fprintf(stderr, "velk-read: bad value \"%s\" for %s\n", text.c_str(), name.c_str());
      if (results) std::fprintf(stderr, "velk-read: maxResults is 1 to %d\n", kLinearMaxResults);
      return false;
    }
    options.*(found->field) = static_cast<int32_t>(value);
    at = comma + 1;
  }
  return true;
}

int readLinear(const TL_OptMode& options, const std::vector<std::string>& files) {
  markCodeEngineStarted();  // the linear reader alone, without the code engine's other readers
  TL_DecOpt* handle = L_CreateDecoder(0, 0);
  TL_DecOpt* instance = handle ? L_CreateDecOpt(handle, &options) : nullptr;
  if (!instance) {
    std::fprintf(stderr, "velk-read: the linear reader could not be created\n");
    L_DeleteDecoder(handle);
    return 1;
  }
  const int rc = forEachImage(files, [&](const std::string&, const cv::Mat& image) {
    std::vector<const uint8_t*> rows(image.rows);
    for (int r = 0; r < image.rows; ++r) rows[r] = image.ptr<uint8_t>(r);
    if (L_Decode(instance, image.rows, image.cols, rows.data()) < 0) return;
    const TL_ImageInfo* info = L_GetImageInfo(instance);
    for (int32_t i = 0; info && i < info->count; ++i) {
      const TL_Info* r = L_GetInfo(instance, i);
      if (!r || r->length == 0) continue;
      std::fwrite(r->text, 1, r->length, stdout);
      std::printf("\t%.3s\t", r->text - 3);
      for (int k = 0; k < 4; ++k)
        std::printf("%s%.1f,%.1f", k ? " " : "", static_cast<double>(r->corners[2 * k + 1]),
                    static_cast<double>(r->corners[2 * k]));
      if (r->readStatus != 0) std::printf("\tstatus %u", static_cast<unsigned>(r->readStatus));
      std::printf("\n");
    }
  });
  L_DeleteDecoder(handle);
  return rc;
}

}  // namespace

int traceQr(const std::vector<std::string>& files);

int main(int argc, char** argv) {
  int depth = 0;
  std::vector<int> only;
  std::vector<std::string> files;
  bool regions = false;
  bool linear = false;
  bool traceDataBarFiles = false;
  bool traceQrFiles = false;
  TL_OptMode linearOptions = kLinearCreateDefaults;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trace-linear" && i + 2 < argc)
      return velk::tools::traceLinear(argv[i + 1], argv[i + 2]);
    if (arg == "--help") {
      printUsage(stdout);
      return 0;
    }
    if (arg == "--trace-qr") {
      traceQrFiles = true;
    } else if (arg == "--regions") {
      regions = true;
    } else if (arg == "--trace-databar") {
      traceDataBarFiles = true;
    } else if (arg == "--linear" && i + 1 < argc) {
      linear = true;
      if (!parseOptions(argv[++i], linearOptions)) return 1;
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
  if (traceQrFiles) return traceQr(files);
  if (regions) return printRegions(files);
  if (traceDataBarFiles) return traceDataBar(files);
  if (linear) return readLinear(linearOptions, files);

  // The load reads "CPS.yml"; --only replaces its switches afterwards. Without either, every
  // reader is on: the library's own default (DataMatrix alone) suits a host, not a reading tool.
  const bool settingsFile =
      velk::platform::fileExists(velk::platform::joinPath(PathToSaveFiles, "CPS.yml"));
  if (ReloadLibraryDM() != ReturnCode::Ok) {
    std::fprintf(stderr, "velk-read: the code engine could not be loaded\n");
    return 1;
  }
  if (only.empty() && !settingsFile)
    for (auto& on : OptCodeOn) on = true;
  if (!only.empty()) {
    for (auto& on : OptCodeOn) on = false;
    for (int s : only) OptCodeOn[s] = true;
  }
  if (depth < 1) depth = depthOfSearch.load();

  const int rc = forEachImage(files, [&](const std::string&, const cv::Mat& image) {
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
