// The object search as its neighbours see it: the stream overlays and the stream search
// object the frame pass runs, the search template, the class family and the older stream
// search.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "search/search_common.h"

// Stream overlays the frame pass runs: the template or class search, the older coin search
// and the older contour search.
extern std::atomic<bool> ShowSearch;
extern std::atomic<bool> ShowCoin;
extern std::atomic<bool> ShowContour;

// The line guide the frame pass draws (LineSearch with SideLine) while isLineSearch is on.
// SideLine: 0 left, 1 bottom, 2 right, 3 top; a negative side draws nothing but the point
// (0, 0). LineBlack > 0 zeroes the pixels not above it; LineWhite < 255 turns the pixels above
// it white; isLineSettingsShow shows that thresholded grey image in place of the frame.
extern std::atomic<bool> isLineSearch;
extern std::atomic<int32_t> SideLine;
extern std::atomic<bool> isLineSettingsShow;
extern std::atomic<int32_t> LineBlack;
extern std::atomic<int32_t> LineWhite;
// Draws the line guide on a BGR or grey frame (or turns it into the thresholded grey image).
void LineSearch(cv::Mat& ImageforLine, int side);

namespace velk::search {
// Registers the object search, coin, contour and line-guide overlays with the frame pass.
void registerStreamOverlays();
}  // namespace velk::search

// The focus dialog's last values of the whole frame: the spectral and the Laplacian measure.
extern std::atomic<float> FocusValueAll;
extern std::atomic<float> FocusValueCenter;

// Holds a shared-owned search object, loaded and replaced under a short lock. (libstdc++ 12's
// std::atomic<std::shared_ptr> releases its inner lock too weakly after a load.)
class SearchObjectSlot {
 public:
  explicit SearchObjectSlot(std::shared_ptr<SearchCommon> object) : object_(std::move(object)) {}
  SearchObjectSlot(const SearchObjectSlot&) = delete;
  SearchObjectSlot& operator=(const SearchObjectSlot&) = delete;

  std::shared_ptr<SearchCommon> load() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return object_;
  }
  // The replaced object is released outside the lock, and only frees itself when no frame
  // pass or worker holds it any more.
  void store(std::shared_ptr<SearchCommon> object) {
    std::shared_ptr<SearchCommon> replaced;
    std::lock_guard<std::mutex> guard(mutex_);
    replaced = std::exchange(object_, std::move(object));
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<SearchCommon> object_;
};

// The live-stream search object. The frame pass loads it once per pass and calls
// ShowSearch(frame) on what it loaded; the reference it holds keeps the object alive while
// the host replaces it.
extern SearchObjectSlot SearchforShow;
// The object of the last one-shot search on a host image (host thread only).
extern std::shared_ptr<SearchCommon> SearchOld;

// A new object of the current class (SearchAlgType), built from the current settings and a
// header of the template; values outside 0..2 build the template search.
std::shared_ptr<SearchCommon> buildSearchObject();

// The search template, 8-bit grey; guarded by Protect_TemplImg. It is only ever replaced by a
// new image, never written in place, so a header copy keeps its pixels.
extern cv::Mat TemplImg;
// A header copy of TemplImg taken under its lock.
cv::Mat templateHeader();

// The host image handed to the template editors, and whether they work on it.
extern cv::Mat ForceImage;
extern std::atomic<bool> ForceImageTemplate;
// The template editors' canvas image (the circular editor's cut template once it has one).
extern cv::Mat BackImg;
// What the template editors' picture shows (8-bit BGRA), and whether their scroll bars move
// it (editor thread only).
extern cv::Mat OutImage;
extern bool PFormReady;
// The circular template editor's state that the rotated template reads (editor thread only).
namespace CoinTemplateValue {
// The source image in its own size, 8-bit grey; 100 x 100 of 255 at load.
extern cv::Mat ImageFromCam;
// The circle on it, in its pixels.
extern cv::Point2f CircleCenter;
extern float CircleRadius;
// The template must be cut again from ImageFromCam.
extern bool UpdateTemplate;
// The template angle was changed and not yet saved.
extern bool addAngleChanged;
}  // namespace CoinTemplateValue
// Stores the template turned by CoinTemplateAngle as "Template.jpg" (white outside its disc)
// with "Template.yml", and reloads it; only while addAngleChanged is set and the angle is not 0.
void MakeTemplatewithAngle();
// Writes a circular template as "Template.jpg" with "Template.yml" ("Quality" = QualityFrame)
// under Protect_TemplImg; a failed write prints "Error MC05A! \n" and throws nothing.
void saveCoinTemplate(const cv::Mat& templ);
// Contour names for the contour chooser and the host's callback for the picked index.
extern std::vector<std::string> AllContourObject;
extern std::atomic<ContourCallback> CallBackFuncForGetContour;

// The older generation's stream search: starts its worker when none runs and draws the last
// published results on ImageC (the frame being drawn).
void SearchForShow(cv::Mat ImageC, cv::Mat Tenplate, int& match_method, int& level,
                   std::string Detect_type, std::string Decs_tyoe, std::string match_tyoe);
// The older contour overlay of the stream: starts its worker when none runs and draws the last
// contours found on the frame. ShowAdvancedContour shows the processed grey view instead of
// the frame (set by the contour settings dialogs).
void Search_and_draw_contours(cv::Mat& frame);
// The older coin overlay of the stream: starts its worker when none runs and draws the last coin
// found on the frame.
void Search_and_draw_coins(cv::Mat& frame);
extern std::atomic<bool> ShowAdvancedContour;

// Removes the rotated template set ("TemplateVars") of the data folder PathToFile without
// following symbolic links; throws std::filesystem::filesystem_error when it cannot.
void ClearTemplateData(std::string PathToFile);
