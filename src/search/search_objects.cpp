// The search generation and class, the two search objects and the stream-search switches.
#include "search/circle/search_circle.h"
#include "search/contour/search_contour.h"
#include "search/search.h"
#include "search/template/search_templates.h"

std::atomic<bool> ShowSearch{false};
std::atomic<bool> ShowCoin{false};
std::atomic<bool> ShowContour{false};

namespace {

// At load both objects are template searches with an empty template and the default settings
// (searchSetting is still default-constructed then; another file's statics are not read).
std::shared_ptr<SearchCommon> templatesAtLoad() {
  const SearchParam defaults;
  return std::make_shared<SearchTemplates>(cv::Mat(), static_cast<size_t>(defaults.SearchCount),
                                           defaults.Match_method, defaults.TMatchAngleMax,
                                           defaults.TMatchAngleStep, defaults.SearchLevel);
}

}  // namespace

SearchObjectSlot SearchforShow{templatesAtLoad()};
std::shared_ptr<SearchCommon> SearchOld = templatesAtLoad();

// Reads the settings and the template as they are at this moment; a change made later reaches the
// built object through UpdateConfig or by building a new one.
std::shared_ptr<SearchCommon> buildSearchObject() {
  switch (SearchAlgType.load()) {
    case searchAlg::Circle:
      return std::make_shared<SearchCircle>(templateHeader(), CoinSettings);
    case searchAlg::Contour: {
      // The contour is copied inside its own scope, so CS_ContoursTemplate is released before the
      // object is constructed, and the copy is then moved in.
      std::vector<cv::Point2f> contour;
      {
        velk::platform::ScopedLock lock(CS_ContoursTemplate);
        contour = ContourTemplate;
      }
      return std::make_shared<SearchContour>(std::move(contour), contourSetting);
    }
    default:
      return std::make_shared<SearchTemplates>(
          templateHeader(), static_cast<size_t>(searchSetting.SearchCount),
          searchSetting.Match_method, searchSetting.TMatchAngleMax, searchSetting.TMatchAngleStep,
          searchSetting.SearchLevel);
  }
}

VELK_API void useNewSearch(bool value) { useSearchAll = value; }

// A value outside 0..2 keeps the current type, yet a running search is still restarted. It has to
// be switched off first, because ShowSearchInStream returns early when the state is unchanged and
// would build nothing. During the pause the overlay sees ShowSearch false and starts no object
// search on new frames.
VELK_API void useNewSearchType(int32_t value) {
  try {
    if (value >= 0 && value <= 2) SearchAlgType = static_cast<searchAlg>(value);
    if (ShowSearch) {
      ShowSearchInStream(false);
      velk::platform::sleepMs(200);
      ShowSearchInStream(true);
    }
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}

VELK_API int32_t usedNewSearchType() { return static_cast<int32_t>(SearchAlgType.load()); }

VELK_API ReturnCode ShowSearchInStream(bool Enable) {
  try {
    // Enabling twice keeps the running object and its state.
    if (ShowSearch == Enable) return ReturnCode::Ok;
    // The replaced object lives on in any frame pass or worker that still holds it.
    if (Enable) SearchforShow.store(buildSearchObject());
    // Set after the store, so a frame pass that sees true finds the new object in the slot. If the
    // build throws, the flag stays false.
    ShowSearch = Enable;
    return ReturnCode::Ok;
  } catch (...) {
    velk::core::printException(std::current_exception());
    return ReturnCode::Error;
  }
}

VELK_API ReturnCode ShowCoinInStream(bool Enable) {
  if (useSearchAll)
    ShowSearchInStream(Enable);
  else
    ShowCoin = Enable;
  return ReturnCode::Ok;
}

VELK_API ReturnCode ShowContourInStream(bool Enable) {
  ShowContour = Enable;
  return ReturnCode::Ok;
}

// With useSearchAll off this is Ok without touching the object, while UpdateSearchForShow updates
// it in either generation.
VELK_API ReturnCode UpdateSearchConfig() {
  return velk::core::guarded(ReturnCode::Error, [] {
    if (useSearchAll)
      if (auto object = SearchforShow.load()) object->UpdateConfig();
    return ReturnCode::Ok;
  });
}

VELK_API void UpdateSearchForShow() {
  try {
    if (auto object = SearchforShow.load()) object->UpdateConfig();
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}

// The flag belongs to the current object; one built later by ShowSearchInStream does not inherit
// it.
VELK_API void ShowBackground(bool value) {
  if (!useSearchAll) return;
  if (auto object = SearchforShow.load()) object->showBackground = value;
}

VELK_API void useAccelerateGPU(bool value) { CoinSettings.CoinUseGPU = value; }
