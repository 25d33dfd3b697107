// Writing the per-camera settings file. The whole file is built in memory and then put in
// place of the old one, so a failure anywhere leaves the previous file as it was.
#include <exception>
#include <opencv2/core.hpp>
#include <optional>
#include <set>
#include <string>

#include "core/core.h"
#include "core/settings_file.h"

namespace {

using velk::core::runSettingsKeyHook;

// Builds the YAML text of a settings file in memory and remembers which keys are complete.
// SaveParam passes one writer through the write functions in file order, so a group that fails
// part way leaves its earlier keys in the text. The text is taken once, at the end, and only then
// does the file on disk change.
class SettingsWriter {
 public:
  // The MEMORY flag makes ".yml" a mere name: no file of that name is created, and the output is
  // collected as a string.
  SettingsWriter()
      : fs_(".yml",
            cv::FileStorage::WRITE | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_YAML) {}

  template <class T>
  void put(const char* key, const T& value) {
    // Runs before the key is streamed, so an exception from it leaves the storage still expecting
    // a key, and the next group can go on from there.
    runSettingsKeyHook(key);
    fs_ << key << value;
    // Recorded last, so written() answers true only for a key whose value went out too.
    written_.insert(key);
  }
  void putFlag(const char* key, bool value) { put(key, value ? 1 : 0); }
  void comment(const char* text) { fs_.writeComment(text); }
  // A comment on the line of the key written last.
  void lineComment(const char* text) { fs_.writeComment(text, true); }
  bool written(const std::string& key) const { return written_.count(key) != 0; }
  // Closes the storage as it hands over the string, so nothing can be put after this call.
  std::string text() { return fs_.releaseAndGetString(); }

 private:
  cv::FileStorage fs_;
  // Read by writePerspectiveFallback to avoid giving a key a second value.
  std::set<std::string> written_;
};

// One group of keys: a failure abandons the group where it happened and the next group is
// still written.
template <class Fn>
void writeGroup(bool printStandardError, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    // OpenCV's exceptions derive from std::exception, so their messages are printed here when the
    // flag is set; other thrown types are dropped silently.
    if (printStandardError) std::printf("%s\n", e.what());
  } catch (...) {
  }
}

const char* cameraTitle(CameraType type) {
  switch (type) {
    case CameraType::USB:
      return " Camera: WebCam";
    case CameraType::GigE:
      return " Camera: GigE";
    case CameraType::CoaXPress:
      return " Camera: CoaXPress";
  }
  // SaveParam does not get here: currentCameraName answers nothing for such a type, and the save
  // ends before a title is asked for.
  return "";
}

// The name the current camera's file is kept under; nothing for an unknown kind.
std::optional<std::string> currentCameraName(CameraType type) {
  switch (type) {
    case CameraType::USB:
      return CurrentCameraNameUSB;
    case CameraType::GigE:
    case CameraType::CoaXPress:
      return velk::core::cameraUserName(type, cameraSetting.cameraIndex);
  }
  return std::nullopt;
}

