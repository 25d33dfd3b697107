// Our own declaration of the CoaXPress grabber library: its status word, handles, the records
// exchanged with it and the 39 entry points that the driver looks up by name at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace velk::platform::grabber {

// Status answered by most entry points; only kStatusOk means success.
using _fgstatus = uint32_t;
constexpr _fgstatus kStatusOk = 0x3000;

// Grabber, camera and stream handles; all bits set means none.
using GrabberHandle = uint32_t;
using CameraHandle = uint32_t;
using StreamHandle = uint32_t;
constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
// Buffer handles are 64-bit; 0 is none.
using BufferHandle = uint64_t;

// Called by the library on its acquisition thread for each filled buffer.
using StreamBufferCallback = void (*)(BufferHandle buffer, void* context);

#pragma pack(push, 1)
// Start parameters: version 2, then zeros.
struct _KYFGLib_InitParameters {
  uint32_t version;
  uint32_t reserved1;
  uint32_t reserved2;
  uint8_t reserved3;
};

// One device as the scan reports it; the caller sets version 4 before each query.
struct _KY_DEVICE_INFO {
  uint32_t version;
  char displayName[272];
  uint8_t notListed;    // non-zero: the device is not offered
  uint8_t deviceFlags;  // bit 0: a frame grabber
  uint8_t reserved[8];
};

// One camera behind a grabber; zero-filled by the caller before each query.
struct _camera_info {
  uint8_t reserved[77];
  char vendorName[130];
  char modelName[65];
  char serialNumber[65];
  char userName[67];
};
#pragma pack(pop)

static_assert(sizeof(_KYFGLib_InitParameters) == 13);
static_assert(sizeof(_KY_DEVICE_INFO) == 286);
static_assert(offsetof(_KY_DEVICE_INFO, displayName) == 4);
static_assert(offsetof(_KY_DEVICE_INFO, notListed) == 276);
static_assert(offsetof(_KY_DEVICE_INFO, deviceFlags) == 277);
static_assert(sizeof(_camera_info) == 404);
static_assert(offsetof(_camera_info, vendorName) == 77);
static_assert(offsetof(_camera_info, modelName) == 207);
static_assert(offsetof(_camera_info, serialNumber) == 272);
static_assert(offsetof(_camera_info, userName) == 337);

// The zero-terminated text at a field of a record. The library fills these records, so a text
// without its terminator stops at the record's end instead of running past it.
template <class Record>
std::string recordText(const Record& record, const char* field) {
  const char* begin = reinterpret_cast<const char*>(&record);
  const size_t offset = static_cast<size_t>(field - begin);
  if (offset >= sizeof(Record)) return {};
  // Read through the whole record: a text may run on into the fields after its own.
  const char* text = begin + offset;
  const void* end = std::memchr(text, '\0', sizeof(Record) - offset);
  return std::string(text, end ? static_cast<const char*>(end) - text : sizeof(Record) - offset);
}

// Stream information commands and buffer queues the driver relies on.
constexpr int32_t kStreamInfoBufferSize = 7;
constexpr int32_t kStreamInfoAlignment = 13;
constexpr int32_t kBufferInfoData = 0;
constexpr int32_t kBufferInfoSize = 1;
constexpr int32_t kQueueInput = 0;
constexpr int32_t kQueueAll = 2;

