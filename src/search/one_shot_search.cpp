// One-shot object search on a host image, an image file or the current frame, and the hand-over
// of the found objects.
#include <algorithm>
#include <locale>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "search/circle/search_circle.h"
#include "search/frame_source.h"
#include "search/older_results.h"
#include "search/search.h"
#include "search/template/features_search.h"
#include "search/template/older_search.h"

// Zero-length arrays rather than null, so CopyAllSearchData can delete[] its target from the first
// call on and SearchArrayOfStructs hands out a non-null pointer even before a search has run.
_MYSEARCHDATA* Searchpoints = new _MYSEARCHDATA[0];
int32_t sizeOfArray = 0;
_MYSEARCHDATA* PointsToShow = new _MYSEARCHDATA[0];
int32_t ObjectToShow = 0;
_MYSEARCHDATA* PointsToTakeAway = new _MYSEARCHDATA[0];
int32_t ObjectToTakeAway = 0;

namespace {

// The count FoundObjectsValue last answered: SearchArrayOfStructsC never copies more, as the
// host sized its buffer by it.
int32_t lastAnsweredCount = 0;

std::string dataFile(const char* name) { return velk::platform::joinPath(PathToSaveFiles, name); }

// The older generation's search of one scene; count starts at 0 and records are appended.
cv::Mat olderSearch(const cv::Mat& scene, bool wantImage, int& count) {
  // The header keeps its pixels through the whole search even when the template is replaced
  // meanwhile, because TemplImg is never written in place.
  const cv::Mat templ = templateHeader();
  const double level = searchSetting.SearchLevel;
  // Feature matching goes first and returns its image whatever wantImage says; only the plain
  // template match has a separate path without an image, which returns an empty Mat.
  if (searchSetting.FeaturesSearch)
    return FeaturesSearchAndDraw(scene, templ, searchSetting.Match_method, level, count,
                                 Searchpoints, searchSetting.FeaturesDetectType,
                                 searchSetting.FeaturesDescType, searchSetting.FeaturesMatchType);
  if (wantImage)
    return SearchAndDraw(scene, templ, searchSetting.Match_method, level, count, Searchpoints);
  SearchAndDrawBig(scene, templ, searchSetting.Match_method, level, count, Searchpoints);
  return {};
}

}  // namespace

void writeImageFinished(const _MYSEARCHDATA* records, int count) {
  std::ostringstream out;
  // The classic locale keeps the decimal point and leaves out digit grouping, whatever global
  // locale the host process has set.
  out.imbue(std::locale::classic());
  for (int i = 0; i < count; ++i)
    out << i << ": x =" << records[i].X << ", y = " << records[i].Y
        << ", Angle = " << records[i].Angle << ", Quality = " << records[i].Quality << "%\n";
  // A file that cannot be written is skipped.
  velk::platform::writeFileReplacing(dataFile("ImageFinished.txt"), out.str());
}

void publishFoundObjects(_MYSEARCHDATA* records, int count) {
  // CopyAllSearchData frees the old PointsToShow, so the array and its count have to change under
  // one lock; otherwise a reader could pair the new count with the old array or read freed
  // records.
  velk::platform::ScopedLock lock(Protect_SearchObject_Show);
  CopyAllSearchData(records, PointsToShow, count);
  ObjectToShow = count;
}

VELK_API ReturnCode TakeMatAndSearch(unsigned char* data, int32_t Width, int32_t Height) {
  return velk::core::guarded(ReturnCode::Error, [&] {
    if (!data || Width <= 0 || Height <= 0) return ReturnCode::Error;
    // Wrapped, not copied: the buffer is used only during the call.
    cv::Mat image(Height, Width, CV_8UC1, data);
    if (useSearchAll) {
      // Class mode only replaces an existing object: with SearchOld still empty the call fails
      // before anything is built.
      if (!SearchOld) return ReturnCode::Error;
      // Built before the old object goes, so a failed build keeps it.
      std::shared_ptr<SearchCommon> object = buildSearchObject();
      SearchOld = object;
      object->Search(image);
      return ReturnCode::Ok;
    }
    int count = 0;
    olderSearch(image, false, count);
    sizeOfArray = count;
    publishFoundObjects(Searchpoints, count);
    writeImageFinished(Searchpoints, count);
    return ReturnCode::Ok;
  });
}