// The general, colour, USB and position keys form a single group: a failure at one key also drops
// the keys after it, down to PosB.
void writeGeneral(SettingsWriter& w) {
  const CamSeting& s = cameraSetting;
  w.comment("\nGeneral settings");
  w.put("WidthFrame", s.WidthFrame);
  w.put("HeightFrame", s.HeightFrame);
  w.put("OffsetX", s.OffsetX);
  w.put("OffsetY", s.OffsetY);
  w.put("Exposition", s.Exposition);
  w.putFlag("AutoExposition", s.AutoExposition);
  w.put("AutoExpositionTarget", s.AutoExpositionTarget);
  w.put("Gain", s.Gain);
  w.put("FrameRateCam", s.FrameRateCam);
  w.put("FrameRateOut", s.FrameRateOut);
  w.putFlag("ReverseX", s.ReverseX);
  w.putFlag("ReverseY", s.ReverseY);
  w.put("rotateCam", s.rotateCam);
  w.putFlag("InvertFrame", s.InvertFrame);
  w.put("TypeSmoth", s.TypeSmoth);
  w.put("BufferSize", s.BufferSize);
  w.putFlag("CoaxMount", s.CoaxMount);
  // The file counts colours from 1 while varColor counts from 0: 0 is saved as 1 (blue), 2 as 3
  // (red).
  w.put("ChoosenColor", static_cast<int>(varColor.load()) + 1);
  w.lineComment("One color mode 1 - blue, 2 - green, 3 - red");

  w.comment("\nColor settings");
  // Only the exact name "BGR8" gives 1; any other format name gives 0, so the name itself cannot
  // be recovered from the file.
  w.put("PixelFormat", PixelFormatCam == "BGR8" ? 1 : 0);
  w.put("BalanceWhiteMode", s.BalanceWhiteMode);
  w.put("BalanceWhiteRed", s.BalanceWhiteRed);
  w.put("BalanceWhiteGreen", s.BalanceWhiteGreen);
  w.put("BalanceWhiteBlue", s.BalanceWhiteBlue);

  w.comment("\nUSB settings");
  w.put("USB_Camera_SDK", static_cast<int>(USBCameraAPI.load()));
  w.putFlag("USBAutofocus", s.USBAutofocus);
  w.put("USBfocusposition", s.USBfocusposition);
  w.putFlag("USBAutoExposure", s.USBAutoExposure);
  w.put("USBResolutions", ResolutionCam);
  // A field of searchSetting, but saved in this group; writeSearch does not write it.
  w.put("QualityFrame", searchSetting.QualityFrame);

  w.comment("\n Position settings");
  w.put("PosL", s.PosL);
  w.put("PosH", s.PosH);
  w.put("PosF", s.PosF);
  w.put("PosZ", s.PosZ);
  w.put("PosA", s.PosA);
  w.put("PosB", s.PosB);
}

// Matrices are copied first so that writing one can only fail before its key starts.
cv::Mat matrixCopy(const cv::Mat& m) { return m.clone(); }

// Lets its exceptions out, unlike the groups run by writeGroup, because SaveParam must learn of a
// failure to call writePerspectiveFallback.
void writePerspective(SettingsWriter& w) {
  const PerspectiveParam& p = calibrationPerspective;
  w.comment("\n Perspective settings");
  w.putFlag("Homograph_enable", p.Homograph_enable);
  w.put("Homograph", matrixCopy(p.Homograph));
  w.put("Ax", p.PointA.x);
  w.put("Ay", p.PointA.y);
  w.put("Bx", p.PointB.x);
  w.put("By", p.PointB.y);
  w.put("Cx", p.PointC.x);
  w.put("Cy", p.PointC.y);
  w.put("Dx", p.PointD.x);
  w.put("Dy", p.PointD.y);
  // This value and the next come from calibration, not from calibrationPerspective, and
  // writeDistortion does not repeat them.
  w.put("Correlation_mm_px", calibration.Correlation_mm_px);
  w.put("SquareLenght", calibration.SquareLenght);
  w.put("visible_area_width_mm", p.visible_area_width_mm);
  w.put("visible_area_height_mm", p.visible_area_height_mm);
  w.put("square_width_mm", p.square_width_mm);
  w.put("square_height_mm", p.square_height_mm);
  w.put("oversize_width_mm", p.oversize_width_mm);
  w.put("oversize_height_mm", p.oversize_height_mm);
}

// After a failed perspective group the area keys still get a value, each at most once.
void writePerspectiveFallback(SettingsWriter& w) {
  for (const char* key :
       {"visible_area_width_mm", "visible_area_height_mm", "square_width_mm", "square_height_mm"}) {
    // If the group failed at square_width_mm, for example, the two visible_area keys are already
    // complete and keep their values; only the two square keys become -1.
    if (w.written(key)) continue;
    // Caught per key, so one failing key does not keep the others from their -1. SaveParam calls
    // this from its own handler, which would not catch a second exception.
    try {
      w.put(key, -1.0);
    } catch (...) {
    }
  }
  std::printf("error FrameSize");
}

