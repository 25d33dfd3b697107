// The search-settings records kept in the per-camera settings file.
#pragma once

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

// Object-search settings.
struct SearchParam {
  int32_t SearchLevel = 90;  // percent
  int32_t Match_method = 1;  // 1, 3 or 5
  int32_t SearchCount = 1;
  std::string FeaturesDetectType = "BRISK";
  std::string FeaturesDescType = "brisk";
  std::string FeaturesMatchType = "knn";  // "bf" or "knn"
  bool FeaturesSearch = false;
  int32_t MaxSizeSearchFrame = 100000000;
  int32_t QualityFrame = 10;     // tenths, 1..10
  int32_t TemplateQuality = 10;  // QualityFrame when the template was taken
  cv::Size SizeQFrame{1280, 1024};
  float TMatchAngleStep = 1.0f;  // degrees
  float TMatchAngleMax = 15.0f;  // degrees, +-
};

// Circle (coin) search settings.
struct SearchCoinSettings {
  int32_t CoinAlgorithm = 0;
  int32_t CoinSmooth = 0;
  int32_t CoinCheckMiddle = 0;
  bool CoinSearchAngle = false;
  int32_t reserved = 0;  // nothing reads or writes it
  int32_t CoinExpectedRadius = -1;
  bool CoinUseGPU = false;
  int32_t CoinCannyTreashhold = 150;
  int32_t CoinTozeroTreashhold = 0;
  int32_t CoinTruncTreashhold = 255;
  int32_t CoinHoughAccumulator = 25;
  int32_t CoinCutCenterRadius = 0;
  bool CoinInvertImage = false;
  double CoinTemplateAngle = 0;
  bool CoinInvertAngle = false;
};

// Contour search settings; their start values are those of resetSettings().
struct SearchContourSetting {
  int32_t ContourAlgorithm;  // smoothing * 100 + position method
  int32_t ContourSmooth;
  double ContourMatchError;
  int32_t ContourCannyTreashhold;
  int32_t ContourTozeroTreashhold;
  int32_t ContourTruncTreashhold;
  int32_t ContourQualityApprx;
  int32_t ContourOpeningKsize;
  int32_t ContourClosingKsize;
  int32_t ContourOpeningIter;
  int32_t ContourClosingIter;
  int32_t ContourKernelType;  // 0 rectangle, 1 cross, 2 ellipse
  double ContourOffsetX_mm;
  double ContourOffsetY_mm;
  bool ExtraAngle180;

  SearchContourSetting() : ContourSmooth(0) { resetSettings(); }
  // Leaves ContourSmooth alone: the field has no file key, so a reset does not own it.
  void resetSettings() {
    ContourAlgorithm = 0;
    ContourMatchError = 0.01;
    ContourCannyTreashhold = 155;
    ContourTozeroTreashhold = 0;
    ContourTruncTreashhold = 255;
    ContourQualityApprx = 0;
    ContourOpeningKsize = 3;
    ContourClosingKsize = 5;
    ContourOpeningIter = 1;
    ContourClosingIter = 1;
    ContourKernelType = 0;
    ContourOffsetX_mm = 0;
    ContourOffsetY_mm = 0;
    ExtraAngle180 = false;
  }
};
