// Writing the camera record to an opened GigE camera: the full call that writes every
// setting and never gives up, and the light call that writes only what differs.
#include <cstdio>
#include <exception>

#include "camera/gige/gige.h"
#include "core/core.h"

namespace {

using P = CameraProperty;

constexpr const char* kLeoModel = "LEO 2000P-53gc";

// Text properties go through the dispatch like every other caller's; numbers straight to the
// driver.
std::string getText(int32_t index, P code) {
  // Passes through the property dispatch, so a driver table put in place there also serves the
  // text half of a settings call.
  return GetCameraSettingString(static_cast<int32_t>(CameraType::GigE), index,
                                static_cast<int32_t>(code));
}
int32_t setText(int32_t index, P code, const std::string& value) {
  return SetCameraSettingString(static_cast<int32_t>(CameraType::GigE), index,
                                static_cast<int32_t>(code), value);
}
// Numbers call the GigE driver directly, so replacing the dispatch table does not redirect them.
double getNumber(int32_t index, P code) { return GetGigECameraSettingDouble(index, code); }
int32_t setNumber(int32_t index, P code, double value) {
  return SetGigECameraSettingDouble(index, code, value);
}

// The light call: a write that answers non-zero ends the call. The failing answer travels
// out of the step as this value.
struct FailedWrite {
  int32_t answer;
};

// A step's own handler takes everything but standard exceptions, which go on to the call's
// outer handler, and the light call's failed write.
template <class Fn>
void step(const char* onFailure, Fn&& fn) {
  try {
    fn();
  } catch (const FailedWrite&) {
    // FailedWrite is not a standard exception: without this handler the catch-all below would
    // print onFailure and the light call would go on to its next setting.
    throw;
  } catch (const std::exception&) {
    throw;
  } catch (...) {
    std::printf("%s", onFailure);
  }
}

// The camera's name, then the stream closed in a step of its own.
void commonStart(int32_t index) {
  std::printf("\nCamera: ");
  std::printf("%s\n", getText(index, P::DeviceUserID).c_str());
  // A failure to close is printed and dropped here, so the settings are still written. The name
  // above is read outside this block: an exception from it reaches the caller and ends the call
  // before any setting is touched.
  try {
    CloseStream(index);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  } catch (...) {
    std::printf("Camera - ready to new setting... \n");
  }
}

// Neutral ratios mean "no correction" to this model only at 1000.
void adjustNeutralRatios(int32_t index) {
  CamSeting& c = cameraSetting;
  // The model name comes last in the condition, so the camera is asked only when all three ratios
  // are exactly 1.0. Ratios of 1.0, 1.2 and 1.0 are left as they are.
  if (c.BalanceWhiteRed == 1.0 && c.BalanceWhiteGreen == 1.0 && c.BalanceWhiteBlue == 1.0 &&
      getText(index, P::ModelName) == kLeoModel) {
    // The shared record itself is changed, so the values of 1000 outlive the call and the next
    // call finds nothing left to adjust.
    c.BalanceWhiteRed = 1000.0;
    c.BalanceWhiteGreen = 1000.0;
    c.BalanceWhiteBlue = 1000.0;
  }
}

const char* whiteBalanceSymbol(int32_t mode) {
  switch (mode) {
    case 0:
      return "Off";
    case 1:
      return "Once";
    case 2:
      return "Continuous";
    default:
      // A mode outside 0 to 2 has no symbol. Both callers then skip the write and only print the
      // mode the camera holds.
      return nullptr;
  }
}

const char* okOrError(int32_t answer) { return answer == 0 ? "ok \n" : "error \n"; }

// Called by the full call only; the light call leaves the trigger alone. With the trigger off,
// just the mode is written. Unlike in step, a standard exception is printed here and goes no
// further, so the exposure and the settings after it still get their turn.
void applyTrigger(int32_t index) {
  CamSeting& c = cameraSetting;
  std::printf("Camera - set TriggerMode... ");
  try {
    if (!c.TriggerMode) {
      setNumber(index, P::TriggerMode, 0);
      std::printf("off \n");
      return;
    }
    std::printf(setNumber(index, P::TriggerMode, 1) == 0 ? "on \n" : "error \n");
    std::printf("\tCamera - set TriggerSource - %i ", c.TriggerSource);
    std::printf("%s", okOrError(setNumber(index, P::TriggerSource, c.TriggerSource)));
    std::printf("\tCamera - set TriggerSelector - %i ", c.TriggerSelector);
    std::printf("%s", okOrError(setNumber(index, P::TriggerSelector, c.TriggerSelector)));
    // The activation only means something for the software source.
    if (c.TriggerSource == 0) {
      std::printf("\tCamera - set TriggerActivation - %i ", c.TriggerActivation);
      std::printf("%s", okOrError(setNumber(index, P::TriggerActivation, c.TriggerActivation)));
    }
    // Narrowed once, so the printed delay and the written one are the same value.
    const float delay = static_cast<float>(c.TriggerDelay);
    std::printf("\tCamera - set TriggerDelay - %f ", delay);
    std::printf("%s", okOrError(setNumber(index, P::TriggerDelay, delay)));
  } catch (const std::exception&) {
    velk::core::printException(std::current_exception());
  } catch (...) {
    std::printf("Error \n");
  }
}

void applyExposure(int32_t index) {
  CamSeting& c = cameraSetting;
  std::printf("Camera - set Exposure... ");
  step("Error \n", [&] {
    // A camera that cannot switch its auto exposure off has none.
    bool noAuto = false;
    // Writing Off doubles as the test for the feature: the answer -2 or any exception means there
    // is no auto exposure. Any other answer, even a non-zero one, leaves the choice in the record
    // standing.
    try {
      noAuto = setText(index, P::ExposureAuto, "Off") == -2;
    } catch (...) {
      noAuto = true;
    }
    // Cleared in the shared record, not in a copy, so a later light call takes the manual branch
    // too.
    if (noAuto) c.AutoExposition = false;
    if (c.AutoExposition) {
      try {
        setText(index, P::ExposureAuto, "Continuous");
        std::printf("Done (auto)  \n");
      } catch (...) {
        std::printf("not supported (auto)\n");
      }
    } else {
      try {
        // Auto exposure has to be off before a fixed time can hold, so this write comes ahead of
        // the time.
        setText(index, P::ExposureAuto, "Off");
        const int32_t r = setNumber(index, P::ExposureTime, c.Exposition);
        std::printf(r == -2 ? " not supported \n" : "Done (manual) \n");
      } catch (...) {
        std::printf(" not supported \n ");
      }
    }
  });
}

void applyGain(int32_t index) {
  std::printf("Camera - set Gain... ");
  step("Error \n", [&] {
    const int32_t r = setNumber(index, P::Gain, cameraSetting.Gain);
    std::printf(r == -2 ? " not supported \n" : "Done\n");
  });
}

// The camera's white-balance mode as a line; a camera without the feature answers the
// getter's one-byte failure text, which is no mode to print.
void printWhiteBalanceMode(int32_t index) {
  const std::string mode = getText(index, P::BalanceWhiteAuto);
  if (velk::core::isDriverFailureAnswer(mode))
    std::printf(" not supported \n");
  else
    std::printf("%s\n", mode.c_str());
}

// A failure other than a standard exception leaves the balance to the ratios.
void applyWhiteBalanceMode(int32_t index) {
  std::printf("Camera - set AutoWhite mode... ");
  try {
    // Stays 0 when the mode has no symbol; the code below then goes straight to printing the mode
    // read back from the camera.
    int32_t r = 0;
    if (const char* symbol = whiteBalanceSymbol(cameraSetting.BalanceWhiteMode))
      r = setText(index, P::BalanceWhiteAuto, symbol);
    if (r == -2)
      std::printf(" not supported \n");
    else
      printWhiteBalanceMode(index);
  } catch (const std::exception&) {
    // Ends the full call in its outer handler: ratios, frame size and frame rate are not written
    // after this.
    throw;
  } catch (...) {
    cameraSetting.BalanceWhiteMode = 0;
    std::printf("not supported \n");
  }
}

void applyRatios(int32_t index) {
  CamSeting& c = cameraSetting;
  std::printf("Camera - set BalanceRatio RGB... ");
  step("not supported \n", [&] {
    // Has to run before the writes, which send the ratios as it leaves them in the record.
    adjustNeutralRatios(index);
    setNumber(index, P::BalanceRatioRed, c.BalanceWhiteRed);
    setNumber(index, P::BalanceRatioGreen, c.BalanceWhiteGreen);
    setNumber(index, P::BalanceRatioBlue, c.BalanceWhiteBlue);
    std::printf("Done \n");
  });
}

void applyFrameSize(int32_t index) {
  std::printf("Camera - set size of Frame... ");
  step("Error \n", [&] {
    setNumber(index, P::Width, cameraSetting.WidthFrame);
    setNumber(index, P::Height, cameraSetting.HeightFrame);
    std::printf("Done \n");
  });
}

void applyFrameRate(int32_t index) {
  std::printf("Camera - set FPS... ");
  step("Error\n", [&] {
    setNumber(index, P::AcquisitionFrameRate, cameraSetting.FrameRateCam);
    std::printf("Done \n");
  });
}

// Every non-zero answer is a failure here, including the -2 that the full call reports as not
// supported before going on. A -2 passes through step to ApplySettingsGigECamLight, which prints
// code -2 and returns -1.
void check(int32_t answer) {
  if (answer != 0) throw FailedWrite{answer};
}

// The comparison is exact, with no tolerance. If 5000 is wanted and the camera reports 4998.5, the
// value is written again on each call; if it reports 5000, nothing is sent.
void writeIfDiffers(int32_t index, P code, double wanted) {
  if (getNumber(index, code) != wanted) check(setNumber(index, code, wanted));
}

void lightSteps(int32_t index) {
  CamSeting& c = cameraSetting;
  std::printf("Camera - set Exposure... ");
  step("Error \n", [&] {
    // Read as a number: 0 is off and any other value counts as automatic already, so it is not
    // rewritten when the record asks for auto. The exposure time is compared in the manual branch
    // only.
    const double mode = getNumber(index, P::ExposureAuto);
    if (c.AutoExposition) {
      if (mode == 0) check(setText(index, P::ExposureAuto, "Continuous"));
    } else {
      if (mode != 0) check(setText(index, P::ExposureAuto, "Off"));
      writeIfDiffers(index, P::ExposureTime, c.Exposition);
    }
    std::printf("Done \n");
  });

  std::printf("Camera - set Gain... ");
  step("Error \n", [&] {
    writeIfDiffers(index, P::Gain, c.Gain);
    std::printf("Done\n");
  });

  std::printf("Camera - set AutoWhite mode... ");
  try {
    if (const char* symbol = whiteBalanceSymbol(c.BalanceWhiteMode)) {
      // Compared as text. A one-byte failure text differs from every symbol as well, so it also
      // leads to a write attempt.
      if (getText(index, P::BalanceWhiteAuto) != symbol)
        check(setText(index, P::BalanceWhiteAuto, symbol));
    }
    printWhiteBalanceMode(index);
  } catch (const FailedWrite&) {
    throw;
  } catch (const std::exception&) {
    throw;
  } catch (...) {
    // Makes the test below true, so the ratios are written in place of the mode.
    c.BalanceWhiteMode = 0;
    std::printf("not supported \n");
  }

  if (c.BalanceWhiteMode == 0) {
    std::printf("Camera - set BalanceRatio RGB... ");
    step("not supported \n", [&] {
      adjustNeutralRatios(index);
      writeIfDiffers(index, P::BalanceRatioRed, c.BalanceWhiteRed);
      writeIfDiffers(index, P::BalanceRatioGreen, c.BalanceWhiteGreen);
      writeIfDiffers(index, P::BalanceRatioBlue, c.BalanceWhiteBlue);
      std::printf("Done\n");
    });
  }

  std::printf("Camera - set size of Frame... ");
  step("Error \n", [&] {
    writeIfDiffers(index, P::Width, c.WidthFrame);
    writeIfDiffers(index, P::Height, c.HeightFrame);
    std::printf("Done\n");
  });

  std::printf("Camera - set FPS... ");
  step("Error\n", [&] {
    writeIfDiffers(index, P::AcquisitionFrameRate, c.FrameRateCam);
    std::printf("Done\n");
  });
}

}  // namespace

