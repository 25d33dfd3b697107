// Orientation, inversion and quality-level exports.
#include <algorithm>

#include "frame/frame.h"

namespace {

// Applies a change to the camera record and saves the settings file.
template <class Change>
ReturnCode changeAndSave(Change&& change) {
  // The change is made in memory before the save, so if saving throws, the caller gets Error while
  // the new value stays in effect.
  try {
    change();
    SaveParamStandart();
    return ReturnCode::Ok;
  } catch (...) {
    velk::core::printException(std::current_exception());
    return ReturnCode::Error;
  }
}

}  // namespace

// The count of quarter turns cycles through 0 to 3: 2 becomes 3, and 3 or anything larger wraps to
// 0.
VELK_API ReturnCode Rotate_plus90() {
  return changeAndSave([] {
    cameraSetting.rotateCam = cameraSetting.rotateCam >= 3 ? 0 : cameraSetting.rotateCam + 1;
  });
}

// Zero or a negative count wraps to 3.
VELK_API ReturnCode Rotate_minus90() {
  return changeAndSave([] {
    cameraSetting.rotateCam = cameraSetting.rotateCam <= 0 ? 3 : cameraSetting.rotateCam - 1;
  });
}

VELK_API ReturnCode Reverse_X() {
  return changeAndSave([] { cameraSetting.ReverseX = !cameraSetting.ReverseX; });
}

VELK_API ReturnCode Reverse_Y() {
  return changeAndSave([] { cameraSetting.ReverseY = !cameraSetting.ReverseY; });
}

VELK_API ReturnCode InvertFrame() {
  return changeAndSave([] { cameraSetting.InvertFrame = !cameraSetting.InvertFrame; });
}

// Value counts tenths of the frame size and is clamped, so 0 acts as 1 and 50 as 10. At 5, a
// 1285x960 frame gives 642x480, as integer division rounds down. Unlike the toggles above, this
// does not save the settings.
VELK_API ReturnCode SetQualityFrame(int32_t Value) {
  searchSetting.QualityFrame = std::clamp<int32_t>(Value, 1, 10);
  searchSetting.SizeQFrame = cv::Size(cameraSetting.WidthFrame * searchSetting.QualityFrame / 10,
                                      cameraSetting.HeightFrame * searchSetting.QualityFrame / 10);
  return ReturnCode::Ok;
}

VELK_API int32_t GetQualityFrame() { return searchSetting.QualityFrame; }

VELK_API int32_t GetSizeQFrame(bool widthIng) {
  return widthIng ? searchSetting.SizeQFrame.width : searchSetting.SizeQFrame.height;
}

VELK_API int32_t MaxSizeSearchFrame() { return searchSetting.MaxSizeSearchFrame; }
