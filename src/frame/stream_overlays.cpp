#include "frame/stream_overlays.h"

#include "codes/codes.h"
#include "search/search.h"

namespace velk::frame {

namespace {

// The object search of the live stream: the class-based object, or the older generation's
// worker with the template and settings of this moment.
void drawObjectSearch(cv::Mat& image) {
  if (!ShowSearch) return;
  if (useSearchAll) {
    if (auto search = SearchforShow.load()) search->ShowSearch(image);
    return;
  }
  int method = searchSetting.Match_method;
  int level = searchSetting.SearchLevel;
  SearchForShow(image, templateHeader().clone(), method, level, searchSetting.FeaturesDetectType,
                searchSetting.FeaturesDescType, searchSetting.FeaturesMatchType);
}

// Codes: the overlay's background search and the last codes, then the code target.
void drawCodes(cv::Mat& image) {
  if (ShowCodes.load() && !image.empty()) CodesForShow(image);
  if (ShowTarget.load()) {
    cv::Mat shared = image;  // a header on the frame's pixels
    TargetForShow(shared, currentTarget(), currentTargetAngle());
  }
}

}  // namespace

bool streamOverlaysOn() {
  return ShowSearch || ShowCodes.load() || ShowTarget.load() || ShowCoin || ShowContour ||
         isLineSearch;
}

void drawStreamOverlays(cv::Mat& image) {
  drawObjectSearch(image);
  drawCodes(image);
  // Coins before the contours.
  if (ShowCoin) Search_and_draw_coins(image);
  if (ShowContour) Search_and_draw_contours(image);
  if (isLineSearch) LineSearch(image, SideLine);
}

}  // namespace velk::frame
