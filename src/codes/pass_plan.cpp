// One whole code search: the pass images of the chosen depth, run until a pass finds codes,
// then the result published for the host and the overlay.
#include <algorithm>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "codes/driver.h"
#include "core/core.h"

using namespace velk::codes;
using velk::platform::ScopedLock;

// Runs a whole search on the frame in ImageForSearchTempCode: the frame is made grey once, then
// each pass of the plan prepares ImageForSearch and its row pointers A and calls the decoders,
// until one pass sets codeValue. The working results are then copied to the _Show variables for
// the host and overlay. Protect_SearchAllCodes is held throughout, and Protect_foundCodes_Show is
// taken inside it just for the copy, so code needing both must keep that order.
cv::Mat ImageForSearchTempCode;
cv::Mat ImageForSearch;
std::atomic<int32_t> DeepCode{1};

std::vector<SearchPass> passPlan(int depth) {
  switch (static_cast<SearchDepth>(depth)) {
    case SearchDepth::Three:
      return {SearchPass::Plain, SearchPass::Blur5, SearchPass::Sharpen5};
    case SearchDepth::Five:
      return {SearchPass::Plain, SearchPass::Blur5, SearchPass::Sharpen5, SearchPass::Blur9,
              SearchPass::Sharpen9};
    default:
      // A depth that matches neither case gets the plain pass alone.
      return {SearchPass::Plain};
  }
}

namespace {

void sharpen(const cv::Mat& image, cv::Mat& out, int size) {
  cv::Mat blurred;
  cv::GaussianBlur(image, blurred, cv::Size(size, size), 3.0, 3.0, cv::BORDER_REFLECT_101);
  // The weights add up to 1, so flat areas keep their level while edges gain contrast: 100 against
  // a blurred 80 gives 110. Results saturate at the limits of the pixel type.
  cv::addWeighted(image, 1.5, blurred, -0.5, 0, out);
}

// Copies the published verification records: text as a string, record by record.
void copyVerification(const std::vector<_VerificatorDATA>& from, std::vector<_VerificatorDATA>& to,
                      int32_t count) {
  // The target grows but never shrinks, and records past count keep older data, so readers must go
  // by the published count.
  if (to.size() < static_cast<size_t>(kVerificationRecords)) to.resize(kVerificationRecords);
  const int32_t n = std::min<int32_t>(count, kVerificationRecords);
  for (int32_t i = 0; i < n && i < static_cast<int32_t>(from.size()); ++i) to[i] = from[i];
}

}  // namespace

void PrepareImageForSearch(SearchPass pass) {
  // The readers only read the pass image, so the plain pass shares the search frame; the
  // filtered passes write a buffer of their own, never the frame the next pass starts from.
  const cv::Mat source = ImageForSearchTempCode.empty() ? ImageForSearch : ImageForSearchTempCode;
  // After a plain pass this shares the search frame's pixels, and a filter would reuse a buffer of
  // fitting size and type, overwriting the frame. Releasing drops one reference; source still
  // holds the pixels.
  if (pass != SearchPass::Plain) ImageForSearch.release();
  try {
    switch (pass) {
      case SearchPass::Plain:
        ImageForSearch = source.isContinuous() ? source : source.clone();
        break;
      case SearchPass::Blur5:
        cv::blur(source, ImageForSearch, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
        break;
      case SearchPass::Blur9:
        cv::blur(source, ImageForSearch, cv::Size(9, 9), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
        break;
      case SearchPass::Sharpen5:
        sharpen(source, ImageForSearch, 5);
        break;
      case SearchPass::Sharpen9:
        sharpen(source, ImageForSearch, 9);
        break;
    }
  } catch (...) {
    std::printf("Error 103\n");
    // A failed filter falls back to the unfiltered frame.
    if (ImageForSearch.empty()) ImageForSearch = source.clone();
  }
  // The pointers refer to the previous pass image, whose buffer may be gone. The new ones hold
  // only until ImageForSearch changes again.
  A.clear();
  if (ImageForSearch.empty()) return;
  try {
    if (ImageForSearch.rows < DMSearchHeight || !ImageForSearch.isContinuous() ||
        ImageForSearch.type() != CV_8UC1)
      throw std::runtime_error("pass image does not match the search size");
    A.resize(DMSearchHeight);
    for (int r = 0; r < DMSearchHeight; ++r) A[r] = ImageForSearch.ptr<uint8_t>(r);
  } catch (...) {
    A.clear();
    std::printf("Error 104\n");
  }
}

bool SearchALLDM_Show(int depth) {
  if (!loadSucces.load()) return false;
  ScopedLock search(Protect_SearchAllCodes);
  if (!loadSucces.load()) return false;  // unloaded while this search waited
  if (ImageForSearchTempCode.rows > 2) DMSearchHeight = ImageForSearchTempCode.rows;
  if (ImageForSearchTempCode.cols > 2) DMSearchWidth = ImageForSearchTempCode.cols;
  // A depth of 0 or less keeps the depth of the previous search.
  if (depth > 0) DeepCode.store(depth);

  // Cleared before the image test, so a search on an empty frame publishes no codes instead of the
  // last ones.
  codeValue = 0;
  foundCodes = {};
  if (!ImageForSearchTempCode.empty() && ImageForSearchTempCode.rows > 2 &&
      ImageForSearchTempCode.cols > 2) {
    if (ImageForSearchTempCode.channels() == 3)
      cv::cvtColor(ImageForSearchTempCode, ImageForSearchTempCode, cv::COLOR_BGR2GRAY);
    else if (ImageForSearchTempCode.channels() == 4)
      cv::cvtColor(ImageForSearchTempCode, ImageForSearchTempCode, cv::COLOR_BGRA2GRAY);
    for (SearchPass pass : passPlan(DeepCode.load())) {
      PrepareImageForSearch(pass);
      SearchAllDecoders();
      // A negative codeValue ends the passes too and is published as 0.
      if (codeValue != 0) break;
    }
  }

  {
    ScopedLock show(Protect_foundCodes_Show);
    // Count, codes and verification records change under one lock, so a reader holding it cannot
    // pair one search's count with another's codes.
    codeValue_Show = codeValue > 0 ? codeValue : 0;
    CopyAllData(foundCodes, foundCodes_Show, codeValue_Show);
    copyVerification(verFoundCodes, verfoundCodes_Show, codeValue_Show);
  }
  return codeValue > 0;
}
