// The camera list, opening and closing, the acquisition stream and the frame grab, over the
// simulator's call log.
#include <opencv2/core.hpp>

#include "cxp_fixture.h"

namespace velk::test {
namespace {

// Drives the camera list, open, start, grab and stop functions on the simulator and checks their
// answers, printed text and library calls in exact order. SetUp initialises the grabber and clears
// the log; a test then loads the list, which supplies the camera handles, before it opens or
// starts a camera. Frames come from sim.emit, pass through the stream callback into a published
// buffer and are copied out by GrabCXPFrame. The functions share global state such as
// cameraSetting, CXP_Camera and the stream handle, so the tests check that state after failures as
// well as after success.
const std::string kNone = std::to_string(grabber::kNoHandle);

class StreamTest : public CxpTest {
 protected:
  void SetUp() override {
    CxpTest::SetUp();
    // Runs before the log is cleared, so the expected call lists start with the function under
    // test.
    quietly([] { InitFrameGrabber(); });
    sim.clear_log();
  }
  // Captures the output even when the caller doesn't want it, which keeps the test run's own
  // output readable.
  int32_t list(std::string* printed = nullptr) {
    int32_t result = 0;
    std::string out = quietly([&] { result = LoadListCXPCam(); });
    if (printed) *printed = out;
    return result;
  }
  // The list's closing of one grabber row before any update.
  static Calls closedRow(const std::vector<std::string>& handles) {
    // The row has a fixed length of kCameraHandlesPerGrabber: given handles fill it from the left
    // and the rest are closed with the no-handle value. closedRow({"16"}) is one close of 16
    // followed by closes of kNone.
    Calls c;
    for (int k = 0; k < kCameraHandlesPerGrabber; ++k)
      c.push_back("KYFG_CameraClose " +
                  (static_cast<size_t>(k) < handles.size() ? handles[k] : kNone));
    return c;
  }
  ReturnCode start(std::string* printed = nullptr, int32_t index = 0) {
    // Seeded with Error, so an Ok can come only from the call itself.
    ReturnCode r = ReturnCode::Error;
    std::string out = quietly([&] { r = StartCXPCamera(index); });
    if (printed) *printed = out;
    return r;
  }
  ReturnCode stop(std::string* printed = nullptr, int32_t index = 0) {
    ReturnCode r = ReturnCode::Error;
    std::string out = quietly([&] { r = StopCXPCamera(index); });
    if (printed) *printed = out;
    return r;
  }
};

// Takes the first list by value and appends to that copy, so the caller's list stays as it was and
// calls can be nested.
Calls plus(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(StreamTest, ListTranscript) {
  std::string printed;
  EXPECT_EQ(list(&printed), 1);
  EXPECT_EQ(printed, "Detected CXP systems:  1\n");
  // Old stream and handles are let go before the wait and the scan. On this first call there are
  // none yet, so the whole row shows kNone.
  EXPECT_EQ(calls(), plus(plus({"KYFG_StreamDelete " + kNone}, closedRow({})),
                          {"sleep 5000", "KYFG_UpdateCameraList 100 4", "KYFG_CameraInfo 16"}));
  ASSERT_EQ(CXP_Camera.size(), 1u);
  const CameraCXPInfo& c = CXP_Camera[0];
  EXPECT_EQ(c.grabberId, 0);
  EXPECT_EQ(c.cameraNumber, 0);
  EXPECT_EQ(c.name, "CXP Sim Camera");
  EXPECT_EQ(c.model, "SimCam 1280");
  EXPECT_EQ(c.serial, "SIM-0001");
  EXPECT_EQ(c.connectionConfig, 0x20048);
  EXPECT_EQ(camHandleArray[0][0], 16u);
  // A scan that found a camera clears the rescan mark, which is why the second list below does no
  // scan.
  EXPECT_FALSE(UpdateListCXPCam);

  // Not marked for a rescan: the handles are closed and the old count comes back at once.
  sim.clear_log();
  EXPECT_EQ(list(&printed), 1);
  EXPECT_EQ(printed, "Detected CXP systems:  1\n");
  // The handle found by the first scan is now the one closed, and no sleep, update or information
  // call follows.
  EXPECT_EQ(calls(), plus({"KYFG_StreamDelete " + kNone}, closedRow({"16"})));
}

TEST_F(StreamTest, EmptyScanIsRepeatedWithItsWait) {
  sim.clear_devices();
  sim.add_device("bare", 0);
  // The grabber was initialised in SetUp with the old devices, so it is taken down and initialised
  // again to see the new one, which has no cameras.
  quietly([] {
    DeInitFrameGrabber();
    InitFrameGrabber();
  });
  EXPECT_EQ(list(), 0);
  // An empty result leaves the mark set, so the next list scans again without being asked.
  EXPECT_TRUE(UpdateListCXPCam);
  sim.add_camera(0, 40, "late", "M", "V", "S");
  sim.clear_log();
  EXPECT_EQ(list(), 1);
  // One stream deletion and a full row of closes come first, which puts the wait at this index.
  EXPECT_EQ(calls()[1 + kCameraHandlesPerGrabber], "sleep 5000");
  EXPECT_EQ(CXP_Camera[0].name, "late");
}

TEST_F(StreamTest, CameraWithoutInformationIsLeftOut) {
  sim.add_camera(0, 17, "second", "M2", "V", "S2");
  // The first information call belongs to the first camera, so that is the one dropped.
  sim.fail("KYFG_CameraInfo", 1, kSimStatusFailure);
  EXPECT_EQ(list(), 1);
  ASSERT_EQ(CXP_Camera.size(), 1u);
  EXPECT_EQ(CXP_Camera[0].name, "second");
  // The number is the camera's place in the scan, not in the list: entry 0 carries number 1. Using
  // the list index to find its handle would reach the camera that was left out.
  EXPECT_EQ(CXP_Camera[0].cameraNumber, 1);
}

TEST_F(StreamTest, OpenAndClose) {
  ASSERT_EQ(list(), 1);
  sim.clear_log();
  EXPECT_EQ(OpenCXPCamera(0), 0);
  EXPECT_TRUE(cameraSetting.opened);
  // The pixel format and link configuration can be written only once the camera is open. The log
  // shows the configuration in decimal: 131144 is 0x20048, the value the list read from the
  // camera.
  EXPECT_EQ(calls(), (Calls{"KYFG_CameraOpen2 16 null",
                            "KYFG_SetCameraValueEnum_ByValueName 16 PixelFormat Mono8",
                            "KYFG_SetCameraValueEnum 16 DeviceConnectionConfig 131144"}));
  EXPECT_EQ(sim.camera_int(16, "DeviceConnectionConfig"), 0x20048);
  EXPECT_EQ(CloseCXPCamera(0), 0);
  EXPECT_FALSE(cameraSetting.opened);

  sim.fail("KYFG_CameraOpen2", 1, kSimStatusFailure);
  int32_t result = 0;
  EXPECT_EQ(quietly([&] { result = OpenCXPCamera(0); }), "Camera isn't connected\n");
  // A failed open has its own answer, -6, and leaves the record marked as closed.
  EXPECT_EQ(result, -6);
  EXPECT_FALSE(cameraSetting.opened);
  sim.fail("KYFG_CameraClose", 1, kSimStatusFailure);
  // Set by hand because the open above failed; without it the check after the close would pass
  // without proving anything.
  cameraSetting.opened = true;
  EXPECT_EQ(CloseCXPCamera(0), -1);
  // The mark is cleared even when the library refuses the close, so the record doesn't claim an
  // open camera.
  EXPECT_FALSE(cameraSetting.opened);
}

TEST_F(StreamTest, StartAndStopTranscripts) {
  ASSERT_EQ(list(), 1);
  sim.clear_log();
  std::string printed;
  EXPECT_EQ(start(&printed), ReturnCode::Ok);
  EXPECT_EQ(printed,
            "\nStart stream;\nOpen Camera  Ok\nCreate stream Ok\nRegister callback func Ok"
            "\nGet stream info Ok Ok\nAllocate memory Ok\nPut buffer to input queue Ok"
            "\nStart acquisition Ok");
  // One Mono8 frame takes a byte per pixel: 1280 x 1024 = 1310720. The announcement appears four
  // times below, once per stream buffer.
  const std::string announce = "KYFG_BufferAnnounce 500 1310720 null";
  // The callback is registered and the buffers are queued before acquisition starts, so the first
  // frame finds both a free buffer and a receiver.
  EXPECT_EQ(
      calls(),
      (Calls{"KYFG_CameraOpen2 16 null", "KYFG_SetCameraValueEnum_ByValueName 16 PixelFormat Mono8",
             "KYFG_SetCameraValueEnum 16 DeviceConnectionConfig 131144", "KYFG_StreamCreate 16 0",
             "KYFG_StreamBufferCallbackRegister 500 null", "KYFG_StreamGetInfo 500 7",
             "KYFG_StreamGetInfo 500 13", announce, announce, announce, announce,
             "KYFG_BufferQueueAll 500 2 0", "KYFG_CameraStart 16 500 0"}));
  EXPECT_TRUE(cameraSetting.streaming);
  EXPECT_EQ(cameraStreamHandle, 500u);
  EXPECT_EQ(frameDataSize, 1310720u);
  EXPECT_EQ(frameDataAligment, 4096u);
  for (uint64_t b : streamBufferHandle) EXPECT_NE(b, 0u);
  // With no frame emitted yet, all four buffers still wait in the queue.
  EXPECT_EQ(sim.queued_buffers(), 4);

  // A second start leaves the running stream alone.
  sim.clear_log();
  EXPECT_EQ(start(&printed), ReturnCode::CameraAlreadyStarted);
  EXPECT_EQ(printed, "");
  // The running stream is detected before the camera is opened again, so neither text nor library
  // calls appear.
  EXPECT_TRUE(calls().empty());

  EXPECT_EQ(stop(&printed), ReturnCode::Ok);
  EXPECT_EQ(printed,
            "\nStop Stream\nCamera Stop Ok\nBuffer to input Queue Stop Ok\nUnrigister func Ok"
            "\nStream delete - Ok\nCamera close - Ok");
  // Acquisition stops first and the camera closes last. The callback is unregistered before the
  // stream it belongs to is deleted.
  EXPECT_EQ(calls(), (Calls{"KYFG_CameraStop 16", "KYFG_BufferQueueAll 500 2 0",
                            "KYFG_StreamBufferCallbackUnregister 500", "KYFG_StreamDelete 500",
                            "KYFG_CameraClose 16"}));
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_FALSE(cameraSetting.opened);
  EXPECT_EQ(sim.streams(), 0);
  // Exit after a completed stop finds nothing left to end and still answers Ok.
  EXPECT_EQ(ExitCXPCamera(0), ReturnCode::Ok);
}

TEST_F(StreamTest, FramesReachTheGrabAsBgr) {
  ASSERT_EQ(list(), 1);
  // A small image of 77s makes it visible if a failed grab resizes or overwrites the caller's
  // image.
  cv::Mat out(2, 2, CV_8UC1, cv::Scalar(77));
  EXPECT_EQ(GrabCXPFrame(out), -1);  // no stream
  ASSERT_EQ(start(), ReturnCode::Ok);
  EXPECT_EQ(GrabCXPFrame(out), -1);  // nothing filled yet
  EXPECT_EQ(out.rows, 2);
  EXPECT_EQ(out.at<uint8_t>(0, 0), 77);

  ASSERT_EQ(sim.emit(1, 2000), 1);
  ASSERT_EQ(GrabCXPFrame(out), 0);
  ASSERT_EQ(out.type(), CV_8UC3);
  EXPECT_EQ(out.cols, 1280);
  EXPECT_EQ(out.rows, 1024);
  // The first emitted frame holds 1 in every pixel, and the grey value is repeated in the three
  // colour channels.
  cv::Mat expected(1024, 1280, CV_8UC3, cv::Scalar(1, 1, 1));
  EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0);
  // The published buffer stays out of the queue until a newer one replaces it.
  EXPECT_EQ(sim.queued_buffers(), 3);
  ASSERT_EQ(sim.emit(1, 2000), 1);
  // The second frame takes a buffer from the queue and the one published before goes back: 3 - 1 +
  // 1 = 3.
  EXPECT_EQ(sim.queued_buffers(), 3);
  ASSERT_EQ(GrabCXPFrame(out), 0);
  // The very last pixel is read, so a copy that ended early would show the old value 1.
  EXPECT_EQ(out.at<cv::Vec3b>(1023, 1279), cv::Vec3b(2, 2, 2));

  ASSERT_EQ(stop(), ReturnCode::Ok);
  cv::Mat after(3, 3, CV_8UC1, cv::Scalar(5));
  EXPECT_EQ(GrabCXPFrame(after), -1);
  EXPECT_EQ(after.at<uint8_t>(2, 2), 5);
}

TEST_F(StreamTest, GrabRefusesFramesOfAnotherSize) {
  // The size is changed before the start, so the stream's frames are 256 x 256 = 65536 bytes.
  sim.set_camera_int(16, "Width", 256);
  sim.set_camera_int(16, "Height", 256);
  ASSERT_EQ(list(), 1);
  ASSERT_EQ(start(), ReturnCode::Ok);
  ASSERT_EQ(sim.emit(1, 2000), 1);
  // The grab takes its size from the record and must match it against the filled bytes. Two
  // negative sides are the subtle case: -256 x -256 gives 65536, the right byte count, so
  // comparing the product alone would accept it.
  struct {
    int32_t width, height;
  } refused[] = {{1280, 1024},
                 {0, 256},
                 {256, 0},
                 {-256, -256},
                 // 65536 x 65537 wraps to 65536 in 32 bits: the buffer's size.
                 {65536, 65537}};
  for (const auto& r : refused) {
    cameraSetting.WidthFrame = r.width;
    cameraSetting.HeightFrame = r.height;
    cv::Mat out;
    EXPECT_EQ(GrabCXPFrame(out), -1) << r.width << " x " << r.height;
    EXPECT_TRUE(out.empty());
  }
  cameraSetting.WidthFrame = 256;
  cameraSetting.HeightFrame = 256;
  cv::Mat out;
  // No new frame was emitted, so this also shows that the refusals did not use up the published
  // one.
  EXPECT_EQ(GrabCXPFrame(out), 0);
  EXPECT_EQ(out.size(), cv::Size(256, 256));
}

TEST_F(StreamTest, FramesFollowTheCameraSizeWhileStreaming) {
  ASSERT_EQ(list(), 1);
  ASSERT_EQ(start(), ReturnCode::Ok);
  ASSERT_EQ(sim.emit(1, 2000), 1);
  cv::Mat out;
  ASSERT_EQ(GrabCXPFrame(out), 0);
  // A smaller width while the stream runs: the next frames fill 1000 x 1024 bytes, which the
  // record's 1280 x 1024 refuses until it follows.
  ASSERT_EQ(quietly([] { SetCXPCameraSettingDouble(0, CameraProperty::Width, 1000); }), "");
  ASSERT_EQ(sim.emit(1, 2000), 1);
  out.release();
  // The filled size counts, not the buffer's capacity: the frame has 1000 x 1024 = 1024000 bytes,
  // while the record still asks for 1310720.
  EXPECT_EQ(GrabCXPFrame(out), -1);
  EXPECT_TRUE(out.empty());
  cameraSetting.WidthFrame = 1000;
  // The same frame is accepted once the record agrees, without another emit.
  ASSERT_EQ(GrabCXPFrame(out), 0);
  EXPECT_EQ(out.size(), cv::Size(1000, 1024));
  EXPECT_EQ(out.at<cv::Vec3b>(1023, 999), cv::Vec3b(2, 2, 2));
}

// One step of the start that fails, chosen by library function and by which of its calls is hit.
// Only the end of the text is compared, so the steps before it need no repeating.
struct StartFailure {
  const char* name;
  const char* entry;
  // Needed where a start calls the same function repeatedly: 2 lets the size query pass and fails
  // the alignment query, and 3 fails the third of four buffers, when two already have to be given
  // back.
  int32_t nth;
  const char* printed;  // what the start printed last
};
void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class FailedStart : public StreamTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(FailedStart, IsUndoneAndReported) {
  const StartFailure& c = GetParam();
  ASSERT_EQ(list(), 1);
  sim.fail(c.entry, c.nth, kSimStatusFailure);
  std::string printed;
  EXPECT_EQ(start(&printed), ReturnCode::Error);
  // The length is checked first because the subtraction is unsigned; a shorter text would wrap to
  // a huge position and make compare throw.
  EXPECT_TRUE(printed.size() >= strlen(c.printed) &&
              printed.compare(printed.size() - strlen(c.printed), std::string::npos, c.printed) ==
                  0)
      << printed;
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_FALSE(cameraSetting.opened);
  // The record's marks, the stream's own state and the simulator's counts are checked separately,
  // since undoing one does not prove the others were undone.
  EXPECT_FALSE(coaxpress::streamRunning());
  EXPECT_EQ(sim.streams(), 0);
  EXPECT_EQ(sim.camera_open(16), 0);
  cv::Mat out;
  EXPECT_EQ(GrabCXPFrame(out), -1);
  // Nothing is left behind: the next start works.
  EXPECT_EQ(start(), ReturnCode::Ok);
  ASSERT_EQ(sim.emit(1, 2000), 1);
  EXPECT_EQ(GrabCXPFrame(out), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedStart,
    ::testing::Values(
        StartFailure{"Open", "KYFG_CameraOpen2", 1, "\nOpen Camera Camera isn't connected\n Error"},
        StartFailure{"Stream", "KYFG_StreamCreate", 1, "\nCreate stream Error"},
        StartFailure{"Size", "KYFG_StreamGetInfo", 1, "\nGet stream info Error"},
        StartFailure{"Alignment", "KYFG_StreamGetInfo", 2, "\nGet stream info Ok Error"},
        StartFailure{"Buffer", "KYFG_BufferAnnounce", 3, "\nAllocate memory Error"},
        StartFailure{"Acquisition", "KYFG_CameraStart", 1, "\nStart acquisition Error 12289"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamTest, StopOfCameraThatFailedToOpenRunsEveryStep) {
  ASSERT_EQ(list(), 1);
  sim.fail("KYFG_CameraOpen2", 1, kSimStatusFailure);
  ASSERT_EQ(start(), ReturnCode::Error);
  sim.clear_log();
  std::string printed;
  // The answer stays Ok although four steps report an error. A failed step does not end the stop,
  // so the camera is still closed at the end.
  EXPECT_EQ(stop(&printed), ReturnCode::Ok);
  EXPECT_EQ(printed,
            "\nStop Stream\nCamera Stop Error\nBuffer to input Queue Stop Error"
            "\nUnrigister func Error\nStream delete - Error\nCamera close - Ok");
  // The failed start left no stream handle, so the stream steps carry the no-handle value.
  EXPECT_EQ(calls(), (Calls{"KYFG_CameraStop 16", "KYFG_BufferQueueAll " + kNone + " 2 0",
                            "KYFG_StreamBufferCallbackUnregister " + kNone,
                            "KYFG_StreamDelete " + kNone, "KYFG_CameraClose 16"}));
}

TEST_F(StreamTest, IndexOutsideTheListNeverReachesTheLibrary) {
  ASSERT_EQ(list(), 1);
  sim.clear_log();
  // With one camera listed, index 0 alone is valid: -1 lies below it, 1 just past the end and 99
  // far beyond.
  for (int32_t index : {-1, 1, 99}) {
    // Set so the check at the end of the loop shows that a call with a bad index leaves the record
    // of the real camera alone.
    cameraSetting.opened = true;
    EXPECT_EQ(GetCXPCameraSettingString(index, CameraProperty::DeviceUserID), "");
    EXPECT_EQ(GetCXPCameraSettingString(index, CameraProperty::ModelName), "");
    int32_t opened = 0;
    quietly([&] { opened = OpenCXPCamera(index); });
    EXPECT_EQ(opened, -6);
    EXPECT_EQ(CloseCXPCamera(index), -1);
    EXPECT_EQ(start(nullptr, index), ReturnCode::CameraNotConnected);
    EXPECT_TRUE(cameraSetting.opened);
  }
  EXPECT_TRUE(calls().empty());

  // The stop skips the camera's own steps but still ends our stream.
  ASSERT_EQ(start(), ReturnCode::Ok);
  sim.clear_log();
  std::string printed;
  EXPECT_EQ(stop(&printed, 7), ReturnCode::Ok);
  EXPECT_EQ(printed,
            "\nStop Stream\nBuffer to input Queue Stop Ok\nUnrigister func Ok"
            "\nStream delete - Ok");
  // No CameraStop or CameraClose appears, because index 7 has no camera handle to use. The stream
  // has its own handle and is ended without one.
  EXPECT_EQ(calls(), (Calls{"KYFG_BufferQueueAll 500 2 0",
                            "KYFG_StreamBufferCallbackUnregister 500", "KYFG_StreamDelete 500"}));
  EXPECT_FALSE(coaxpress::streamRunning());
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_EQ(sim.streams(), 0);
  // The camera was neither stopped nor closed by the call above, yet a new start has to succeed.
  EXPECT_EQ(start(), ReturnCode::Ok);
}

TEST_F(StreamTest, ListWhileStreamingStopsTheStreamFirst) {
  ASSERT_EQ(list(), 1);
  ASSERT_EQ(start(), ReturnCode::Ok);
  ASSERT_EQ(sim.emit(1, 2000), 1);
  sim.clear_log();
  EXPECT_EQ(list(), 1);
  const Calls log = calls();
  // Guards the slice below, which would run past the end of a shorter log.
  ASSERT_GE(log.size(), 6u);
  // The first five calls are the complete stop. The sixth is the list's own stream deletion, which
  // finds the handle already reset and so passes kNone.
  EXPECT_EQ(Calls(log.begin(), log.begin() + 6),
            (Calls{"KYFG_CameraStop 16", "KYFG_BufferQueueAll 500 2 0",
                   "KYFG_StreamBufferCallbackUnregister 500", "KYFG_StreamDelete 500",
                   "KYFG_CameraClose 16", "KYFG_StreamDelete " + kNone}));
  EXPECT_FALSE(coaxpress::streamRunning());
  EXPECT_FALSE(cameraSetting.streaming);
  cv::Mat out;
  // The frame emitted before the list must not be handed out after its stream is gone.
  EXPECT_EQ(GrabCXPFrame(out), -1);
}

// A plain function because the hook takes a function pointer with a void pointer; the pointer
// passed must be the simulator itself.
void emitOneFrame(void* simulator) { static_cast<CxpSimulator*>(simulator)->emit(1, 2000); }

TEST_F(StreamTest, LateCallbackPublishesNothing) {
  ASSERT_EQ(list(), 1);
  ASSERT_EQ(start(), ReturnCode::Ok);
  // Acquisition and callback outlive their stop steps; a frame arrives just before the stream
  // is deleted, after the hand-over closed.
  sim.fail("KYFG_CameraStop", 1, kSimStatusFailure);
  sim.fail("KYFG_StreamBufferCallbackUnregister", 1, kSimStatusFailure);
  // The hook runs inside the deletion call, which puts the frame in the narrow gap between closing
  // the hand-over and losing the stream.
  sim.set_call_hook("KYFG_StreamDelete", emitOneFrame, &sim);
  sim.log_buffer_calls(1);
  ASSERT_EQ(stop(), ReturnCode::Ok);
  // Removed so that later stream deletions, such as those of teardown, don't emit frames.
  sim.set_call_hook("KYFG_StreamDelete", nullptr, nullptr);
  // The callback ran (it asked for the buffer) but nothing was published.
  int infoCalls = 0;
  // rfind with position 0 matches only at the start of the string, so this counts the entries that
  // begin with the function's name.
  for (const std::string& call : calls()) infoCalls += call.rfind("KYFG_BufferGetInfo", 0) == 0;
  // One delivered frame makes the callback ask twice about its buffer, so 2 means it ran exactly
  // once.
  EXPECT_EQ(infoCalls, 2);
  cv::Mat out;
  EXPECT_EQ(GrabCXPFrame(out), -1);
  // Pointer and size are checked besides the grab, because the grab could also refuse for another
  // reason.
  EXPECT_EQ(pCXPFrameTemp, nullptr);
  EXPECT_EQ(CXPbufferSize, 0u);
}

}  // namespace
}  // namespace velk::test
