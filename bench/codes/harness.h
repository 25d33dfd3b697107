// The code-reader benches' one harness: sets of images with their expected texts (generated,
// or read from the real-world corpus beside the source tree), readers that answer the texts
// they read, and read rate with median time per image, every reader on the same images in the
// same run.
#pragma once

#include <ZXing/BarcodeFormat.h>

#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace velk::bench {

struct Sample {
  cv::Mat image;  // 8-bit grey, continuous
  std::string text;
  std::string name;  // file name or what was generated
};

// Whether a read text counts as the expected one (exact unless a set says otherwise).
using Same = std::function<bool(const std::string& read, const std::string& expected)>;

struct Set {
  std::string name;
  std::vector<Sample> samples;
  Same same;  // empty: exact comparison
};

// A reader answers every text it read in the image.
using Reader = std::function<std::vector<std::string>(const Sample&)>;

struct NamedReader {
  std::string name;
  Reader read;
  bool peer = false;  // its reads the first reader misses are listed
};

// The one text form every reader's answer and every expected text are compared in, so that
// readers that differ only in convention count alike: a leading symbology identifier ("]C1",
// "]E0") goes, only letters and digits stay (GS1 separators and brackets, Code 39 dashes), and a
// UPC-A of 12 digits or a UPC-E of 8 (system digit 0 or 1) becomes the 13 digits of its EAN-13.
std::string comparableText(const std::string& text);
// comparableText(read) == comparableText(expected), for a set's Same; a read whose bytes are the
// expected text in Shift_JIS counts the same (byte segments carry no character set).
bool sameComparable(const std::string& read, const std::string& expected);

// zxing-cpp's texts (raw bytes, Codabar with its start and stop characters) of the valid symbols
// in an 8-bit grey image; firstOnly asks for one symbol at most.
std::vector<std::string> readZXing(const cv::Mat& grey, ZXing::BarcodeFormats formats,
                                   bool firstOnly = false);

// The corpus folders whose names start with prefix (e.g. "datamatrix-"), sorted; none when the
// corpus is not beside the source tree.
std::vector<std::filesystem::path> corpusFolders(const std::string& prefix);

// The images of a corpus folder that have a text file of the same stem, read as grey.
Set corpusSet(const std::filesystem::path& folder, Same same = {});

// When the environment variable `variable` names a folder, writes every set's images there as
// PNG files (one folder per set, "generated/blur" as "generated_blur") and answers true, for
// tools that read files, such as a comparison of velk-read's output before and after a change.
bool writeSetsIfAsked(const std::vector<Set>& sets, const char* variable);

// Registers every reader on every set with Google Benchmark, runs them (argc/argv give the
// usual filters), prints the table of read rate and median ms per image against the first
// reader, and the images only a peer read.
void runAll(const std::vector<Set>& sets, const std::vector<NamedReader>& readers, int* argc,
            char** argv);

}  // namespace velk::bench
