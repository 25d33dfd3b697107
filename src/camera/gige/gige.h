// The GigE camera driver as the rest of the library calls it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "api/velk_api.h"
#include "camera/camera.h"
#include "platform/genicam/genicam.h"
#include "platform/sync.h"

// The driver's state. Every access takes gigeDriverLock, which nests inside All_Pello (a
// frame pass holds All_Pello around GrabGigEFrame) and never the other way round.
extern velk::platform::CriticalSection gigeDriverLock;
constexpr int32_t kGigECameraSlots = 20;
// The listed GigE cameras; the index is CamSeting::cameraIndex for GigE; empty slots are null.
extern std::shared_ptr<velk::platform::genicam::Camera> MyCameraList[kGigECameraSlots];
// Per listed camera, in list order: the host interface that reaches it (address, mask, both
// as numbers, and its network number). A camera without an interface has "" and 0.
extern std::vector<std::string> InterfaceIPAdress;
extern std::vector<std::string> InterfaceSubnetMask;
extern std::vector<int64_t> iInteripAdress;
extern std::vector<int64_t> iInterfaceSubnetMask;
extern std::vector<int64_t> iInterfaceSubnet;
// The stream of the camera last opened by OpenStream; the frame being converted; the link
// subscription of the open camera.
extern std::shared_ptr<velk::platform::genicam::StreamSource> pStreamSource;
extern std::shared_ptr<velk::platform::genicam::Frame> pFrame;
extern std::shared_ptr<velk::platform::genicam::EventSubscribe> g_pEventSubscribe;

// Network texts and numbers.
// Dotted text to a number: each field's leading digits, wrapping at 32 bits; "" gives 0.
uint32_t IP_string_to_uint(const std::string& text);
// The four bytes of value, most significant first, as dotted text.
std::string IP_uint_to_String(int64_t value);
// Six hexadecimal fields "a:b:c:d:e:f" to a number; all bits set when they are not six.
uint64_t Mac_string_to_uint(std::string text);

// The temporary address, mask and gateway a forced IP gives the camera; set through the
// properties ForceIPAddress, ForceIPSubnetMask and ForceIPGateway.
extern std::string newForcedIpAdress;
extern std::string newForcedSubnetMask;
extern std::string newForcedGatewey;

// Gives the listed camera the forced address, mask and gateway through its GigE view: the
// view's answer (0 on success), or -1 for a bad index, a missing view or an exception.
int32_t ForceIP(int32_t index);

// Link events of the open camera: prints them and reconnects after a loss.
void onDeviceLinkNotify2(const velk::platform::genicam::ConnectArg* arg);
// Reconnects the current camera after a link loss: attempts until it streams again, at most
// six in a row, then the "Lost connection to camera" box; always 0. The counter of failed
// attempts goes back to 0 only when an attempt ends streaming, so after a box a later loss
// makes one attempt and shows the box again at once.
int32_t ReconnectGigECamera();
extern std::atomic<int32_t> reconnectAttemptCounter;

// Camera list and acquisition
// Number of listed GigE cameras, or -1 when discovery failed.
int32_t LoadListGigECam();
// 0 when the camera of this list index is connected afterwards, else a non-zero code.
int32_t OpenGigECamera(int32_t index);
// 0 or the disconnect's code; -1 for an index outside the list.
int32_t CloseGigECamera(int32_t index);
// Open, open the stream and start acquisition: 0, 1, 5 (held by another host) or 6.
ReturnCode StartGigECamera(int32_t index);
// Stops acquisition and closes the camera (index -1: whatever runs); clears opened and
// streaming.
ReturnCode StopGigECamera(int32_t index);
ReturnCode ExitGigECamera(int32_t index);
int32_t OpenStream(int32_t index);
int32_t CloseStream(int32_t index);
// One frame as 8-bit BGR: 0 when a frame was delivered, else -1, -2 or -12.
int32_t GrabGigEFrame(cv::Mat& image);
// 0, or -1 when the trigger command failed.
int32_t Software_trigger_execute(int32_t index);
// Writes every setting of the camera record to the opened camera; always 0.
int32_t ApplySettingsGigECam(int32_t index);
// Writes only what differs from the camera: 0, -1 at the first failed write, 2 on an
// exception.
int32_t ApplySettingsGigECamLight(int32_t index);

// Properties
//
// One property of the listed GigE camera at index. Setters and the range query answer 0 on
// success; numeric results and answers are -3 (no such feature), -2 (not available) or -1
// (not readable or writable, access failed); the string getter answers a one-byte string
// 0xFD, 0xFE or 0xFF for these. A code a call does not handle answers 0 (or "").
std::string GetGigECameraSettingString(int32_t index, CameraProperty code);
int32_t SetGigECameraSettingString(int32_t index, CameraProperty code, std::string value);
double GetGigECameraSettingDouble(int32_t index, CameraProperty code);
int32_t SetGigECameraSettingDouble(int32_t index, CameraProperty code, double value);
int64_t GetGigECameraSettingLongLong(int32_t index, CameraProperty code);
int32_t SetGigECameraSettingLongLong(int32_t index, CameraProperty code, int64_t value);
// Writes the outputs only when every part of the range read (the increment for width and
// height only). Codes 21 and 34 to 37 connect a camera that is not connected for the call.
// Codes 6, 7 and 38 to 41 answer without a camera, and code 20 of the integer getter is 15.
int32_t GetGigECaneraSettingMinMaxInc(int32_t index, CameraProperty code, double& minimum,
                                      double& maximum, double& increment);
// End of properties
