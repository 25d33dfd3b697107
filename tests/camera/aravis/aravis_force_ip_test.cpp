// The forced IP of the Aravis back-end: the command's bytes, its answers from a scripted
// control-protocol peer on loopback, and a camera another application controls.
#include <arv.h>
#include <gtest/gtest.h>

#include "camera/aravis/aravis_fixture.h"
#include "platform/genicam/gvcp.h"
#include "support/gvcp_responder.h"

namespace velk::test {
namespace {

namespace aravis = platform::genicam::aravis;

// Checks the forced IP command at three levels: the exact bytes of the packet, the answer and
// console line that follow from a peer's reply, and the decision not to send at all. No real
// network is touched, because Redirected points the command at a GvcpResponder on loopback while
// it is in scope. The same constants go into the expected bytes and the sent command, so the
// layout test backs up the comparison of received packets.
constexpr uint64_t kMac = 0x001122334455;
constexpr uint32_t kIp = 0xC0A80A4D;       // 192.168.10.77
constexpr uint32_t kMask = 0xFFFFFF00;     // 255.255.255.0
constexpr uint32_t kGateway = 0xC0A80A01;  // 192.168.10.1

// Sends FORCEIP to the responder instead of the broadcast for the life of the object.
struct Redirected {
  explicit Redirected(uint16_t port) { aravis::setForceIpDestination(0x7F000001, port); }
  // Zeros restore the default destination, so later commands do not go to a port whose responder
  // is gone.
  ~Redirected() { aravis::setForceIpDestination(0, 0); }
};

TEST(AravisForceIp, ThePacketFollowsTheControlProtocolLayout) {
  // 8 bytes of header and 0x38 = 56 of payload. Whatever is not filled in below must be zero in
  // the packet as well.
  std::vector<uint8_t> expected(64, 0);
  const uint8_t header[] = {0x42, 0x01, 0x00, 0x04, 0x00, 0x38, 0x12, 0x34};
  std::copy(std::begin(header), std::end(header), expected.begin());
  const uint8_t mac[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::copy(std::begin(mac), std::end(mac), expected.begin() + 8 + 2);
  const uint8_t ip[] = {192, 168, 10, 77}, mask[] = {255, 255, 255, 0}, gw[] = {192, 168, 10, 1};
  // Offsets 20, 36 and 52 count from the end of the header and lie 16 apart; the last address ends
  // at 52 + 4 = 56, the end of the payload.
  std::copy(std::begin(ip), std::end(ip), expected.begin() + 8 + 20);
  std::copy(std::begin(mask), std::end(mask), expected.begin() + 8 + 36);
  std::copy(std::begin(gw), std::end(gw), expected.begin() + 8 + 52);
  EXPECT_EQ(aravis::forceIpPacket(kMac, kIp, kMask, kGateway, 0x1234), expected);
}

struct AnswerCase {
  GvcpResponder::Mode mode;
  int32_t answer;
  const char* line;
};

TEST(AravisForceIp, AnswersWhatThePeerAnswered) {
  const AnswerCase cases[] = {
      {GvcpResponder::Mode::Acknowledge, 0, ""},
      {GvcpResponder::Mode::Refuse, -1,
       "Force IP: the camera refused the address (status 0x8006)\n"},
      {GvcpResponder::Mode::Silent, -1, "Force IP: the camera did not answer\n"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.line);
    GvcpResponder peer(c.mode);
    ASSERT_NE(peer.port(), 0);
    // Declared after the peer and so destroyed before it: the redirection ends while the port is
    // still open.
    Redirected to(peer.port());
    testing::internal::CaptureStdout();
    EXPECT_EQ(aravis::sendForceIp(kMac, kIp, kMask, kGateway, std::nullopt), c.answer);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    // Every attempt is the same command with the same request id.
    std::vector<std::vector<uint8_t>> got = peer.received();
    ASSERT_FALSE(got.empty());
    // The id is sent high byte first: 0x12 and 0x34 in bytes 6 and 7 give 0x1234.
    const uint16_t id = static_cast<uint16_t>(got[0][6] << 8 | got[0][7]);
    EXPECT_NE(id, 0);
    for (const auto& packet : got)
      EXPECT_EQ(packet, aravis::forceIpPacket(kMac, kIp, kMask, kGateway, id));
    // Silence leads to three attempts, while any reply, even a refusal, ends it after one.
    EXPECT_EQ(got.size(), c.mode == GvcpResponder::Mode::Silent ? 3u : 1u);
  }
}

// The simulated camera as discovery lists it.
std::shared_ptr<platform::genicam::Camera> discovered(const FakeGvCamera& fake) {
  std::vector<std::shared_ptr<platform::genicam::Camera>> cameras;
  if (platform::genicam::aravisSystem()->discovery(cameras) != 0) return nullptr;
  for (auto& camera : cameras)
    if (camera->getSerialNumber() == fake.serial()) return camera;
  return nullptr;
}

TEST_F(AravisTest, ACameraAnotherApplicationControlsIsNotForced) {
  FakeGvCamera fake;
  ASSERT_TRUE(fake.running()) << fake.error();
  std::shared_ptr<platform::genicam::Camera> camera = discovered(fake);
  ASSERT_NE(camera, nullptr);
  // Another application: a control channel of its own on the camera.
  GError* error = nullptr;
  ArvDevice* other = arv_open_device(camera->getKey().c_str(), &error);
  // Does nothing when no error was set; the device pointer alone decides whether the open worked.
  g_clear_error(&error);
  ASSERT_NE(other, nullptr);
  // This peer would acknowledge, so the -1 below can only come from a check made before sending.
  GvcpResponder peer(GvcpResponder::Mode::Acknowledge);
  Redirected to(peer.port());
  testing::internal::CaptureStdout();
  EXPECT_EQ(camera->createGigECamera()->forceIpAddress("192.168.10.77", "255.255.255.0", "0.0.0.0"),
            -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Force IP: another application controls the camera\n");
  EXPECT_TRUE(peer.received().empty());
  // Held until here so that the other application keeps control during the whole call.
  g_object_unref(other);
}

}  // namespace
}  // namespace velk::test
