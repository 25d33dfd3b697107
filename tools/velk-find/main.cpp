// velk-find contour [--template x,y,...] [--mm-per-px S] [--older] IMAGE
// velk-find circle [--algorithm N] [--template T.png] IMAGE
// velk-find circle --exports [--older] [--algorithm N] [--template T.png] IMAGE
// Finds objects by their contour through the library's searches. The class search (the host's
// CreateTemplateContour and TakeMatAndSearch with the contour class) prints one "x y angle"
// line per object; --older runs the older one-shot search on the image's central square and
// prints its code and centre. The circle search (TakeMatAndSearch with the circle class) prints
// "x y r" and, with a circular template, the turn against it: "x y r angle quality"; its debug
// images go to the current directory. With --exports the host's coin exports search
// (SearchCoinMyFrame, and with a template TakeTemplate and SearchCoinAngleMyFrame), in the
// class-based generation or with --older in the older one; same output. Exit 0 when something was
// found, 1 when nothing was, 2 for bad arguments or an unreadable image. The library's own
// diagnostics go to standard error.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "search/contour/older_contour.h"
#include "search/search.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: velk-find contour [--template x,y,...] [--mm-per-px S] [--older] IMAGE\n"
               "       velk-find circle [--algorithm N] [--template T.png] IMAGE\n"
               "       velk-find circle --exports [--older] [--algorithm N] [--template T.png] "
               "IMAGE\n");
  return 2;
}

bool parseNumbers(const std::string& text, std::vector<float>& out) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::string item;
  while (std::getline(in, item, ',')) {
    try {
      size_t used = 0;
      out.push_back(std::stof(item, &used));
      if (used != item.size()) return false;
    } catch (...) {
      return false;
    }
  }
  return !out.empty() && out.size() % 2 == 0;
}

// While it lives, what the library prints lands on standard error: standard output carries
// only the results.
class LibraryChatterToStderr {
 public:
  LibraryChatterToStderr() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~LibraryChatterToStderr() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// The template is saved with the camera's settings: into a folder of this run only.
class ScratchDataFolder {
 public:
  ScratchDataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-find-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      path_ = pattern;
      PathToSaveFiles = path_ + "/";
    }
  }
  ~ScratchDataFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_;
};

const char* codeName(int code) {
  switch (static_cast<ReturnCode>(code)) {
    case ReturnCode::Ok:
      return "Ok";
    case ReturnCode::NoContours:
      return "NoContours";
    case ReturnCode::ContourNotFound:
      return "ContourNotFound";
    case ReturnCode::SeveralContoursFound:
      return "SeveralContoursFound";
    default:
      return "Error";
  }
}

// Reads an image file, saying so on stderr when it cannot.
bool readImage(const std::string& file, int flags, cv::Mat& out) {
  out = cv::imread(file, flags);
  if (out.empty()) std::fprintf(stderr, "velk-find: cannot read %s\n", file.c_str());
  return !out.empty();
}

// The scene in grey and, when a template file is named, the template in grey.
bool readGreyAndTemplate(const std::string& file, const std::string& templateFile, cv::Mat& grey,
                         cv::Mat& templ) {
  templ.release();
  return readImage(file, cv::IMREAD_GRAYSCALE, grey) &&
         (templateFile.empty() || readImage(templateFile, cv::IMREAD_GRAYSCALE, templ));
}

int classSearch(const std::string& file, std::vector<float> points) {
  cv::Mat grey;
  if (!readImage(file, cv::IMREAD_GRAYSCALE, grey)) return 2;
  std::vector<_MYSEARCHDATA> found;
  {
    LibraryChatterToStderr quiet;
    ScratchDataFolder data;
    useNewSearch(true);
    useNewSearchType(static_cast<int32_t>(searchAlg::Contour));
    if (CreateTemplateContour(static_cast<int32_t>(points.size() / 2), points.data()) !=
            ReturnCode::Ok ||
        TakeMatAndSearch(grey.data, grey.cols, grey.rows) != ReturnCode::Ok)
      return 2;
    found.resize(static_cast<size_t>(FoundObjectsValue()));
    if (!found.empty() && SearchArrayOfStructsC(found.data()) != ReturnCode::Ok) return 2;
  }
  for (const _MYSEARCHDATA& r : found) std::printf("%.2f %.2f %.2f\n", r.X, r.Y, r.Angle);
  return found.empty() ? 1 : 0;
}

int olderSearch(const std::string& file, const std::vector<float>& points) {
  cv::Mat image;
  if (!readImage(file, cv::IMREAD_COLOR, image)) return 2;
  float x = 0, y = 0;
  int code = 0;
  {
    LibraryChatterToStderr quiet;
    ScratchDataFolder data;
    if (!addTemplateContour(static_cast<int>(points.size() / 2), points.data())) return 2;
    code = ContourSearchXY(image, x, y);
  }
  std::printf("%s %.2f %.2f\n", codeName(code), x, y);
  const bool found = code == static_cast<int>(ReturnCode::Ok) ||
                     code == static_cast<int>(ReturnCode::SeveralContoursFound);
  return found ? 0 : 1;
}

