// Object search: the search generation and class, the settings, templates and results.
#pragma once

#include <cstddef>
#include <opencv2/core.hpp>

#include "api/velk_api.h"

// The class-based search that runs.
enum class searchAlg : int32_t {
  Templates = 0,
  Circle = 1,
  Contour = 2,
};

// Index of a search setting in TakeSearchSetting and GetSearchSetting.
enum class SearchSettingType : int32_t {
  QualityFrame = 0,
  TemplateQuality = 1,
  SearchLevel = 2,
  MatchMethod = 3,
  FeaturesSearch = 4,
  FeaturesDetectType = 5,
  FeaturesDescType = 6,
  FeaturesMatchType = 7,
};

// One found object as the host reads it; arrays of it are contiguous.
struct _MYSEARCHDATA {
  double X;        // centre, pixels
  double Y;        // centre, pixels
  double Angle;    // degrees
  double Quality;  // percent
};
static_assert(sizeof(_MYSEARCHDATA) == 32);
static_assert(offsetof(_MYSEARCHDATA, Angle) == 16);
static_assert(offsetof(_MYSEARCHDATA, Quality) == 24);

// One found object of the circle and contour searches; R is the circle radius (0 for contours).
struct _COINSEARCHDATA {
  double X;
  double Y;
  double R;
  double Angle;
  double Quality;
};
static_assert(sizeof(_COINSEARCHDATA) == 40);
static_assert(offsetof(_COINSEARCHDATA, R) == 16);

// The host's contour chooser callback: called with the index of the picked contour name.
using ContourCallback = void (*)(int);

// Generation, class and the stream overlays. A Windows long is 32 bits wide.
VELK_API void useNewSearch(bool value);
VELK_API void useNewSearchType(int32_t value);
VELK_API int32_t usedNewSearchType();
VELK_API ReturnCode ShowSearchInStream(bool Enable);
VELK_API ReturnCode ShowCoinInStream(bool Enable);
VELK_API ReturnCode ShowContourInStream(bool Enable);
VELK_API ReturnCode UpdateSearchConfig();
VELK_API void UpdateSearchForShow();
VELK_API void ShowBackground(bool value);
VELK_API void useAccelerateGPU(bool value);

// Settings by index.
VELK_API ReturnCode TakeSearchSetting(SearchSettingType Parametr, int32_t Value);
VELK_API int32_t GetSearchSetting(SearchSettingType Parametr);

// One-shot searches and the result hand-over. Host images are Height rows of Width bytes.
VELK_API ReturnCode TakeMatAndSearch(unsigned char* data, int32_t Width, int32_t Height);
VELK_API ReturnCode LoadAndSearch(const char* Path);
VELK_API ReturnCode SearchAll_in_Frame();
VELK_API int32_t FoundObjectsValue();
// The pointer stays the library's; it is valid until the next older-generation one-shot search.
VELK_API ReturnCode SearchArrayOfStructs(_MYSEARCHDATA** pPointArray, int32_t* sizeT);
// Copies at most the count FoundObjectsValue last answered into the host's buffer.
VELK_API ReturnCode SearchArrayOfStructsC(_MYSEARCHDATA* pPointArray);

// The search template ("Template.jpg" in the data folder).
VELK_API ReturnCode TakeTemplate(unsigned char* data, int32_t Width, int32_t Height);
VELK_API ReturnCode LoadTemplate();
// A new image the host owns and deletes; null on failure.
VELK_API cv::Mat* CopyTemplate();
// sizeT: two values, width and height of "Template.jpg" (-1 when there is none).
VELK_API ReturnCode FSize(int32_t* sizeT);
VELK_API ReturnCode TakeMatAndMakeTemplate(unsigned char* data, int32_t Width, int32_t Height);

// The template contour: count x, y pairs in millimetres (to the contour chooser while it is
// open). The older contour search on the current frame: Ok (X, Y written), NoContours,
// ContourNotFound or SeveralContoursFound.
VELK_API ReturnCode CreateTemplateContour(int32_t count, float* points);
VELK_API ReturnCode ContourSearchXY_Frame(float* X, float* Y);

// The coin search: on three camera frames or on the host's Height x Width grey pixels, then the
// coin's turn against the circular template. False when nothing was found or an argument is
// null; the older generation smooths the host's pixels in place.
VELK_API bool SearchCoinFrame(float* X, float* Y, float* Radius);
VELK_API bool SearchCoinMyFrame(unsigned char* data, int32_t Width, int32_t Height, float* X,
                                float* Y, float* Radius);
VELK_API bool SearchCoinAngle(float* X, float* Y, float* Radius, float* Angle, float* Quality);
VELK_API bool SearchCoinAngleMyFrame(unsigned char* data, int32_t Width, int32_t Height, float* X,
                                     float* Y, float* Radius, float* Angle, float* Quality);

// Dialogs.
VELK_API void SearchTemplate();
VELK_API void OpenCoinTemplate();
VELK_API void SearhSetting();
VELK_API void SearhSettingWithCallback(const char* AllContourObjects, ContourCallback callback);
VELK_API void OpenContourSettings();

// The line guide of the live stream and the focus measure of the current frame. A Windows
// long is 32 bits wide.
VELK_API ReturnCode ShowLineInStream(bool Enable);
VELK_API ReturnCode rotateLineInStream(int32_t sideLine);
VELK_API ReturnCode ShowLineSettingsInStream(bool Enable);
VELK_API ReturnCode blackLineInStream(int32_t blackLevel);
VELK_API ReturnCode whiteLineInStream(int32_t whiteLavel);
// -1.0 on failure and before the first frame.
VELK_API double FocusValue(bool Laplacian);
VELK_API double FocusValueArea(bool Laplacian, int32_t X, int32_t Y, int32_t Width,
                               int32_t Height);
VELK_API void FocusShowV3();
VELK_API void ShowFocus();
