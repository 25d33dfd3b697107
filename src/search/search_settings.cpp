// The search settings read and written by index.
#include <array>

#include "search/search.h"

namespace {

// Detector, descriptor and matcher names by index.
constexpr std::array<const char*, 10> FeaturesDetectIndex = {
    "Harris", "Shi - Tomasi", "FAST", "BLOB", "SIFT", "SURF", "ORB", "BRISK", "KAZE", "AKAZE"};
// The position in each table is the number the host passes and reads back, so reordering changes
// what an index selects. The spelling matters too: detect and describe compare these names
// exactly, including case.
constexpr std::array<const char*, 9> FeaturesDescIndex = {
    "surf", "sift", "orb", "brisk", "kaze", "akaze", "freak", "daisy", "brief"};
constexpr std::array<const char*, 2> FeaturesMatchIndex = {"bf", "knn"};

// Used in both directions: an index outside the table selects this entry, and a stored name that
// is not in the table is reported as this index.
constexpr int kUnknownDetector = 7;    // "BRISK"
constexpr int kUnknownDescriptor = 3;  // "brisk"

template <size_t N>
const char* nameAt(const std::array<const char*, N>& names, int32_t index, int fallback) {
  // With ten names, -1 and 10 both give the fallback, which is itself not checked and must lie
  // inside the table.
  return index >= 0 && static_cast<size_t>(index) < N ? names[index] : names[fallback];
}

template <size_t N>
int32_t indexOf(const std::array<const char*, N>& names, const std::string& name, int fallback) {
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int32_t>(i);
  return fallback;
}

// value when it lies in low..high, else otherwise.
int32_t keptOr(int32_t value, int32_t low, int32_t high, int32_t otherwise) {
  // Not a clamp: a value below the range also becomes otherwise. For 1..9 with 10, both 0 and 25
  // give 10.
  return value >= low && value <= high ? value : otherwise;
}

// WRITE mode starts the file anew, so afterwards it holds the Quality entry alone.
void writeTemplateQuality(int32_t quality) {
  try {
    cv::FileStorage fs(velk::platform::joinPath(PathToSaveFiles, "Template.yml"),
                       cv::FileStorage::WRITE);
    if (fs.isOpened()) fs << "Quality" << quality;
  } catch (...) {
    // The setting holds; the file follows at the next template save.
  }
}

}  // namespace

VELK_API ReturnCode TakeSearchSetting(SearchSettingType Parametr, int32_t Value) {
  try {
    switch (Parametr) {
      case SearchSettingType::QualityFrame:
        searchSetting.QualityFrame = keptOr(Value, 1, 9, 10);
        break;
      case SearchSettingType::TemplateQuality:
        searchSetting.TemplateQuality = keptOr(Value, 1, 9, 10);
        // Writes the value that was kept, not the one passed: for 12 the file gets 10.
        writeTemplateQuality(searchSetting.TemplateQuality);
        break;
      case SearchSettingType::SearchLevel:
        // The feature search accepts a quality strictly above this level, so at 99 it needs the
        // full 100.
        searchSetting.SearchLevel = keptOr(Value, 1, 99, 99);
        break;
      case SearchSettingType::MatchMethod:
        // 1, 3 and 5 are OpenCV's normalised match methods, the ones whose score
        // FeaturesSearchAndDraw can turn into a percentage; anything else becomes 1.
        searchSetting.Match_method = (Value == 1 || Value == 3 || Value == 5) ? Value : 1;
        break;
      case SearchSettingType::FeaturesSearch:
        searchSetting.FeaturesSearch = Value != 0;
        break;
      case SearchSettingType::FeaturesDetectType:
        searchSetting.FeaturesDetectType = nameAt(FeaturesDetectIndex, Value, kUnknownDetector);
        break;
      case SearchSettingType::FeaturesDescType:
        searchSetting.FeaturesDescType = nameAt(FeaturesDescIndex, Value, kUnknownDescriptor);
        break;
      case SearchSettingType::FeaturesMatchType:
        // Any value other than 1 selects "bf".
        searchSetting.FeaturesMatchType = FeaturesMatchIndex[Value == 1 ? 1 : 0];
        break;
      default:
        break;
    }
    // Runs after each call that gets this far, also for an unknown setting type that changed
    // nothing.
    SaveParam(static_cast<int>(cameraSetting.cameraType));
  } catch (...) {
    // Always Ok: a settings file that cannot be written keeps the running value.
  }
  return ReturnCode::Ok;
}

VELK_API int32_t GetSearchSetting(SearchSettingType Parametr) {
  try {
    switch (Parametr) {
      case SearchSettingType::QualityFrame:
        return searchSetting.QualityFrame;
      case SearchSettingType::TemplateQuality:
        return searchSetting.TemplateQuality;
      case SearchSettingType::SearchLevel:
        return searchSetting.SearchLevel;
      case SearchSettingType::MatchMethod:
        return searchSetting.Match_method;
      case SearchSettingType::FeaturesSearch:
        return searchSetting.FeaturesSearch ? 1 : 0;
      case SearchSettingType::FeaturesDetectType:
        return indexOf(FeaturesDetectIndex, searchSetting.FeaturesDetectType, kUnknownDetector);
      case SearchSettingType::FeaturesDescType:
        return indexOf(FeaturesDescIndex, searchSetting.FeaturesDescType, kUnknownDescriptor);
      case SearchSettingType::FeaturesMatchType:
        // Any stored name other than "bf" reads as 1.
        return searchSetting.FeaturesMatchType == "bf" ? 0 : 1;
      default:
        return -1;
    }
  } catch (...) {
    return -1;
  }
}