int circleSearch(const std::string& file, int algorithm, const std::string& templateFile) {
  cv::Mat grey, templ;
  if (!readGreyAndTemplate(file, templateFile, grey, templ)) return 2;
  const bool withAngle = !templ.empty();
  std::vector<_COINSEARCHDATA> found;
  {
    LibraryChatterToStderr quiet;
    ScratchDataFolder data;
    CoinSettings.CoinAlgorithm = algorithm;
    CoinSettings.CoinSearchAngle = withAngle;
    {
      velk::platform::ScopedLock lock(Protect_TemplImg);
      TemplImg = templ;
    }
    useNewSearch(true);
    useNewSearchType(static_cast<int32_t>(searchAlg::Circle));
    if (TakeMatAndSearch(grey.data, grey.cols, grey.rows) != ReturnCode::Ok) return 2;
    // The radius is not in the host's records: read from the search object itself.
    const std::shared_ptr<SearchCommon> object = SearchOld;
    if (object) found.assign(object->Data, object->Data + object->sizeOfArray);
  }
  for (const _COINSEARCHDATA& r : found) {
    std::printf("%.2f %.2f %.2f", r.X, r.Y, r.R);
    if (withAngle) std::printf(" %.2f %.2f", r.Angle, r.Quality);
    std::printf("\n");
  }
  return found.empty() ? 1 : 0;
}

// The coin exports on the image's pixels, as a host calls them.
int coinExports(const std::string& file, int algorithm, const std::string& templateFile,
                bool older) {
  cv::Mat grey, templ;
  if (!readGreyAndTemplate(file, templateFile, grey, templ)) return 2;
  const bool withAngle = !templ.empty();
  float x = 0, y = 0, r = 0, angle = 0, quality = 0;
  bool found = false;
  {
    LibraryChatterToStderr quiet;
    ScratchDataFolder data;
    CoinSettings.CoinAlgorithm = algorithm;
    CoinSettings.CoinSearchAngle = withAngle;
    useNewSearch(!older);
    if (withAngle && TakeTemplate(templ.data, templ.cols, templ.rows) != ReturnCode::Ok) return 2;
    found = SearchCoinMyFrame(grey.data, grey.cols, grey.rows, &x, &y, &r);
    if (found && withAngle &&
        !SearchCoinAngleMyFrame(grey.data, grey.cols, grey.rows, &x, &y, &r, &angle, &quality))
      return 2;
  }
  if (!found) return 1;
  std::printf("%.2f %.2f %.2f", x, y, r);
  if (withAngle) std::printf(" %.2f %.2f", angle, quality);
  std::printf("\n");
  return 0;
}

int circleMain(int argc, char** argv) {
  int algorithm = 0;
  bool exports = false, older = false;
  std::string file, templateFile;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--algorithm" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || end == argv[i] || value < INT32_MIN || value > INT32_MAX) return usage();
      algorithm = static_cast<int>(value);
    } else if (arg == "--template" && i + 1 < argc) {
      templateFile = argv[++i];
    } else if (arg == "--exports") {
      exports = true;
    } else if (arg == "--older") {
      older = true;
    } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
      file = arg;
    } else {
      return usage();
    }
  }
  if (file.empty() || (older && !exports)) return usage();
  try {
    if (exports) return coinExports(file, algorithm, templateFile, older);
    return circleSearch(file, algorithm, templateFile);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velk-find: %s\n", e.what());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "circle") return circleMain(argc, argv);
  if (argc < 2 || std::string(argv[1]) != "contour") return usage();
  std::vector<float> points;
  bool older = false;
  std::string file;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--template" && i + 1 < argc) {
      points.clear();
      if (!parseNumbers(argv[++i], points)) return usage();
    } else if (arg == "--mm-per-px" && i + 1 < argc) {
      const double scale = std::strtod(argv[++i], nullptr);
      if (!(scale > 0)) return usage();
      calibration.Correlation_mm_px = scale;
    } else if (arg == "--older") {
      older = true;
    } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
      file = arg;
    } else {
      return usage();
    }
  }
  if (file.empty()) return usage();
  if (points.empty()) {
    // The library's own template until the host sends one.
    velk::platform::ScopedLock lock(CS_ContoursTemplate);
    for (const cv::Point2f& p : ContourTemplate) {
      points.push_back(p.x);
      points.push_back(p.y);
    }
  }
  try {
    return older ? olderSearch(file, points) : classSearch(file, points);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velk-find: %s\n", e.what());
    return 2;
  }
}
