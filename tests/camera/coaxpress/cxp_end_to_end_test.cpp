// A host's run on the simulated grabber through the exports: start with CoaXPress enabled,
// reconnect the remembered camera, apply its settings file, stream frames through the frame
// pass, stop.
#include <filesystem>
#include <stdexcept>
#include <opencv2/core.hpp>

#include "api/velk_camera.h"
#include "api/velk_core.h"
#include "api/velk_frame.h"
#include "camera/camera.h"
#include "core/core.h"
#include "cxp_fixture.h"
#include "frame/frame.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

// Runs the library as a host would, through its exported calls, on a simulated CoaXPress grabber.
// The fixture points the global save path at a temporary folder, and startLibrary puts the start
// settings and the remembered camera there before InitVelk reads them. The tests then list, start
// and stop the camera and call Frame() themselves until an image appears in the shared frame,
// which they copy under its lock. A further test makes the grabber start throw and checks what is
// still loaded.
class EndToEnd : public CxpTest {
 protected:
  void SetUp() override {
    CxpTest::SetUp();
    savedPath_ = PathToSaveFiles;
    PathToSaveFiles = data.path();
    sim.set_manual_frames(0);
    // A frame every 2 ms, short against the polling loops below, which sleep 1 ms per empty pass.
    sim.set_frame_interval_us(2000);
  }
  void TearDown() override {
    // The library is closed first, while its data folder and the simulator are still in place; the
    // rest undoes SetUp in reverse order.
    quietly([] { CloseVelk(); });
    PathToSaveFiles = savedPath_;
    CxpTest::TearDown();
  }
  // Starts the library with CoaXPress on and the simulated camera remembered.
  void startLibrary() {
    data.write("initList.json", R"({"WEB": 0, "GigE": 0, "CXP": 1, "CXP_start_delay": 100})");
    data.write("LastCamera.yml",
               "%YAML:1.0\n---\nCamera Name: \"CXP Sim Camera\"\nInterface: \"CoaXPress\"\n");
    // Starts as a failure, so the check cannot pass unless InitVelk really answered. An ASSERT in
    // this helper only leaves the helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ReturnCode r = ReturnCode::Error;
    quietly([&] { r = InitVelk(); });
    ASSERT_EQ(r, ReturnCode::Ok);
    ASSERT_TRUE(CXP_Camera_enabled);
    ASSERT_EQ(InterfaceCXP.size(), 1u);
  }
  TempFolder data;

 private:
  std::string savedPath_;
};

// Copying a cv::Mat shares its pixels, so the clone is made under the lock; the caller can then
// read it while later passes change the frame.
cv::Mat lastFrame() {
  platform::ScopedLock hold(Protect_frame);
  return frame.clone();
}