void writeDistortion(SettingsWriter& w) {
  const CalibCam& c = calibration;
  w.comment("\n Distorsion settings");
  w.putFlag("Dist_enable", c.Dist_enable);
  w.put("CameraMatrix", matrixCopy(c.CameraMatrix));
  w.put("DistCoeffs", matrixCopy(c.DistCoeffs));
  w.put("Nunber_X", c.Nunber_X);
  w.put("Nunber_Y", c.Nunber_Y);
  w.put("N_Frame", c.N_Frame);
  w.put("Error", c.Error);
}

// Takes calibration by non-const reference because saving also corrects it: the replaced values
// stay in use after the save, so memory and file agree.
void writeLens(SettingsWriter& w) {
  CalibCam& c = calibration;
  w.comment("\n Lens Settings");
  // A focus below 1 is replaced: 0 becomes 8, while 1 is kept.
  if (c.Focus_mm < 1) c.Focus_mm = 8;
  w.put("Focus_mm", c.Focus_mm);
  if (c.PxsSize_mm < 0.001) c.PxsSize_mm = 0.0049;
  w.put("PxsSize_mm", c.PxsSize_mm);
}

// Search, coin and contour settings share one group, so a failure among the coin keys also skips
// the contour keys and points. Some fields have no key here, such as TemplateQuality, SizeQFrame
// and CoinExpectedRadius.
void writeSearch(SettingsWriter& w) {
  const SearchParam& s = searchSetting;
  w.comment("\n\n Search settings");
  w.put("SearchLevel", s.SearchLevel);
  w.put("SearchCount", s.SearchCount);
  w.put("Match_method", s.Match_method);
  w.putFlag("FeaturesSearch", s.FeaturesSearch);
  w.put("FeaturesDetectType", s.FeaturesDetectType);
  w.put("FeaturesDescType", s.FeaturesDescType);
  w.put("FeaturesMatchType", s.FeaturesMatchType);
  w.put("TMatchAngleStep", s.TMatchAngleStep);
  w.put("TMatchAngleMax", s.TMatchAngleMax);
  w.put("MaxSizeSearchFrame", s.MaxSizeSearchFrame);

  const SearchCoinSettings& coin = CoinSettings;
  w.comment("\n\n Coin search settings");
  w.put("CoinAlgorithm", coin.CoinAlgorithm);
  w.put("CoinSmooth", coin.CoinSmooth);
  w.putFlag("CoinSearchAngle", coin.CoinSearchAngle);
  w.put("CoinCheckMiddle", coin.CoinCheckMiddle);
  w.putFlag("CoinInvertAngle", coin.CoinInvertAngle);
  w.put("CoinCannyTreashhold", coin.CoinCannyTreashhold);
  w.put("CoinTozeroTreashhold", coin.CoinTozeroTreashhold);
  w.put("CoinTruncTreashhold", coin.CoinTruncTreashhold);
  w.put("CoinCutCenterRadius", coin.CoinCutCenterRadius);

  const SearchContourSetting& c = contourSetting;
  w.comment("\n\n Contour search settings");
  w.put("ContourAlgorithm", c.ContourAlgorithm);
  w.put("ContourMatchError", c.ContourMatchError);
  w.put("ContourCannyTreashhold", c.ContourCannyTreashhold);
  w.put("ContourTozeroTreashhold", c.ContourTozeroTreashhold);
  w.put("ContourTruncTreashhold", c.ContourTruncTreashhold);
  w.put("ContourQualityApprx", c.ContourQualityApprx);
  w.put("ContourOpeningKsize", c.ContourOpeningKsize);
  w.put("ContourOpeningIter", c.ContourOpeningIter);
  w.put("ContourClosingKsize", c.ContourClosingKsize);
  w.put("ContourClosingIter", c.ContourClosingIter);
  w.comment("Kernel 0 - Rect, 1 - Cross 2 - Ellipse");
  w.put("ContourKernelType", c.ContourKernelType);
  w.put("ContourOffsetX_mm", c.ContourOffsetX_mm);
  w.put("ContourOffsetY_mm", c.ContourOffsetY_mm);
  w.putFlag("ExtraAngle180", c.ExtraAngle180);

  // The template's points are copied as x, y pairs under the lock and streamed after it is
  // released, so other users of the template do not wait for the YAML formatting.
  std::vector<float> flat;
  {
    std::optional<velk::platform::ScopedLock> lock;
    // The lock is taken only once its critical section has been initialised; before that the
    // points are copied without it.
    if (criticalsectionInit) lock.emplace(CS_ContoursTemplate);
    flat.reserve(ContourTemplate.size() * 2);
    for (const cv::Point2f& p : ContourTemplate) {
      flat.push_back(p.x);
      flat.push_back(p.y);
    }
  }
  // Counts points, not numbers: 4 points give 8 floats in Contour and a ContourSize of 4. Taking
  // it from the copy keeps the two keys in agreement even if the template changes meanwhile.
  w.put("ContourSize", static_cast<int>(flat.size() / 2));
  w.put("Contour", flat);
}

