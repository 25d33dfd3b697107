// Reading the per-camera settings file into the records. Every key or group that cannot be
// read takes its fallback; nothing leaves LoadParam.
#include <exception>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/settings_file.h"

namespace {

using velk::core::CorrectionUpdate;

// A missing key reads as 0, false, an empty string, list or matrix.
int readInt(const cv::FileNode& node) {
  int value = 0;
  cv::read(node, value, 0);
  return value;
}
// Any number other than 0 counts as true, not just 1.
bool readFlag(const cv::FileNode& node) { return readInt(node) != 0; }
double readDouble(const cv::FileNode& node) {
  double value = 0;
  cv::read(node, value, 0.0);
  return value;
}
float readFloat(const cv::FileNode& node) {
  float value = 0;
  cv::read(node, value, 0.0f);
  return value;
}
std::string readString(const cv::FileNode& node) {
  std::string value;
  cv::read(node, value, std::string());
  return value;
}
cv::Mat readMatrix(const cv::FileNode& node) {
  cv::Mat value;
  cv::read(node, value, cv::Mat());
  return value;
}
template <class T>
std::vector<T> readList(const cv::FileNode& node) {
  std::vector<T> value;
  node >> value;
  return value;
}

// Both limits belong to the range: for 0 to 100, the values 0 and 100 pass and 101 does not.
bool outside(int value, int low, int high) { return value < low || value > high; }

// Runs one read; anything it throws gives the key its fallback.
template <class Read, class Fallback>
void readKey(Read&& read, Fallback&& fallback) {
  // A missing key does not come to the fallback, since it reads as 0 without throwing. The range
  // checks inside the reads deal with that case, so the two results for one key can differ.
  try {
    read();
  } catch (...) {
    fallback();
  }
}

// Reads key by key, so one bad entry costs only its own value. It has to run before the
// perspective and distortion readers, which take the frame size from here. Keys without a range
// check keep the 0 of a missing entry: Exposition becomes 0 when absent but 20000 when unreadable.
void readCamera(const cv::FileStorage& fs, double version) {
  CamSeting& s = cameraSetting;
  readKey(
      [&] {
        const int v = readInt(fs["WidthFrame"]);
        // A missing width reads as 0 and so lands on 640 as well; 2 is the smallest width kept.
        s.WidthFrame = v < 2 ? 640 : v;
      },
      [&] { s.WidthFrame = 640; });
  readKey(
      [&] {
        const int v = readInt(fs["HeightFrame"]);
        s.HeightFrame = v < 2 ? 480 : v;
      },
      [&] { s.HeightFrame = 480; });
  // Offsets of files before 1.003 meant something else.
  readKey(
      [&] {
        const int v = readInt(fs["OffsetX"]);
        s.OffsetX = (v < 0 || version < 1.003) ? 0 : v;
      },
      [&] { s.OffsetX = 0; });
  readKey(
      [&] {
        const int v = readInt(fs["OffsetY"]);
        s.OffsetY = (v < 0 || version < 1.003) ? 0 : v;
      },
      [&] { s.OffsetY = 0; });
  readKey([&] { s.Exposition = readDouble(fs["Exposition"]); }, [&] { s.Exposition = 20000; });
  readKey([&] { s.AutoExposition = readFlag(fs["AutoExposition"]); },
          [&] { s.AutoExposition = true; });
  readKey(
      [&] {
        const int v = readInt(fs["AutoExpositionTarget"]);
        // 0 is within the range, so a missing key gives 0; 50 replaces only values such as 101 or
        // -1 and unreadable ones.
        s.AutoExpositionTarget = outside(v, 0, 100) ? 50 : v;
      },
      [&] { s.AutoExpositionTarget = 50; });
  readKey([&] { s.Gain = readDouble(fs["Gain"]); }, [&] { s.Gain = 1.0; });
  readKey([&] { s.FrameRateCam = readDouble(fs["FrameRateCam"]); }, [&] { s.FrameRateCam = 30; });
  readKey(
      [&] {
        const double v = readDouble(fs["FrameRateOut"]);
        // 1 and 60 are still accepted. A missing key reads as 0, falls below the limit and gives
        // 30.
        s.FrameRateOut = (v < 1 || v > 60) ? 30 : v;
      },
      [&] { s.FrameRateOut = 30; });
  readKey([&] { s.ReverseX = readFlag(fs["ReverseX"]); }, [&] { s.ReverseX = false; });
  readKey([&] { s.ReverseY = readFlag(fs["ReverseY"]); }, [&] { s.ReverseY = false; });
  readKey(
      [&] {
        const int v = readInt(fs["rotateCam"]);
        s.rotateCam = outside(v, 0, 3) ? 0 : v;
      },
      [&] { s.rotateCam = 0; });
  readKey([&] { s.InvertFrame = readFlag(fs["InvertFrame"]); }, [&] { s.InvertFrame = false; });
  readKey(
      [&] {
        const int v = readInt(fs["TypeSmoth"]);
        s.TypeSmoth = outside(v, 0, 3) ? 0 : v;
      },
      [&] { s.TypeSmoth = 0; });
  readKey(
      [&] {
        const int v = readInt(fs["BufferSize"]);
        // The lower limit of 2 also catches a missing key, which then gives 4 buffers.
        s.BufferSize = outside(v, 2, 16) ? 4 : v;
      },
      [&] { s.BufferSize = 4; });
  readKey([&] { s.CoaxMount = readFlag(fs["CoaxMount"]); }, [&] { s.CoaxMount = false; });
  // The file counts from 1 and the variable from 0: a stored 3 becomes 2, and a missing key
  // becomes -1.
  readKey([&] { varColor = readInt(fs["ChoosenColor"]) - 1; }, [&] { varColor = -1; });

  // Only the number 1 selects BGR8; a missing key or another number means Mono8.
  readKey([&] { PixelFormatCam = readInt(fs["PixelFormat"]) == 1 ? "BGR8" : "Mono8"; },
          [&] { PixelFormatCam = "Mono8"; });
  readKey(
      [&] {
        const int v = readInt(fs["BalanceWhiteMode"]);
        s.BalanceWhiteMode = outside(v, 0, 2) ? 2 : v;
      },
      [&] { s.BalanceWhiteMode = 2; });
  readKey([&] { s.BalanceWhiteRed = readDouble(fs["BalanceWhiteRed"]); },
          [&] { s.BalanceWhiteRed = 1.0; });
  readKey([&] { s.BalanceWhiteGreen = readDouble(fs["BalanceWhiteGreen"]); },
          [&] { s.BalanceWhiteGreen = 1.0; });
  readKey([&] { s.BalanceWhiteBlue = readDouble(fs["BalanceWhiteBlue"]); },
          [&] { s.BalanceWhiteBlue = 1.0; });

  readKey([&] { USBCameraAPI = readInt(fs["USB_Camera_SDK"]); }, [&] { USBCameraAPI = 1; });
  readKey([&] { s.USBAutofocus = readFlag(fs["USBAutofocus"]); }, [&] { s.USBAutofocus = false; });
  readKey(
      [&] {
        const double v = readDouble(fs["USBfocusposition"]);
        // A stored or missing 0 becomes 1.0, whereas an unreadable entry gets 100.
        s.USBfocusposition = v == 0 ? 1.0 : v;
      },
      [&] { s.USBfocusposition = 100; });
  readKey([&] { s.USBAutoExposure = readFlag(fs["USBAutoExposure"]); },
          [&] { s.USBAutoExposure = false; });
  readKey([&] { ResolutionCam = readList<std::string>(fs["USBResolutions"]); },
          [&] { ResolutionCam.clear(); });

  // The six positions form one group: if the fourth throws, the three already read are zeroed too,
  // so no mixed position remains.
  readKey(
      [&] {
        s.PosL = readDouble(fs["PosL"]);
        s.PosH = readDouble(fs["PosH"]);
        s.PosF = readDouble(fs["PosF"]);
        s.PosZ = readDouble(fs["PosZ"]);
        s.PosA = readDouble(fs["PosA"]);
        s.PosB = readDouble(fs["PosB"]);
      },
      [&] { s.PosL = s.PosH = s.PosF = s.PosZ = s.PosA = s.PosB = 0; });
}

// Turns the 0 of a missing key into -1, the same value the perspective fallback uses. Negative
// numbers pass through unchanged.
double areaValue(double v) { return v == 0 ? -1 : v; }

// Splits its results: the matrix and its switch go into the update for later publication, while
// points and sizes are written to the record at once. An error in the points is handled inside, so
// the sizes after them are still read.
void readPerspective(const cv::FileStorage& fs, double version, CorrectionUpdate& update) {
  PerspectiveParam& p = calibrationPerspective;
  CalibCam& c = calibration;
  try {
    // Files before 1.006 had no switch: the correction was always on.
    update.homographEnable = readFlag(fs["Homograph_enable"]) || version < 1.006;
    update.homograph = readMatrix(fs["Homograph"]);
    readKey(
        [&] {
          // All four points are read into locals before the first is assigned, so a failure
          // halfway cannot leave new corners beside old ones.
          const cv::Point2d a(readDouble(fs["Ax"]), readDouble(fs["Ay"]));
          const cv::Point2d b(readDouble(fs["Bx"]), readDouble(fs["By"]));
          const cv::Point2d cc(readDouble(fs["Cx"]), readDouble(fs["Cy"]));
          const cv::Point2d d(readDouble(fs["Dx"]), readDouble(fs["Dy"]));
          p.PointA = a;
          p.PointB = b;
          p.PointC = cc;
          p.PointD = d;
        },
        [&] {
          // Fallback corners in the order top left, top right, bottom left, bottom right. For a
          // 1280 x 1024 frame w is 1216 and h is 972.8.
          const double w = 0.95 * cameraSetting.WidthFrame;
          const double h = 0.95 * cameraSetting.HeightFrame;
          p.PointA = {10, 10};
          p.PointB = {w, 10};
          p.PointC = {10, h};
          p.PointD = {w, h};
        });
    // The area keys had other names before 1.01.
    const bool old = version < 1.01;
    // Only the key name depends on the version; both generations go through the same conversion of
    // 0 to -1.
    p.visible_area_width_mm =
        areaValue(readDouble(fs[old ? "FrameSizeX" : "visible_area_width_mm"]));
    p.visible_area_height_mm =
        areaValue(readDouble(fs[old ? "FrameSizeY" : "visible_area_height_mm"]));
    p.square_width_mm = areaValue(readDouble(fs[old ? "SizeX" : "square_width_mm"]));
    p.square_height_mm = areaValue(readDouble(fs[old ? "SizeY" : "square_height_mm"]));
    p.oversize_width_mm = areaValue(readDouble(fs[old ? "OverSizeX" : "oversize_width_mm"]));
    p.oversize_height_mm = areaValue(readDouble(fs[old ? "OverSizeY" : "oversize_height_mm"]));
    c.SquareLenght = readDouble(fs["SquareLenght"]);
    // Zero and negative lengths are replaced, which covers a missing key. The scale below gets the
    // same treatment with 1.
    if (c.SquareLenght <= 0) c.SquareLenght = 100;
    c.Correlation_mm_px = readDouble(fs["Correlation_mm_px"]);
    if (c.Correlation_mm_px <= 0) c.Correlation_mm_px = 1;
  } catch (...) {
    std::printf("Error Perspective Param\n");
    // The two values may be freshly read or left from an earlier load, so they are replaced only
    // when not positive. The switch goes off even if the matrix itself was read.
    if (c.Correlation_mm_px <= 0) c.Correlation_mm_px = 1;
    if (c.SquareLenght <= 0) c.SquareLenght = 100;
    update.homographEnable = false;
    p.visible_area_width_mm = -1;
    p.visible_area_height_mm = -1;
  }
}

// Both matrices enter the update before the maps are built. If building fails they are still
// published, but with the switch off and the previous maps left in place, because the map entries
// stay empty.
void readDistortion(const cv::FileStorage& fs, double version, CorrectionUpdate& update) {
  CalibCam& c = calibration;
  try {
    const cv::Mat cameraMatrix = readMatrix(fs["CameraMatrix"]);
    update.cameraMatrix = cameraMatrix;
    const cv::Mat distCoeffs = readMatrix(fs["DistCoeffs"]);
    update.distCoeffs = distCoeffs;
    c.Nunber_X = readInt(fs["Nunber_X"]);
    c.Nunber_Y = readInt(fs["Nunber_Y"]);
    c.N_Frame = readInt(fs["N_Frame"]);
    c.Error = readDouble(fs["Error"]);
    // A missing or unusable matrix makes the map building throw: undistortion goes off.
    cv::Mat map1, map2;
    // Needs the frame size already loaded, as the maps are made for exactly that width and height.
    // They are built even when the file has the correction switched off.
    velk::core::buildUndistortMaps(cameraMatrix, distCoeffs,
                                   {cameraSetting.WidthFrame, cameraSetting.HeightFrame}, map1,
                                   map2);
    update.undistortMap1 = map1;
    update.undistortMap2 = map2;
    // Comes last, so the switch can only go on once both maps are in the update. Files before
    // 1.006 turn it on whatever the key says: 1.005 with a 0 gives true, 1.006 with a 0 gives
    // false.
    update.distEnable = readFlag(fs["Dist_enable"]) || version < 1.006;
  } catch (...) {
    // Only zero counts are filled in, so numbers read before the failure survive.
    if (c.Nunber_X == 0) c.Nunber_X = 9;
    if (c.Nunber_Y == 0) c.Nunber_Y = 9;
    if (c.N_Frame == 0) c.N_Frame = 10;
    update.distEnable = false;
  }
}

// The three values belong together: 8 / 0.0049 is about 1632.65, kept here as 1632.
void lensDefaults(CalibCam& c) {
  c.FocusPx = 1632;
  c.Focus_mm = 8;
  c.PxsSize_mm = 0.0049;
}

void readLens(const cv::FileStorage& fs) {
  CalibCam& c = calibration;
  try {
    c.Focus_mm = readDouble(fs["Focus_mm"]);
    c.PxsSize_mm = readDouble(fs["PxsSize_mm"]);
    // Tested before the division, because a zero pixel size would make the quotient infinite. One
    // zero replaces both values, so the focal length in pixels always fits the pair. For example,
    // 12 mm and 0.006 mm give 2000.
    if (c.Focus_mm == 0 || c.PxsSize_mm == 0)
      lensDefaults(c);
    else
      c.FocusPx = c.Focus_mm / c.PxsSize_mm;
  } catch (...) {
    lensDefaults(c);
  }
}

// "Contour" is a flat x, y sequence; its own length decides how many points it holds, so
// a count that disagrees with it, or a dangling x, can never read past its end.
std::vector<cv::Point2f> contourPoints(const std::vector<float>& flat) {
  std::vector<cv::Point2f> points;
  points.reserve(flat.size() / 2);
  // Testing i + 1 avoids size() - 1, which would wrap round for an empty list. Five numbers give
  // two points and the fifth is ignored.
  for (size_t i = 0; i + 1 < flat.size(); i += 2) points.emplace_back(flat[i], flat[i + 1]);
  return points;
}

void replaceTemplateContour(std::vector<cv::Point2f> points) {
  std::optional<velk::platform::ScopedLock> lock;
  // The lock is taken only once the locks have been created. The optional keeps it until the
  // function returns, so contour and perimeter change under the same hold.
  if (criticalsectionInit) lock.emplace(CS_ContoursTemplate);
  ContourTemplate.swap(points);
  // The older contour search compares against this perimeter: it follows the loaded contour.
  TemplateContourSize = templateContourPerimeter(ContourTemplate);
}

// One guard covers the whole group: the first key that throws ends the reading, and the handler
// resets only part of the values. The others keep what was read so far or what they held before.
// The template contour comes last, after the plain settings.
void readSearch(const cv::FileStorage& fs) {
  SearchParam& s = searchSetting;
  SearchCoinSettings& coin = CoinSettings;
  SearchContourSetting& c = contourSetting;
  try {
    int v = readInt(fs["SearchLevel"]);
    // A missing level reads as 0, outside 1 to 100, and becomes 90. The count and the method below
    // rely on the same effect.
    s.SearchLevel = outside(v, 1, 100) ? 90 : v;
    v = readInt(fs["SearchCount"]);
    s.SearchCount = outside(v, 1, 100) ? 1 : v;
    v = readInt(fs["Match_method"]);
    s.Match_method = outside(v, 1, 5) ? 1 : v;
    s.FeaturesSearch = readFlag(fs["FeaturesSearch"]);
    std::string text = readString(fs["FeaturesDetectType"]);
    s.FeaturesDetectType = text.empty() ? "BRISK" : text;
    text = readString(fs["FeaturesDescType"]);
    s.FeaturesDescType = text.empty() ? "brisk" : text;
    text = readString(fs["FeaturesMatchType"]);
    s.FeaturesMatchType = text.empty() ? "knn" : text;
    const float step = readFloat(fs["TMatchAngleStep"]);
    // A step of 0 or less, including the 0 of a missing key, becomes 0.1. The maximum angle below
    // is limited only at the top.
    s.TMatchAngleStep = step <= 0 ? 0.1f : step;
    const float angleMax = readFloat(fs["TMatchAngleMax"]);
    s.TMatchAngleMax = angleMax > 90 ? 90.0f : angleMax;

    // Older files kept the algorithm as a multiple of 100.
    v = readInt(fs["CoinAlgorithm"]);
    // Values up to 3 are taken as they are. A stored 200 becomes 2, while 500 becomes 5, is still
    // above 3 and ends as 0.
    if (v > 3) v /= 100;
    coin.CoinAlgorithm = v > 3 ? 0 : v;
    coin.CoinSmooth = readInt(fs["CoinSmooth"]);
    coin.CoinSearchAngle = readFlag(fs["CoinSearchAngle"]);
    coin.CoinCheckMiddle = readInt(fs["CoinCheckMiddle"]);
    coin.CoinInvertAngle = readFlag(fs["CoinInvertAngle"]);
    v = readInt(fs["CoinCannyTreashhold"]);
    coin.CoinCannyTreashhold = outside(v, 0, 500) ? 150 : v;
    v = readInt(fs["CoinTozeroTreashhold"]);
    coin.CoinTozeroTreashhold = outside(v, 0, 255) ? 0 : v;
    v = readInt(fs["CoinTruncTreashhold"]);
    coin.CoinTruncTreashhold = outside(v, 0, 255) ? 255 : v;
    v = readInt(fs["CoinCutCenterRadius"]);
    coin.CoinCutCenterRadius = v < 0 ? 0 : v;

    c.ContourAlgorithm = readInt(fs["ContourAlgorithm"]);
    c.ContourMatchError = readDouble(fs["ContourMatchError"]);
    v = readInt(fs["ContourCannyTreashhold"]);
    c.ContourCannyTreashhold = outside(v, 0, 500) ? 150 : v;
    v = readInt(fs["ContourTozeroTreashhold"]);
    c.ContourTozeroTreashhold = outside(v, 0, 255) ? 0 : v;
    v = readInt(fs["ContourTruncTreashhold"]);
    // The range starts at 1 here, so a missing key gives 255. The coin setting of the same kind
    // accepts 0 and would keep it.
    c.ContourTruncTreashhold = outside(v, 1, 255) ? 255 : v;
    c.ContourQualityApprx = readInt(fs["ContourQualityApprx"]);
    v = readInt(fs["ContourOpeningKsize"]);
    // Anything below 3, including a missing key, becomes 3; the closing size follows the same
    // rule.
    c.ContourOpeningKsize = v < 3 ? 3 : v;
    c.ContourOpeningIter = readInt(fs["ContourOpeningIter"]);
    v = readInt(fs["ContourClosingKsize"]);
    c.ContourClosingKsize = v < 3 ? 3 : v;
    c.ContourClosingIter = readInt(fs["ContourClosingIter"]);
    c.ContourKernelType = readInt(fs["ContourKernelType"]);
    c.ContourOffsetX_mm = readDouble(fs["ContourOffsetX_mm"]);
    c.ContourOffsetY_mm = readDouble(fs["ContourOffsetY_mm"]);
    c.ExtraAngle180 = readFlag(fs["ExtraAngle180"]);

    // The count serves only as a switch and is not used as a length. With 0 or no key the contour
    // already in memory stays.
    if (readInt(fs["ContourSize"]) > 0)
      replaceTemplateContour(contourPoints(readList<float>(fs["Contour"])));
  } catch (...) {
    s.SearchLevel = 90;
    s.Match_method = 1;
    s.FeaturesSearch = false;
    s.FeaturesDescType = "brisk";
    s.FeaturesMatchType = "knn";
    coin.CoinCannyTreashhold = 150;
    coin.CoinTozeroTreashhold = 0;
    coin.CoinTruncTreashhold = 255;
    // The contour settings are reset as a whole through their own method, unlike the search and
    // coin values above, which are set one by one.
    c.resetSettings();
  }
}

void readFrameQuality(const cv::FileStorage& fs) {
  SearchParam& s = searchSetting;
  try {
    const int v = readInt(fs["QualityFrame"]);
    // A missing key reads as 0 and gives 10. The size limit on the next line has no such check:
    // absent it is 0, and only an unreadable entry gives 100000000.
    s.QualityFrame = outside(v, 1, 10) ? 10 : v;
    s.MaxSizeSearchFrame = readInt(fs["MaxSizeSearchFrame"]);
  } catch (...) {
    s.QualityFrame = 10;
    s.MaxSizeSearchFrame = 100000000;
  }
}

void readTrigger(const cv::FileStorage& fs) {
  CamSeting& s = cameraSetting;
  // There is no fallback: if a key throws, the fields before it keep their new values and those
  // after it their old ones.
  try {
    s.TriggerMode = readFlag(fs["TriggerMode"]);
    s.TriggerSource = readInt(fs["TriggerSource"]);
    s.TriggerSelector = readInt(fs["TriggerSelector"]);
    s.TriggerActivation = readInt(fs["TriggerActivation"]);
    s.TriggerDelay = readDouble(fs["TriggerDelay"]);
  } catch (...) {
  }
}

// Without a readable file both corrections go off and nothing else changes.
void correctionsOff() {
  // A default update has both switches off and no matrices, so applying it leaves the stored
  // matrices and maps untouched.
  CorrectionUpdate off;
  velk::core::applyCorrectionUpdate(off);
}

// Runs in a fixed order: the version decides how later keys are read, the camera group supplies
// the frame size, and both corrections are collected before they are published. Lens, search,
// quality and trigger follow independently.
void loadSettings(const std::string& path) {
  if (!velk::platform::fileExists(path)) {
    correctionsOff();
    return;
  }
  cv::FileStorage fs;
  try {
    fs.open(velk::platform::toNativeSeparators(path), cv::FileStorage::READ);
    std::printf(" - load %s\n", path.c_str());
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  } catch (...) {
  }
  // Catches both ways of failing, an open that threw and one that merely returned without a usable
  // file.
  if (!fs.isOpened()) {
    correctionsOff();
    return;
  }

  // With no readable version the file counts as the oldest kind: offsets become 0, the old area
  // key names are used and both correction switches default to on.
  double version = 0;
  try {
    version = readDouble(fs["version"]);
  } catch (...) {
    version = 0;
  }

  try {
    readCamera(fs, version);
  } catch (...) {
    std::printf("Error Load Param");
  }

  // Collects the results of both readers, so that one call publishes them under one lock.
  // Publishing after each reader would let a frame pass run between the two.
  CorrectionUpdate update;
  update.homographEnable = calibrationPerspective.Homograph_enable;
  update.distEnable = calibration.Dist_enable;
  readPerspective(fs, version, update);
  readDistortion(fs, version, update);
  velk::core::applyCorrectionUpdate(update);

  readLens(fs);
  readSearch(fs);
  readFrameQuality(fs);
  readTrigger(fs);
  // By now everything is in the records, so an error while closing the file has nothing left to
  // undo and is dropped.
  try {
    fs.release();
  } catch (...) {
  }
}

}  // namespace

// Returns no result: the caller sees the outcome only in the records. A path that is missing or
// cannot be opened switches both corrections off and keeps the other settings.
void LoadParam(std::string Path) {
  try {
    loadSettings(Path);
  } catch (const std::exception& e) {
    // Only an allocation failure outside the guarded reads can land here.
    std::printf("%s\n", e.what());
  } catch (...) {
  }
}
