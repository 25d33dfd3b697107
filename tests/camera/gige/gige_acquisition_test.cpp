// Open, start, stream, stop, grab and trigger of GigE cameras against the in-memory set.
#include <opencv2/imgproc.hpp>

#include "camera/gige/gige_fixture.h"

namespace velk::test {
namespace {

using genicam::AccessPermission;

// Exercises opening, streaming, grabbing and software triggers of GigE cameras against an
// in-memory layer that logs calls, counts live objects and injects faults. A test adds devices and
// loads the list before it addresses a camera by index. Start combines the open, which connects
// and subscribes to link events, with a stream that grabs; stop undoes both. Alongside the
// answers, the tests check the shared cameraSetting record and the object counts, so a step that
// succeeds but leaks an object still fails.
TEST_F(GigETest, StartAnswersAgainstTheStateTable) {
  set.add("held").heldBy = AccessPermission::Exclusive;
  set.add("free");
  ASSERT_EQ(quietList(), 2);

  for (int32_t bad : {-1, 2, 19, 20}) EXPECT_EQ(StartGigECamera(bad), ReturnCode::Error) << bad;

  set.clearCalls();
  EXPECT_EQ(StartGigECamera(0), ReturnCode::CameraAccessDenied);
  EXPECT_EQ(set.callCount("connect:mem-1"), 0u);
  EXPECT_EQ(set.callCount("createStreamSource:mem-1"), 0u);
  EXPECT_FALSE(cameraSetting.opened);

  EXPECT_EQ(StartGigECamera(1), ReturnCode::Ok);
  EXPECT_TRUE(cameraSetting.opened);
  EXPECT_TRUE(cameraSetting.streaming);
  EXPECT_TRUE(set.connected("mem-2"));
  EXPECT_EQ(set.callCount("setBufferCount:mem-2:4"), 1u);
  EXPECT_EQ(set.live(Live::Subscription), 1);
  EXPECT_EQ(set.live(Live::Stream), 1);

  set.clearCalls();
  EXPECT_EQ(StartGigECamera(1), ReturnCode::CameraAlreadyStarted);
  EXPECT_EQ(set.callCount("connect:mem-2"), 0u);

  EXPECT_EQ(StopGigECamera(1), ReturnCode::Ok);
  EXPECT_FALSE(cameraSetting.opened);
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_FALSE(set.connected("mem-2"));
  EXPECT_EQ(set.live(Live::Subscription), 0);
  EXPECT_FALSE(pStreamSource->isGrabbing());  // the stream object stays for the next open
  EXPECT_EQ(set.live(Live::View), 0);

  // Exit behaves as stop; a failed disconnect is an error.
  ASSERT_EQ(StartGigECamera(1), ReturnCode::Ok);
  EXPECT_EQ(set.live(Live::Stream), 1);  // the replaced stream went back
  set.inject("disconnect", Fault::Fail);
  EXPECT_EQ(ExitGigECamera(1), ReturnCode::Error);
  EXPECT_FALSE(cameraSetting.streaming);
}

// Runs one camera through a fault at each step of the start, both as an error answer and as an
// exception.
TEST_F(GigETest, StartFailsAtEachStepWithoutStreaming) {
  set.add();
  ASSERT_EQ(quietList(), 1);
  struct Case {
    const char* step;
    Fault fault;
  } cases[] = {{"createGigECamera", Fault::Fail},   {"connect", Fault::Fail},
               {"createStreamSource", Fault::Fail}, {"setBufferCount", Fault::Fail},
               {"startGrabbing", Fault::Fail},      {"connect", Fault::ThrowStd},
               {"startGrabbing", Fault::ThrowOther}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Faults go first, so that the stop, which cleans up after the previous case, isn't hit by
    // them. The new fault is injected after the stop for the same reason.
    set.clearFaults();
    StopGigECamera(0);
    set.inject(c.step, c.fault);
    testing::internal::CaptureStdout();
    EXPECT_EQ(StartGigECamera(0), ReturnCode::Error);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(cameraSetting.streaming);
    // Buffer views are counted after a failure too, because a start that ends halfway could keep
    // one.
    EXPECT_EQ(set.live(Live::View), 0);
  }
}

TEST_F(GigETest, OpenKeepsOneSubscriptionAndReportsSubscriptionFailures) {
  set.add();
  ASSERT_EQ(quietList(), 1);
  EXPECT_EQ(OpenGigECamera(0), 0);
  EXPECT_EQ(OpenGigECamera(0), 0);  // connected already: disconnected and connected again
  EXPECT_EQ(set.live(Live::Subscription), 1);
  // The second open dropped the first subscription before making its own; otherwise one event
  // would be reported twice.
  EXPECT_EQ(set.callCount("unsubscribe:mem-1"), 1u);

  set.inject("createEventSubscribe", Fault::Fail);
  testing::internal::CaptureStdout();
  // A missing event subscription is printed but doesn't fail the open, since the camera itself is
  // connected.
  EXPECT_EQ(OpenGigECamera(0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "create event obj  fail.\n");
  EXPECT_EQ(g_pEventSubscribe, nullptr);
  EXPECT_EQ(set.live(Live::Subscription), 0);

  set.clearFaults();
  // The layer's own error code, -7, has to turn up in the printed text.
  set.inject("subscribe", Fault::Fail, -7);
  testing::internal::CaptureStdout();
  EXPECT_EQ(OpenGigECamera(0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "subscribe connect event fail (-7).\n");
  // An object was created this time, so it must be released after the failed subscription and not
  // kept as a useless pointer.
  EXPECT_EQ(g_pEventSubscribe, nullptr);
  EXPECT_EQ(set.live(Live::Subscription), 0);

  set.clearFaults();
  set.inject("disconnect", Fault::Fail, -9);
  // An open on a connected camera disconnects first, and that step's error code is passed on
  // unchanged.
  EXPECT_EQ(OpenGigECamera(0), -9);  // still connected from before
  EXPECT_FALSE(cameraSetting.opened);
  EXPECT_EQ(CloseGigECamera(0), -9);
  set.clearFaults();
  EXPECT_EQ(CloseGigECamera(0), 0);
  EXPECT_EQ(CloseGigECamera(0), 0);  // not connected: nothing to do
  EXPECT_EQ(CloseGigECamera(5), -1);
  EXPECT_EQ(OpenGigECamera(-1), -1);
  set.inject("connect", Fault::ThrowOther);
  testing::internal::CaptureStdout();
  // An exception not derived from std::exception is caught as well and becomes -1, so it doesn't
  // reach the caller.
  EXPECT_EQ(OpenGigECamera(0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown exception\n");
}

TEST_F(GigETest, OneLinkLossReachesTheDriverOnce) {
  set.add();
  ASSERT_EQ(quietList(), 1);
  cameraSetting.cameraType = CameraType::GigE;
  cameraSetting.cameraIndex = 0;
  cameraSetting.camerasGigE = 1;
  // Replaces the sleep with nothing, so the waits of the reconnection take no real time. The hook
  // is removed at the end of the test.
  velk::platform::setSleepHook([](int) {});
  ASSERT_EQ(OpenGigECamera(0), 0);
  // Opened twice on purpose: a subscription left over from the first open would make the loss
  // arrive twice.
  ASSERT_EQ(OpenGigECamera(0), 0);
  testing::internal::CaptureStdout();
  set.emitLink("mem-1", genicam::kLinkOffline);
  // The event is handled on a worker thread, so the captured text is complete only when the
  // workers are idle.
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(5)));
  const std::string out = testing::internal::GetCapturedStdout();
  // The loss reconnects the camera once (its own tests follow the attempts).
  EXPECT_EQ(out.rfind("*******  camera is offline  *******\nTry to reconnect\n", 0), 0u) << out;
  // The first match after position 1 is also the last one, which means the text occurs exactly
  // once.
  EXPECT_EQ(out.find("Try to reconnect", 1), out.rfind("Try to reconnect")) << out;
  EXPECT_TRUE(out.ends_with("Camera setting - ok. \n")) << out;
  // The test opened the camera without starting a stream, so it is the reconnection that set this.
  EXPECT_TRUE(cameraSetting.streaming);
  // The reopened camera hears its events; the others only print or do nothing.
  testing::internal::CaptureStdout();
  set.emitLink("mem-1", genicam::kLinkOnline);
  set.emitLink("mem-1", 7);
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(5)));
  // Event 7 is neither of the two known link states and leaves no text.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*******  camera is online  *******\n");
  ASSERT_EQ(CloseGigECamera(0), 0);
  testing::internal::CaptureStdout();
  set.emitLink("mem-1", genicam::kLinkOffline);
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(5)));
  // After the close even a loss is silent, so a camera closed on purpose isn't reconnected.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  velk::platform::setSleepHook({});
}