// Each lineComment must directly follow its put, since it attaches to the line written last.
void writeTrigger(SettingsWriter& w) {
  const CamSeting& s = cameraSetting;
  w.comment("\nTrigger settings");
  w.putFlag("TriggerMode", s.TriggerMode);
  w.lineComment("0 - off, 1 - on");
  w.put("TriggerSource", s.TriggerSource);
  w.lineComment("0 - SoftWare, 1 - line1, 2 - line2");
  w.put("TriggerSelector", s.TriggerSelector);
  w.lineComment("0 - FrameStart, 1 - Acquisition Start");
  w.put("TriggerActivation", s.TriggerActivation);
  w.lineComment("0 - Rising, 1 - Falling, 2 - High, 3 - Low, 4 - Any");
  w.put("TriggerDelay", s.TriggerDelay);
  w.lineComment("delay ms");
}

}  // namespace

// The argument is ignored; the camera type is read once from cameraSetting, so the file name and
// the title inside refer to the same kind.
void SaveParam(int) {
  const CameraType type = cameraSetting.cameraType;
  const std::optional<std::string> cameraName = currentCameraName(type);
  if (!cameraName) {
    std::printf("Unknown camera type %d: settings not saved\n", static_cast<int>(type));
    return;
  }
  const std::string path = settingsFilePath(*cameraName, LensID);
  if (path.empty()) return;
  std::printf(" - Save %s\n", path.c_str());

  SettingsWriter w;
  writeGroup(true, [&] {
    w.comment(cameraTitle(type));
    w.put("version", 1.01);
  });
  writeGroup(true, [&] { writeGeneral(w); });
  try {
    writePerspective(w);
  } catch (...) {
    writePerspectiveFallback(w);
  }
  writeGroup(true, [&] { writeDistortion(w); });
  writeGroup(true, [&] { writeLens(w); });
  writeGroup(true, [&] { writeSearch(w); });
  writeGroup(false, [&] { writeTrigger(w); });

  bool written = false;
  try {
    // Taking the text can throw as well; written then stays false and the message below is
    // printed.
    written = velk::platform::writeFileReplacing(path, w.text());
  } catch (...) {
  }
  if (!written) std::printf("Settings file cannot be written: %s\n", path.c_str());
}

VELK_API ReturnCode SaveParamStandart() {
  // Catches what SaveParam does not handle itself, such as an exception while the camera name or
  // path is worked out. Ok means that no exception came out; the failures SaveParam handles are
  // only printed.
  try {
    SaveParam(static_cast<int>(cameraSetting.cameraType));
  } catch (...) {
    std::printf("Error SaveParamStandart\n");
    return ReturnCode::Error;
  }
  return ReturnCode::Ok;
}
