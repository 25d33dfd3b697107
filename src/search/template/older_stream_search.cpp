// The older generation's live-stream search: one worker at a time searches copies of a frame
// and the template and publishes its results; every frame draws the last published ones.
#include <functional>
#include <thread>

#include "search/older_results.h"
#include "search/search.h"
#include "search/template/features_search.h"
#include "search/template/found_object_drawing.h"
#include "search/template/older_search.h"

std::atomic<bool> isSearchNow{false};
cv::Mat ImageForSearchTemp;
cv::Mat TemplateForSearchTemp;
int32_t Match_Method = 0;
double Quality_param = 0;
bool FeaturesSearchOn = false;
std::string Detector;
std::string Decscriptor;
std::string Match_Type;
OlderSweepSettings WorkerSettings;
_MYSEARCHDATA* FoundPoints = new _MYSEARCHDATA[0];
int32_t ObjectValue = 0;
_MYSEARCHDATA* PointsToDraw = new _MYSEARCHDATA[0];
int32_t ObjectToDraw = 0;
std::atomic<uint32_t> Lp733{0};

// The worker's inputs are written only while isSearchNow is clear, that is while no worker
// runs, and read only by the worker that SearchForShow then starts.
uint32_t ImageSearch(void*) {
  try {
    Lp733 = static_cast<uint32_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
    ObjectValue = 0;
    if (!FeaturesSearchOn)
      SearchAndDraw(WorkerSettings, ImageForSearchTemp, TemplateForSearchTemp, Match_Method,
                    Quality_param, ObjectValue, FoundPoints);
    else
      FeaturesSearchAndDraw(ImageForSearchTemp, TemplateForSearchTemp, Match_Method, Quality_param,
                            ObjectValue, FoundPoints, Detector, Decscriptor, Match_Type);
    if (criticalsectionInit) {
      velk::platform::ScopedLock lock(Protect_SearchObject_Show);
      SearchFeaturesSquereShow = SearchFeaturesSquere;
      publishFoundObjects(FoundPoints, ObjectValue);
    }
  } catch (...) {
    // The stream goes on with the results published before.
    velk::core::printException(std::current_exception());
  }
  isSearchNow = false;
  return 0;
}

void SearchForShow(cv::Mat ImageC, cv::Mat Tenplate, int& match_method, int& level,
                   std::string Detect_type, std::string Decs_tyoe, std::string match_tyoe) {
  if (!isSearchNow.exchange(true)) {
    try {
      ImageForSearchTemp = ImageC.clone();
      TemplateForSearchTemp = Tenplate.clone();
      Match_Method = match_method;
      Quality_param = level;
      Detector = Detect_type;
      Decscriptor = Decs_tyoe;
      Match_Type = match_tyoe;
      FeaturesSearchOn = searchSetting.FeaturesSearch;
      WorkerSettings = OlderSweepSettings::current();
      velk::platform::startDetachedThread([] { ImageSearch(nullptr); });
    } catch (...) {
      isSearchNow = false;
      throw;
    }
  }

  {
    velk::platform::ScopedLock lock(Protect_SearchObject_Show);
    CopyAllSearchData(PointsToShow, PointsToDraw, ObjectToShow);
    ObjectToDraw = ObjectToShow;
    SearchFeaturesSquereDraw = SearchFeaturesSquereShow;
  }
  if (ImageC.empty()) return;
  const bool featureMode = searchSetting.FeaturesSearch;
  const cv::Size2f size(Tenplate.size());
  for (int32_t i = 0; i < ObjectToDraw; ++i) {
    const _MYSEARCHDATA& rec = PointsToDraw[i];
    if (featureMode && SearchFeaturesSquereDraw.size() == 4) {
      drawFoundObject(ImageC, rec, quadOutline(SearchFeaturesSquereDraw.data()), 3,
                      cv::Scalar(0, 255, 0));
    } else {
      const ObjectOutline outline =
          rotatedOutline(size, static_cast<int>(rec.X), static_cast<int>(rec.Y), rec.Angle);
      drawFoundObject(ImageC, rec, outline, 3, cv::Scalar(0, 255, 255));
    }
  }
}