TEST_F(GigETest, OpenStreamReplacesTheStreamAndCloseStreamStopsIt) {
  set.add();
  ASSERT_EQ(quietList(), 1);
  EXPECT_EQ(OpenStream(20), -1);
  EXPECT_EQ(OpenStream(0), 0);
  EXPECT_TRUE(cameraSetting.streaming);
  EXPECT_EQ(OpenStream(0), 0);
  // The old stream is stopped and released when the new one replaces it, so the count stays at 1.
  EXPECT_EQ(set.live(Live::Stream), 1);
  EXPECT_EQ(set.callCount("stopGrabbing:mem-1"), 1u);
  EXPECT_EQ(CloseStream(0), 0);
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_EQ(CloseStream(0), 0);  // not grabbing: no second stop
  // Two stops in total: one when the stream was replaced and one from the first CloseStream.
  EXPECT_EQ(set.callCount("stopGrabbing:mem-1"), 2u);
  set.inject("startGrabbing", Fault::Fail, -4);
  EXPECT_EQ(OpenStream(0), -4);
  EXPECT_FALSE(cameraSetting.streaming);
}

// Gives the grab tests one listed camera. The stream isn't opened here, because the answer without
// a stream is tested too.
class GrabTest : public GigETest {
 protected:
  void SetUp() override {
    GigETest::SetUp();
    set.add();
    ASSERT_EQ(quietList(), 1);
  }
  MemoryDevice& cam() { return set.device(0); }
  void stream() { ASSERT_EQ(OpenStream(0), 0); }
};