// The entry points in table order: X(index, name, result, (arguments)).
#define VELK_GRABBER_ENTRY_POINTS(X)                                                               \
  X(0, KYFGLib_Initialize, _fgstatus, (_KYFGLib_InitParameters*))                                  \
  X(1, KY_DeviceScan, _fgstatus, (int32_t*))                                                       \
  X(2, KY_DeviceInfo, _fgstatus, (int32_t, _KY_DEVICE_INFO*))                                      \
  X(3, KYFG_Open, GrabberHandle, (int32_t))                                                        \
  X(4, KYFG_Close, _fgstatus, (GrabberHandle))                                                     \
  X(5, KYFG_SetGrabberValueEnum, _fgstatus, (GrabberHandle, const char*, int64_t))                 \
  X(6, KYFG_SetGrabberValueFloat, _fgstatus, (GrabberHandle, const char*, double))                 \
  X(7, KYFG_GetGrabberValueInt, int64_t, (GrabberHandle, const char*))                             \
  X(8, KYFG_SetGrabberValueInt, _fgstatus, (GrabberHandle, const char*, int64_t))                  \
  X(9, KYFG_UpdateCameraList, _fgstatus, (GrabberHandle, CameraHandle*, int32_t*))                 \
  X(10, KYFG_CameraOpen2, _fgstatus, (CameraHandle, const char*))                                  \
  X(11, KYFG_CameraClose, _fgstatus, (CameraHandle))                                               \
  X(12, KYFG_CameraInfo, _fgstatus, (CameraHandle, _camera_info*))                                 \
  X(13, KYFG_CameraStart, _fgstatus, (CameraHandle, StreamHandle, uint32_t))                       \
  X(14, KYFG_CameraStop, _fgstatus, (CameraHandle))                                                \
  X(15, KYFG_SetCameraValueEnum_ByValueName, _fgstatus, (CameraHandle, const char*, const char*))  \
  X(16, KYFG_SetCameraValueInt, _fgstatus, (CameraHandle, const char*, int64_t))                   \
  X(17, KYFG_SetCameraValueFloat, _fgstatus, (CameraHandle, const char*, double))                  \
  X(18, KYFG_SetCameraValueBool, _fgstatus, (CameraHandle, const char*, uint8_t))                  \
  X(19, KYFG_SetCameraValueEnum, _fgstatus, (CameraHandle, const char*, int64_t))                  \
  X(20, KYFG_SetCameraValueString, _fgstatus, (CameraHandle, const char*, const char*))            \
  X(21, KYFG_GetCameraValueStringCopy, _fgstatus, (CameraHandle, const char*, char*, uint32_t*))   \
  X(22, KYFG_GetCameraValueIntMaxMin, _fgstatus, (CameraHandle, const char*, int64_t*, int64_t*))  \
  X(23, KYFG_GetCameraValueFloatMaxMin, _fgstatus, (CameraHandle, const char*, double*, double*))  \
  X(24, KYFG_GetCameraValueInt, int64_t, (CameraHandle, const char*))                              \
  X(25, KYFG_GetCameraValueEnum, int64_t, (CameraHandle, const char*))                             \
  X(26, KYFG_GetCameraValueFloat, double, (CameraHandle, const char*))                             \
  X(27, KYFG_GetCameraValueBool, uint8_t, (CameraHandle, const char*))                             \
  X(28, KYFG_StreamCreate, _fgstatus, (CameraHandle, StreamHandle*, uint32_t))                     \
  X(29, KYFG_StreamCreateAndAlloc, _fgstatus, (CameraHandle, StreamHandle*, uint32_t, uint32_t))   \
  X(30, KYFG_StreamGetInfo, _fgstatus, (StreamHandle, int32_t, void*, uint64_t*, int32_t*))        \
  X(31, KYFG_StreamDelete, _fgstatus, (StreamHandle))                                              \
  X(32, KYFG_StreamBufferCallbackRegister, _fgstatus, (StreamHandle, StreamBufferCallback, void*)) \
  X(33, KYFG_StreamBufferCallbackUnregister, _fgstatus, (StreamHandle, StreamBufferCallback))      \
  X(34, KYFG_StreamGetPtr, void*, (StreamHandle, uint32_t))                                        \
  X(35, KYFG_BufferAnnounce, _fgstatus, (StreamHandle, void*, uint64_t, void*, BufferHandle*))     \
  X(36, KYFG_BufferGetInfo, _fgstatus, (BufferHandle, int32_t, void*, uint64_t*, int32_t*))        \
  X(37, KYFG_BufferToQueue, _fgstatus, (BufferHandle, int32_t))                                    \
  X(38, KYFG_BufferQueueAll, _fgstatus, (StreamHandle, int32_t, int32_t))

constexpr int kEntryPointCount = 39;

// Entry::KYFG_Open and so on: the position of each entry point in the table.
enum class Entry : int {
#define VELK_GRABBER_ENTRY_INDEX(index, name, result, arguments) name = index,
  VELK_GRABBER_ENTRY_POINTS(VELK_GRABBER_ENTRY_INDEX)
#undef VELK_GRABBER_ENTRY_INDEX
};

// EntryFunction<Entry::KYFG_Open> is the function type of that entry point.
template <Entry E>
struct EntryType;
#define VELK_GRABBER_ENTRY_TYPE(index, name, result, arguments) \
  template <>                                                   \
  struct EntryType<Entry::name> {                               \
    using type = result arguments;                              \
  };
VELK_GRABBER_ENTRY_POINTS(VELK_GRABBER_ENTRY_TYPE)
#undef VELK_GRABBER_ENTRY_TYPE
template <Entry E>
using EntryFunction = typename EntryType<E>::type;

}  // namespace velk::platform::grabber
