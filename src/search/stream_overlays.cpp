// The searches' stream overlays, registered with the frame pass.
#include "frame/stream_overlays.h"

#include "search/search.h"

namespace {

// The object search of the live stream: the class-based object, or the older generation's
// worker with the template and settings of this moment.
void drawObjectSearch(cv::Mat& image) {
  if (useSearchAll) {
    if (auto search = SearchforShow.load()) search->ShowSearch(image);
    return;
  }
  int method = searchSetting.Match_method;
  int level = searchSetting.SearchLevel;
  SearchForShow(image, templateHeader().clone(), method, level, searchSetting.FeaturesDetectType,
                searchSetting.FeaturesDescType, searchSetting.FeaturesMatchType);
}

}  // namespace

namespace velk::search {

void registerStreamOverlays() {
  using velk::frame::StreamOverlay;
  velk::frame::setStreamOverlay(StreamOverlay::ObjectSearch,
                                {[] { return ShowSearch.load(); }, &drawObjectSearch});
  // Coins before the contours.
  velk::frame::setStreamOverlay(
      StreamOverlay::Coins,
      {[] { return ShowCoin.load(); }, [](cv::Mat& image) { Search_and_draw_coins(image); }});
  velk::frame::setStreamOverlay(
      StreamOverlay::Contours,
      {[] { return ShowContour.load(); }, [](cv::Mat& image) { Search_and_draw_contours(image); }});
  velk::frame::setStreamOverlay(
      StreamOverlay::LineGuide,
      {[] { return isLineSearch.load(); }, [](cv::Mat& image) { LineSearch(image, SideLine); }});
}

}  // namespace velk::search