TEST_F(GrabTest, WithoutStreamAnswersMinusTwelve) {
  cameraSetting.missedFrames = 3;
  cv::Mat image;
  EXPECT_EQ(GrabGigEFrame(image), -12);
  // Without a stream no frame was expected, so the counter of missed frames stays as it was.
  EXPECT_EQ(cameraSetting.missedFrames, 3);
}

TEST_F(GrabTest, TimeoutsCountAndPrintOnlyWithoutTrigger) {
  stream();
  cv::Mat image;
  testing::internal::CaptureStdout();
  EXPECT_EQ(GrabGigEFrame(image), -1);
  EXPECT_EQ(GrabGigEFrame(image), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "miss frame 1\nmiss frame 2\n");
  cameraSetting.TriggerMode = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(GrabGigEFrame(image), -1);
  // In trigger mode a timeout just means that no trigger came, so it prints nothing; the counter
  // still rises to 3.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cameraSetting.missedFrames, 3);

  cam().frames.push_back({grey(8, 6)});
  EXPECT_EQ(GrabGigEFrame(image), 0);
  // One good frame sets the counter back to 0, so it counts misses in a row.
  EXPECT_EQ(cameraSetting.missedFrames, 0);
  EXPECT_TRUE(cameraSetting.opened);
  EXPECT_EQ(image.size(), cv::Size(8, 6));
  EXPECT_EQ(image.type(), CV_8UC3);
  // The pixels were copied into the caller's image, so the layer's frame can be given back within
  // the same call.
  EXPECT_EQ(set.live(Live::Frame), 0);
  EXPECT_EQ(pFrame, nullptr);
}

TEST_F(GrabTest, InvalidAndShortFramesAnswerMinusTwoAndGoBack) {
  stream();
  MemoryFrame invalid{grey(8, 8)};
  invalid.valid = false;
  MemoryFrame shortFrame{grey(8, 8)};
  // 8 x 8 grey pixels need 64 bytes; 63 is one short, so reading the full image would go past the
  // data.
  shortFrame.dataSize = 63;
  MemoryFrame empty{cv::Mat()};
  cam().frames = {invalid, shortFrame, empty};
  cv::Mat image(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
  const uchar* before = image.data;
  for (int i = 0; i < 3; ++i) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(GrabGigEFrame(image), -2) << i;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "invalid frame\n");
  }
  EXPECT_EQ(image.data, before);  // the caller's image untouched
  // Rejected frames must go back as well, or the stream would run out of buffers.
  EXPECT_EQ(set.callCount("frameRelease:mem-1"), 3u);
  EXPECT_EQ(set.live(Live::Frame), 0);
}

