// The values of the setting that chooses the USB capture backend (settings key
// "USB_Camera_SDK"). Any other value lists cameras as Media Foundation does and is passed to
// the capture open unchanged.
#pragma once

#include <cstdint>

namespace velk::platform::usb {

enum class USBCameraSDK : int32_t { DirectShow = 700, MediaFoundation = 1400 };

constexpr bool isDirectShow(int32_t api) {
  return api == static_cast<int32_t>(USBCameraSDK::DirectShow);
}

}  // namespace velk::platform::usb
