// Writes the camera fields of the settings record into an opened CoaXPress camera, one block
// at a time; a block that fails is reported and the next one still runs.
#include <cstdio>
#include <locale>
#include <sstream>

#include "camera/coaxpress/cxp_driver.h"

namespace {

constexpr int32_t kCoaXPress = static_cast<int32_t>(CameraType::CoaXPress);

int32_t code(CameraProperty property) { return static_cast<int32_t>(property); }

// Numbers print as a stream prints them, whatever C locale a dialog has set.
std::string shown(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

int32_t setDouble(int32_t index, CameraProperty property, double value) {
  return SetCameraSettingDouble(kCoaXPress, index, code(property), value);
}

int32_t setText(int32_t index, CameraProperty property, const char* value) {
  return SetCameraSettingString(kCoaXPress, index, code(property), value);
}

void applyFrameSize(int32_t index) {
  CamSeting& c = cameraSetting;
  std::printf("Camera - set size of Frame... (%dx%d) ", c.WidthFrame, c.HeightFrame);
  const int32_t width = setDouble(index, CameraProperty::Width, c.WidthFrame);
  const int32_t height = setDouble(index, CameraProperty::Height, c.HeightFrame);
  if (width != 0)
    std::printf("Set width Error \n");
  else if (height != 0)
    std::printf("Set Height Error \n");
  else
    std::printf("Done \n");
}

void applyExposure(int32_t index) {
  CamSeting& c = cameraSetting;
  std::printf("Camera - set Exposure... ");
  // A camera that refuses to switch automatic exposure off has none.
  try {
    if (setText(index, CameraProperty::ExposureAuto, "Off") != 0) c.AutoExposition = false;
  } catch (...) {
    c.AutoExposition = false;
  }
  if (c.AutoExposition) {
    try {
      setText(index, CameraProperty::ExposureAuto, "Continuous");
      setDouble(index, CameraProperty::AutoExposureTarget, c.AutoExpositionTarget);
      std::printf("Done (auto)  \n");
    } catch (...) {
      std::printf("not supported (auto)\n");
    }
    return;
  }
  try {
    setText(index, CameraProperty::ExposureAuto, "Off");
    if (setDouble(index, CameraProperty::ExposureTime, c.Exposition) != 0)
      std::printf(" not supported \n");
    else
      std::printf("(%s)  Done (manual) \n", shown(c.Exposition).c_str());
  } catch (...) {
    std::printf(" not supported \n ");
  }
}

void applyGain(int32_t index) {
  std::printf("Camera - set Gain... (%s)  ", shown(cameraSetting.Gain).c_str());
  if (setDouble(index, CameraProperty::Gain, cameraSetting.Gain) == -2)
    std::printf(" not supported \n");
  else
    std::printf("Done\n");
}

int32_t applyFrameRate(int32_t index) {
  const double rate = cameraSetting.FrameRateCam;
  std::printf("Camera - set FPS... ");
  if (rate > 0)
    std::printf("(%s)  ", shown(rate).c_str());
  else
    std::printf("(free run)  ");
  const int32_t result = setDouble(index, CameraProperty::AcquisitionFrameRate, rate);
  std::printf(result != 0 ? "Error \n" : "Done \n");
  return result;
}

}  // namespace

int32_t ApplySettingsCXPCam(int32_t index) {
  std::printf("\nCamera: ");
  try {
    const std::string name =
        GetCameraSettingString(kCoaXPress, index, code(CameraProperty::DeviceUserID));
    std::printf("%s\n", name.c_str());
  } catch (...) {
    // The name only labels the report.
  }
  try {
    applyFrameSize(index);
  } catch (...) {
    std::printf("Error \n");
  }
  try {
    applyExposure(index);
  } catch (...) {
    std::printf("Error \n");
  }
  try {
    applyGain(index);
  } catch (...) {
    std::printf("Error \n");
  }
  // The region offsets of the record are not written: the size writes centre the region.
  int32_t result = -1;
  try {
    result = applyFrameRate(index);
  } catch (...) {
    std::printf("Error\n");
  }
  return result;
}