// Three distinct grey values show the order: a grab that took the newest frame would return 30
// first.
TEST_F(GrabTest, FramesComeOldestFirst) {
  stream();
  for (int v : {10, 20, 30}) cam().frames.push_back({grey(4, 4, v)});
  cv::Mat image;
  for (int v : {10, 20, 30}) {
    ASSERT_EQ(GrabGigEFrame(image), 0);
    EXPECT_EQ(image.at<cv::Vec3b>(1, 1)[0], v);
  }
}

// A colour image of four flat blocks, and its Bayer mosaic with red at (0,0) (RG) or blue at
// (0,0) (BG).
cv::Mat colourBlocks() {
  cv::Mat image(64, 64, CV_8UC3);
  // Colours are given as blue, green, red, so this block is mostly blue, the next mostly green and
  // the third mostly red.
  image(cv::Rect(0, 0, 32, 32)).setTo(cv::Scalar(200, 40, 10));
  image(cv::Rect(32, 0, 32, 32)).setTo(cv::Scalar(20, 180, 60));
  image(cv::Rect(0, 32, 32, 32)).setTo(cv::Scalar(30, 60, 220));
  image(cv::Rect(32, 32, 32, 32)).setTo(cv::Scalar(128, 128, 128));
  return image;
}

// Keeps one colour channel per pixel, the way a sensor with a colour filter sees the image. A
// wrong conversion order then swaps red and blue, which the flat blocks make visible.
cv::Mat mosaic(const cv::Mat& bgr, bool redFirst) {
  cv::Mat out(bgr.size(), CV_8UC1);
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
      int channel;  // 0 blue, 1 green, 2 red
      // Green sits where x + y is odd. With redFirst, (0,0) gives red, (1,0) and (0,1) give green
      // and (1,1) gives blue; without it red and blue change places.
      if ((x + y) % 2 == 1)
        channel = 1;
      else if (y % 2 == 0)
        channel = redFirst ? 2 : 0;
      else
        channel = redFirst ? 0 : 2;
      out.at<uchar>(y, x) = p[channel];
    }
  return out;
}

TEST_F(GrabTest, ConversionRowsRestoreTheColourImage) {
  const cv::Mat colour = colourBlocks();
  cv::Mat greyImage;
  cv::cvtColor(colour, greyImage, cv::COLOR_BGR2GRAY);
  // Pairs the wanted output format with the frame's own pixel format. colourOut tells whether the
  // result is compared with the colour image or with its grey version.
  struct Row {
    const char* format;
    uint32_t pixelFormat;
    cv::Mat raw;
    bool colourOut;
  } rows[] = {
      {"BGR8", genicam::kPixelBayerRG8, mosaic(colour, true), true},
      {"BGR8", genicam::kPixelBayerBG8, mosaic(colour, false), true},
      {"Mono8", genicam::kPixelMono8, greyImage, false},
      {"Mono8", genicam::kPixelBayerRG8, mosaic(colour, true), false},
      {"Mono8", genicam::kPixelBayerBG8, mosaic(colour, false), false},
  };
  stream();
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.format) + " " + std::to_string(r.pixelFormat));
    // The global format picks the conversion for the next grab, while the frame's pixel format
    // tells how its bytes are laid out.
    PixelFormatCam = r.format;
    cam().frames.push_back({r.raw.clone(), r.pixelFormat});
    cv::Mat image;
    ASSERT_EQ(GrabGigEFrame(image), 0);
    // Three channels come out even for Mono8, so callers can rely on one image type.
    ASSERT_EQ(image.type(), CV_8UC3);
    // The centres lie 16 pixels from the nearest block edge, so interpolation from neighbouring
    // pixels can't mix two colours. The grey block is left out.
    for (cv::Point centre : {cv::Point(16, 16), cv::Point(48, 16), cv::Point(16, 48)}) {
      const cv::Vec3b got = image.at<cv::Vec3b>(centre);
      const cv::Vec3b want = colour.at<cv::Vec3b>(centre);
      // In grey output the three channels hold this one value. The tolerance of 2 allows for
      // rounding in the conversions.
      const int g = greyImage.at<uchar>(centre);
      for (int c = 0; c < 3; ++c) {
        if (r.colourOut)
          EXPECT_NEAR(got[c], want[c], 2) << centre << " channel " << c;
        else
          EXPECT_NEAR(got[c], g, 2) << centre << " channel " << c;
      }
    }
  }
}