VELK_API ReturnCode LoadAndSearch(const char* Path) {
  return velk::core::guarded(ReturnCode::Error, [&] {
    // Cleared before the path is checked, so after a failed load SearchArrayOfStructs reports no
    // records, while the published results keep their earlier content. This export runs the older
    // search even when useSearchAll is on.
    sizeOfArray = 0;
    if (!Path || !velk::platform::fileExists(Path)) return ReturnCode::Error;
    cv::Mat scene = cv::imread(Path, cv::IMREAD_COLOR);
    if (scene.empty()) {
      std::printf("LoadAndSearch: not an image: %s\n", Path);
      return ReturnCode::Error;
    }
    int count = 0;
    cv::Mat result = olderSearch(scene, true, count);
    sizeOfArray = count;
    cv::imwrite(dataFile("ImageFinished.jpg"), result);
    publishFoundObjects(Searchpoints, count);
    writeImageFinished(Searchpoints, count);
    return ReturnCode::Ok;
  });
}

VELK_API ReturnCode SearchAll_in_Frame() {
  return velk::core::guarded(ReturnCode::Error, [] {
    cv::Mat grey = undrawnFrameCopy();
    if (grey.channels() == 3) cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
    // Without the class search the call ends here with Ok; its only effect is the frame copy,
    // which also keeps the grab thread going.
    if (!useSearchAll) return ReturnCode::Ok;
    // A temporary object: SearchOld and the hand-over stay as they are.
    std::shared_ptr<SearchCommon> object = buildSearchObject();
    // The circle search is started through the overload without an image; the other classes get
    // the grey frame.
    if (dynamic_cast<SearchCircle*>(object.get()))
      object->Search();
    else
      object->Search(grey);
    object->printInfo();
    return ReturnCode::Ok;
  });
}

// The host calls this first, sizes its buffer by the answer and then calls SearchArrayOfStructsC.
// In older mode the results are copied to a snapshot under the lock, so a stream search that
// publishes between the two calls cannot change what the host receives. Class mode takes no
// snapshot and reads SearchOld again later.
VELK_API int32_t FoundObjectsValue() {
  return velk::core::guarded<int32_t>(0, [] {
    int32_t count = 0;
    if (useSearchAll) {
      count =
          SearchOld ? static_cast<int32_t>(std::min<size_t>(SearchOld->sizeOfArray, INT32_MAX)) : 0;
    } else {
      velk::platform::ScopedLock lock(Protect_SearchObject_Show);
      CopyAllSearchData(PointsToShow, PointsToTakeAway, ObjectToShow);
      ObjectToTakeAway = ObjectToShow;
      count = ObjectToTakeAway;
    }
    lastAnsweredCount = count;
    return count;
  });
}

// Hands out the library's own array without copying it: the host must not free it, and a later
// older-generation search may replace it.
VELK_API ReturnCode SearchArrayOfStructs(_MYSEARCHDATA** pPointArray, int32_t* sizeT) {
  if (!pPointArray || !sizeT) return ReturnCode::Error;
  *pPointArray = Searchpoints;
  *sizeT = sizeOfArray;
  return ReturnCode::Ok;
}

VELK_API ReturnCode SearchArrayOfStructsC(_MYSEARCHDATA* pPointArray) {
  if (!pPointArray) return ReturnCode::Error;
  return velk::core::guarded(ReturnCode::Error, [&] {
    if (useSearchAll) {
      if (!SearchOld || SearchOld->sizeOfArray == 0) return ReturnCode::Ok;
      SearchOld->makeOldStyle();
      // The present count can differ from the one answered: with 3 answered, 5 present records
      // give 3 copies and 2 present give 2. The clamp to 0 comes before the cast, as a negative
      // value would turn into a huge size_t.
      const size_t count =
          std::min(SearchOld->sizeOfArray, static_cast<size_t>(std::max(lastAnsweredCount, 0)));
      std::copy(SearchOld->oldStyleData, SearchOld->oldStyleData + count, pPointArray);
    } else {
      // The two counts differ when useSearchAll was switched between calls: a class-mode answer of
      // 2 with 5 records in the older snapshot copies 2.
      const int32_t count = std::min(ObjectToTakeAway, lastAnsweredCount);
      for (int32_t i = 0; i < count; ++i) {
        pPointArray[i].X = PointsToTakeAway[i].X;
        pPointArray[i].Y = PointsToTakeAway[i].Y;
        pPointArray[i].Angle = PointsToTakeAway[i].Angle;
        pPointArray[i].Quality = PointsToTakeAway[i].Quality;
      }
    }
    return ReturnCode::Ok;
  });
}