TEST_F(EndToEnd, RememberedCameraStreamsBgrFrames) {
  ASSERT_NO_FATAL_FAILURE(startLibrary());
  ReturnCode r = ReturnCode::Error;
  // Moving the data folder starts the grabbers again: they are open, nothing happens.
  sim.clear_log();
  quietly([&] { r = PathToSave(data.path().c_str()); });
  EXPECT_EQ(r, ReturnCode::Ok);
  EXPECT_TRUE(calls().empty());

  quietly([&] { r = ReloadListCam(false, false); });
  ASSERT_EQ(r, ReturnCode::Ok);
  EXPECT_EQ(cameraSetting.camerasCXP, 1);
  EXPECT_EQ(cameraSetting.cameraType, CameraType::CoaXPress);
  EXPECT_EQ(cameraSetting.cameraIndex, 0);

  quietly([&] { r = StartCam(); });
  ASSERT_EQ(r, ReturnCode::Ok);
  EXPECT_TRUE(cameraSetting.streaming);
  cv::Mat image;
  for (int pass = 0; pass < 2000 && image.empty(); ++pass) {
    Frame();
    image = lastFrame();
    if (image.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(image.type(), CV_8UC3);
  EXPECT_EQ(image.cols, 1280);
  EXPECT_EQ(image.rows, 1024);
  double low = 0, high = 0;
  // minMaxLoc wants a single channel, so the three are laid out as one. Equal limits mean one flat
  // grey in all channels, and a value above 0 rules out a black image.
  cv::minMaxLoc(image.reshape(1), &low, &high);
  EXPECT_EQ(low, high);
  EXPECT_GT(high, 0);

  quietly([&] { r = StopCam(); });
  EXPECT_EQ(r, ReturnCode::Ok);
  EXPECT_FALSE(cameraSetting.streaming);
  EXPECT_EQ(sim.streams(), 0);
  // Stopping also closes the camera behind handle 16, beyond ending its stream.
  EXPECT_EQ(sim.camera_open(16), 0);
}

TEST_F(EndToEnd, AThrowingGrabberStartStillLoadsTheSearchSettings) {
  data.write("initList.json", R"({"WEB": 0, "GigE": 0, "CXP": 1, "CXP_start_delay": 100})");
  data.write("Search.yml", "%YAML:1.0\n---\nSearch: 1\nType: 2\n");
  // Both globals start opposite to the file, so the values at the end prove that Search.yml was
  // read although the grabber start failed.
  useSearchAll = false;
  SearchAlgType = searchAlg::Templates;
  sim.set_call_hook("KY_DeviceScan", [](void*) { throw std::runtime_error("scan lost"); },
                    nullptr);
  // Starts as Ok because this run expects Error.
  ReturnCode r = ReturnCode::Ok;
  const std::string printed = quietly([&] { r = InitVelk(); });
  EXPECT_EQ(r, ReturnCode::Error);
  EXPECT_NE(printed.find("scan lost"), std::string::npos) << printed;
  EXPECT_TRUE(useSearchAll);
  EXPECT_EQ(SearchAlgType, searchAlg::Contour);
}

TEST_F(EndToEnd, SettingsFileSizeReachesTheCameraAndItsFrames) {
  ASSERT_NO_FATAL_FAILURE(startLibrary());
  ReturnCode r = ReturnCode::Error;
  quietly([&] { r = ReloadListCam(false, false); });
  ASSERT_EQ(r, ReturnCode::Ok);
  ASSERT_EQ(cameraSetting.cameraType, CameraType::CoaXPress);

  // The camera's settings file holds 1024 x 768; the running record still has the default.
  cameraSetting.WidthFrame = 1024;
  cameraSetting.HeightFrame = 768;
  // Saves the current record under the camera's name, so the camera must have been chosen before.
  // The size is then set back, and a later 1024 x 768 can only come from the file.
  quietly([] { SaveParam(static_cast<int32_t>(CameraType::CoaXPress)); });
  ASSERT_TRUE(std::filesystem::exists(data.file("CXP Sim Camera_setting.yml")));
  cameraSetting.WidthFrame = 1280;
  cameraSetting.HeightFrame = 1024;

  int32_t initialised = -1;
  const std::string printed = quietly([&] { initialised = initializationCam(); });
  EXPECT_EQ(initialised, 0);
  EXPECT_NE(printed.find("Camera - set size of Frame... (1024x768) Done \n"), std::string::npos)
      << printed;
  EXPECT_EQ(cameraSetting.WidthFrame, 1024);
  EXPECT_EQ(cameraSetting.HeightFrame, 768);
  EXPECT_EQ(sim.camera_int(16, "Width"), 1024);
  EXPECT_EQ(sim.camera_int(16, "Height"), 768);
  // The offsets fit a window centred in 4096 x 3072: (4096 - 1024) / 2 = 1536 and (3072 - 768) / 2
  // = 1152.
  EXPECT_EQ(sim.camera_int(16, "OffsetX"), 1536);
  EXPECT_EQ(sim.camera_int(16, "OffsetY"), 1152);
  // Applying the settings leaves the camera closed again; StartCam opens it for the stream.
  EXPECT_EQ(sim.camera_open(16), 0);

  {
    // Nothing left of an earlier stream in this process.
    platform::ScopedLock hold(Protect_frame);
    frame.release();
  }
  quietly([&] { r = StartCam(); });
  ASSERT_EQ(r, ReturnCode::Ok);
  int frames = 0;
  // The limit keeps a stream without images from hanging the test; the count below then fails
  // instead.
  for (int pass = 0; pass < 4000 && frames < 3; ++pass) {
    Frame();
    cv::Mat image = lastFrame();
    if (image.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    ASSERT_EQ(image.type(), CV_8UC3);
    ASSERT_EQ(image.size(), cv::Size(1024, 768));
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  quietly([&] { r = StopCam(); });
  EXPECT_EQ(r, ReturnCode::Ok);
}

}  // namespace
}  // namespace velk::test