TEST_F(GrabTest, MonoFrameWhileColourGoesThroughBayerRG) {
  stream();
  PixelFormatCam = "BGR8";
  cv::Mat raw(16, 16, CV_8UC1);
  // Random pixels make the conversions differ nearly everywhere, so the exact comparison below
  // would expose another Bayer order or a plain copy of the grey value.
  cv::randu(raw, 0, 255);
  cam().frames.push_back({raw.clone(), genicam::kPixelMono8});
  cv::Mat image, expected;
  ASSERT_EQ(GrabGigEFrame(image), 0);
  cv::cvtColor(raw, expected, cv::COLOR_BayerRG2BGR);
  EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0);
}

TEST_F(GigETest, SoftwareTriggerAnswers) {
  set.add();
  // The second camera has no features, so its trigger fails without an injected fault.
  set.add().features.clear();  // no trigger command
  ASSERT_EQ(quietList(), 2);
  set.clearCalls();
  EXPECT_EQ(Software_trigger_execute(-1), -1);
  EXPECT_EQ(Software_trigger_execute(5), -1);
  // Bad indexes are turned away before the layer is called.
  EXPECT_TRUE(set.calls().empty());

  testing::internal::CaptureStdout();
  EXPECT_EQ(Software_trigger_execute(0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Execute triggerSoftware ok.\n");
  EXPECT_EQ(set.device(0).features["TriggerSoftware"].executed, 1);

  // An empty step means that no fault is injected; index 1 fails by itself.
  struct Case {
    int32_t index;
    const char* step;
  } cases[] = {
      {1, nullptr}, {0, "execute"}, {0, "createAcquisitionControl"}, {0, "triggerSoftware"}};
  for (const Case& c : cases) {
    set.clearFaults();
    if (c.step) set.inject(c.step, Fault::Fail);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Software_trigger_execute(c.index), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Execute triggerSoftware fail.\n");
  }
  set.clearFaults();
  set.inject("execute", Fault::ThrowStd);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Software_trigger_execute(0), -1);
  testing::internal::GetCapturedStdout();
  // The exception left the call halfway, and the control and node objects still have to be
  // released.
  EXPECT_EQ(set.live(Live::Control), 0);
  EXPECT_EQ(set.live(Live::Node), 0);
}

TEST_F(GigETest, ObjectsGoBackAfterEveryCall) {
  set.add();
  ASSERT_EQ(quietList(), 1);
  // Taken after the list is loaded, because the list itself keeps camera objects alive.
  const int cameras = set.live(Live::Camera);
  // Adds up the kinds of object that should live no longer than one call. Streams, subscriptions
  // and cameras are left out because they stay between calls.
  auto transient = [&] {
    return set.live(Live::View) + set.live(Live::Interface) + set.live(Live::Frame) +
           set.live(Live::Control) + set.live(Live::Node);
  };
  ASSERT_EQ(StartGigECamera(0), ReturnCode::Ok);
  EXPECT_EQ(transient(), 0);
  set.device(0).frames.push_back({grey(4, 4)});
  cv::Mat image;
  ASSERT_EQ(GrabGigEFrame(image), 0);
  testing::internal::CaptureStdout();
  // The single frame is used up, so this grab times out and covers the failure path as well.
  EXPECT_EQ(GrabGigEFrame(image), -1);
  Software_trigger_execute(0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(transient(), 0);
  EXPECT_EQ(StopGigECamera(0), ReturnCode::Ok);
  EXPECT_EQ(set.live(Live::Subscription), 0);
  EXPECT_EQ(transient(), 0);
  // Back to the baseline, so start, grab, trigger and stop kept no extra reference to the camera.
  EXPECT_EQ(set.live(Live::Camera), cameras);
}

}  // namespace
}  // namespace velk::test