// Returns 0 in every case, so the printed lines are the only sign of trouble. A standard exception
// that leaves a step lands in the handler here, and the settings after that step are skipped.
int32_t ApplySettingsGigECam(int32_t index) {
  try {
    commonStart(index);
    applyTrigger(index);
    applyExposure(index);
    applyGain(index);
    applyWhiteBalanceMode(index);
    // Tested only after applyWhiteBalanceMode, which may itself set the mode to 0. In modes 1 and
    // 2 the ratios are not sent.
    if (cameraSetting.BalanceWhiteMode == 0) applyRatios(index);
    applyFrameSize(index);
    applyFrameRate(index);
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
  return 0;
}

// Returns 0 when the steps ran through, -1 after a refused write and 2 after a standard exception.
// On -1 and 2 it returns before OpenStream, and settings written earlier in the call are not
// rolled back.
int32_t ApplySettingsGigECamLight(int32_t index) {
  try {
    commonStart(index);
    lightSteps(index);
  } catch (const FailedWrite& failed) {
    std::printf("error - code %d\n", failed.answer);
    return -1;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 2;
  }
  // Opens again the stream that commonStart closed, once the steps are done. A failure to open is
  // printed, but the answer stays 0 because the settings were already handled.
  try {
    OpenStream(index);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  } catch (...) {
    std::printf("Some bad happened \n");
  }
  return 0;
}
