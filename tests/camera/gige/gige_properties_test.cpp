// GigE camera properties over the in-memory set: every feature row of the property calls
// with its node kind, feature name and answer, each failing step of a feature access, the
// codes that never reach a camera, sizes, frame rate, white balance, ranges and the
// connection around the network codes.
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "camera/gige/gige_features.h"
#include "camera/gige/gige_fixture.h"

namespace velk::test {
namespace {

using Kind = MemoryFeature::Kind;
using P = CameraProperty;

// The classic locale keeps the decimal sign a point. Fifteen digits are needed because the default
// of six would turn 4294967040 into 4.29497e+09; they also hold any 48-bit MAC address in full.
std::string num(double v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::setprecision(15) << v;
  return out.str();
}

// One property call: S/s string get/set, D/d double, L/l integer, R range. The answer comes
// back as text; a range as "answer:minimum maximum increment" (outputs start at -7 -8 -9).
std::string call(char kind, int32_t index, CameraProperty code, const std::string& arg = "") {
  switch (kind) {
    case 'S':
      return GetGigECameraSettingString(index, code);
    case 's':
      return num(SetGigECameraSettingString(index, code, arg));
    case 'D':
      return num(GetGigECameraSettingDouble(index, code));
    case 'd':
      // std::stod accepts "nan", which is how tests pass a value that is not a number. It throws
      // on an empty text, so a numeric setter must be given an argument.
      return num(SetGigECameraSettingDouble(index, code, std::stod(arg)));
    case 'L':
      // The cast to double is exact up to 2^53, well above the largest IPv4 or MAC number used
      // here.
      return num(static_cast<double>(GetGigECameraSettingLongLong(index, code)));
    case 'l':
      return num(SetGigECameraSettingLongLong(index, code, std::stoll(arg)));
    // Any other letter lands here, so a mistyped kind runs as a range query and not as an error.
    default: {
      // The three start values differ from each other and from the limits in use, so the text
      // shows which outputs the call wrote. A float range keeps the -9.
      double lo = -7, hi = -8, inc = -9;
      const int32_t r = GetGigECaneraSettingMinMaxInc(index, code, lo, hi, inc);
      return num(r) + ":" + num(lo) + " " + num(hi) + " " + num(inc);
    }
  }
}

// Order is kept, so comparing the joined write log checks the sequence of writes as well as their
// values.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ",") + i;
  return out;
}

class GigEPropertyTest : public GigETest {
 protected:
  void SetUp() override {
    GigETest::SetUp();
    // The forced addresses are process-wide and some tests overwrite them. They are saved before
    // the first ASSERT because TearDown runs even when SetUp fails there, and it indexes this
    // vector.
    forced_ = {newForcedIpAdress, newForcedSubnetMask, newForcedGatewey};
    fillFeatures(set.add("cam-a"));
    ASSERT_EQ(quietList(), 1);
    ASSERT_EQ(OpenGigECamera(0), 0);
    // The listing and the opening have filled the log; tests that count calls need it to start
    // empty.
    set.clearCalls();
  }
  void TearDown() override {
    newForcedIpAdress = forced_[0];
    newForcedSubnetMask = forced_[1];
    newForcedGatewey = forced_[2];
    GigETest::TearDown();
  }
  MemoryDevice& device() { return set.device(0); }
  // at() throws for a feature that was erased, where operator[] would quietly add an empty one and
  // hide the mistake. The reference is good until that feature is erased; fillFeatures assigns
  // into the same element.
  MemoryFeature& feature(const std::string& name) { return device().features.at(name); }
  // The call with its printed output swallowed.
  std::string quiet(char kind, CameraProperty code, const std::string& arg = "") {
    // GoogleTest allows one capture of stdout at a time, so this must not be called between
    // another CaptureStdout and its GetCapturedStdout; quietList captures as well.
    testing::internal::CaptureStdout();
    std::string r = call(kind, 0, code, arg);
    // Only the output of the latest quiet call is kept, so check it before the next one.
    printed = testing::internal::GetCapturedStdout();
    return r;
  }
  bool calledAny(const std::string& prefix) {
    // rfind with position 0 matches at the start of the text only, which makes it a prefix test.
    for (const auto& c : set.calls())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::string printed;

 private:
  std::vector<std::string> forced_;
};

struct Row {
  char kind;
  CameraProperty code;
  // The feature whose failure decides the answer. Helpers such as the offsets of a size are seen
  // only in the write log.
  const char* feature;
  Kind node;
  std::string arg;     // the value a setter is given
  std::string answer;  // on a camera that has every feature
  // Comma-separated, in order of writing. A value after # is an enum set by number; one without is
  // set by name.
  std::string writes;  // the write log it leaves
};

// Two tests walk this table: one checks the answer and the writes on a complete camera, the other
// breaks the named feature in seven ways. A row therefore fits only a call whose answer follows
// from that single feature. The frame rate read and the balance ratios depend on a second feature
// and have tests of their own. Address numbers are the packed form: 3232261320 is 192.168.100.200.
// Brightness truncates 80.7 to 80, while a height with increment 2 is first rounded.
const std::vector<Row> kRows = {
    {'S', P::PixelFormat, "PixelFormat", Kind::Enum, "", "Mono8", ""},
    {'S', P::BalanceWhiteAuto, "BalanceWhiteAuto", Kind::Enum, "", "Continuous", ""},
    // A 15-character text comes back whole.
    {'S', P::GevPersistentIPAddress, "GevPersistentIPAddress", Kind::String, "", "192.168.100.200",
     ""},
    {'S', P::GevPersistentSubnetMask, "GevPersistentSubnetMask", Kind::String, "", "255.255.255.0",
     ""},
    {'s', P::ExposureAuto, "ExposureAuto", Kind::Enum, "Continuous", "0",
     "ExposureAuto=Continuous"},
    {'s', P::PixelFormat, "PixelFormat", Kind::Enum, "Mono8", "0", "PixelFormat=Mono8"},
    {'s', P::DeviceUserID, "DeviceUserID", Kind::String, "line-3", "0", "DeviceUserID=line-3"},
    {'s', P::BalanceWhiteAuto, "BalanceWhiteAuto", Kind::Enum, "Once", "0",
     "BalanceWhiteAuto=Once"},
    {'D', P::ExposureTime, "ExposureTime", Kind::Double, "", "5000", ""},
    {'D', P::ExposureAuto, "ExposureAuto", Kind::Enum, "", "0", ""},
    {'D', P::Gain, "Gain", Kind::Double, "", "4", ""},
    {'D', P::Width, "Width", Kind::Int, "", "640", ""},
    {'D', P::Height, "Height", Kind::Int, "", "480", ""},
    {'D', P::AutoExposureTarget, "ExposureTargetBrightness", Kind::Int, "", "50", ""},
    {'D', P::BalanceWhiteAuto, "BalanceWhiteAuto", Kind::Enum, "", "2", ""},
    {'d', P::ExposureTime, "ExposureTime", Kind::Double, "2000", "0", "ExposureTime=2000"},
    {'d', P::Gain, "Gain", Kind::Double, "6.5", "0", "Gain=6.5"},
    // 1000 on increment 16 is 992; the offset then goes to the centre of what is left.
    {'d', P::Width, "Width", Kind::Int, "1000", "0", "OffsetX=0,Width=992,OffsetX=640"},
    // 700.6 rounds to 701, then down to the increment 2.
    {'d', P::Height, "Height", Kind::Int, "700.6", "0", "OffsetY=0,Height=700,OffsetY=300"},
    {'d', P::AcquisitionFrameRate, "AcquisitionFrameRate", Kind::Double, "25", "0",
     "AcquisitionFrameRate=25,AcquisitionFrameRateEnable=1"},
    {'d', P::AutoExposureTarget, "ExposureTargetBrightness", Kind::Int, "80.7", "0",
     "ExposureTargetBrightness=80"},
    {'d', P::BalanceWhiteAuto, "BalanceWhiteAuto", Kind::Enum, "1", "0", "BalanceWhiteAuto=#1"},
    {'d', P::TriggerMode, "TriggerMode", Kind::Enum, "1", "0", "TriggerMode=#1"},
    {'d', P::TriggerSource, "TriggerSource", Kind::Enum, "0", "0", "TriggerSource=Software"},
    {'d', P::TriggerSource, "TriggerSource", Kind::Enum, "2", "0", "TriggerSource=Line2"},
    {'d', P::TriggerSelector, "TriggerSelector", Kind::Enum, "1", "0",
     "TriggerSelector=AcquisitionStart"},
    {'d', P::TriggerActivation, "TriggerActivation", Kind::Enum, "4", "0", "TriggerActivation=Any"},
    {'d', P::TriggerActivation, "TriggerActivation", Kind::Enum, "1", "0",
     "TriggerActivation=FallingEdge"},
    {'d', P::TriggerDelay, "TriggerDelay", Kind::Double, "12.5", "0", "TriggerDelay=12.5"},
    {'L', P::Width, "Width", Kind::Int, "", "640", ""},
    {'L', P::Height, "Height", Kind::Int, "", "480", ""},
    {'L', P::GevPersistentIPAddress, "GevPersistentIPAddress", Kind::String, "", "3232261320", ""},
    {'L', P::GevPersistentSubnetMask, "GevPersistentSubnetMask", Kind::String, "", "4294967040",
     ""},
    {'L', P::GevCurrentIPConfigurationDHCP, "GevCurrentIPConfigurationDHCP", Kind::Bool, "", "1",
     ""},
    {'L', P::GevCurrentIPConfigurationPersistentIP, "GevCurrentIPConfigurationPersistentIP",
     Kind::Bool, "", "0", ""},
    {'l', P::GevPersistentIPAddress, "GevPersistentIPAddress", Kind::String, "3232238085", "0",
     "GevPersistentIPAddress=192.168.10.5"},
    {'l', P::GevPersistentSubnetMask, "GevPersistentSubnetMask", Kind::String, "4294901760", "0",
     "GevPersistentSubnetMask=255.255.0.0"},
    {'l', P::GevCurrentIPConfigurationDHCP, "GevCurrentIPConfigurationDHCP", Kind::Bool, "0", "0",
     "GevCurrentIPConfigurationDHCP=0"},
    {'l', P::GevCurrentIPConfigurationPersistentIP, "GevCurrentIPConfigurationPersistentIP",
     Kind::Bool, "1", "0", "GevCurrentIPConfigurationPersistentIP=1"},
    {'R', P::ExposureTime, "ExposureTime", Kind::Double, "", "0:10 1000000 -9", ""},
    {'R', P::Gain, "Gain", Kind::Double, "", "0:0 24 -9", ""},
    {'R', P::Width, "Width", Kind::Int, "", "0:64 1920 16", "OffsetX=0,OffsetX=0"},
    {'R', P::Height, "Height", Kind::Int, "", "0:2 1080 2", "OffsetY=0,OffsetY=0"},
    {'R', P::AcquisitionFrameRate, "AcquisitionFrameRate", Kind::Double, "", "0:1 120 -9", ""},
    {'R', P::AutoExposureTarget, "ExposureTargetBrightness", Kind::Int, "", "0:0 255 -9", ""},
};

// The same feature appears in several rows, so the kind letter and the code are needed to tell
// which one failed.
std::string rowName(const Row& r) {
  return std::string(1, r.kind) + std::to_string(static_cast<int32_t>(r.code)) + " " + r.feature;
}

TEST_F(GigEPropertyTest, EveryRowReachesItsFeature) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(rowName(row));
    // Setter rows change the camera. Without the refill, the width read further down would see the
    // 992 written by an earlier row and not 640.
    fillFeatures(device());
    set.clearCalls();
    EXPECT_EQ(quiet(row.kind, row.code, row.arg), row.answer);
    // Getter rows expect an empty log, so a read that writes something on the way fails here. The
    // size ranges are the exception: they write the offset twice.
    EXPECT_EQ(joined(set.writes()), row.writes);
    EXPECT_EQ(printed, "");
  }
  EXPECT_EQ(set.live(Live::Node), 0);
}

// How each failing step of the row's own feature answers.
enum class Step { NoFeature, OtherKind, NotAvailable, NotAccessible, AccessFailed, Std, Other };

TEST_F(GigEPropertyTest, EachFailingStepGivesItsAnswer) {
  // The answers separate three cases: -3 for no node of the expected kind, -2 for a node that is
  // not available, and -1 for an access that was refused, failed or threw.
  const std::vector<std::pair<Step, int32_t>> steps = {
      {Step::NoFeature, -3},     {Step::OtherKind, -3},    {Step::NotAvailable, -2},
      {Step::NotAccessible, -1}, {Step::AccessFailed, -1}, {Step::Std, -1},
      {Step::Other, -1}};
  for (const Row& row : kRows) {
    const bool writes = row.kind == 's' || row.kind == 'd' || row.kind == 'l';
    // The fault must hit a call the row really makes. A range is broken at its maximum, which
    // integer and float ranges both read.
    const std::string access = writes ? "nodeWrite" : row.kind == 'R' ? "nodeMax" : "nodeRead";
    // The pair is copied in each round, so changing code for the pixel format setter does not
    // alter the table for later rows.
    for (auto [step, code] : steps) {
      // The pixel format setter answers only whether its last write went through.
      if (row.kind == 's' && row.code == P::PixelFormat) code = -1;
      SCOPED_TRACE(rowName(row) + " step " + std::to_string(static_cast<int>(step)));
      // Each round starts from a whole camera: this puts back an erased feature, a changed kind
      // and cleared flags, and the next line drops the last fault. It has to come before the
      // reference below is taken.
      fillFeatures(device());
      set.clearFaults();
      MemoryFeature& f = feature(row.feature);
      // A fault is addressed as step, camera and feature, for example nodeRead:mem-1:Width. Here
      // mem-1 is the only camera in the set.
      const std::string fault = access + ":mem-1:" + row.feature;
      switch (step) {
        case Step::NoFeature:
          // The reference f is dead after this, so nothing below the switch may use it.
          device().features.erase(row.feature);
          break;
        case Step::OtherKind:
          // An integer becomes a string and everything else an integer, so the new kind differs
          // from the old one for every row.
          f.kind = f.kind == Kind::Int ? Kind::String : Kind::Int;
          break;
        case Step::NotAvailable:
          f.available = false;
          break;
        case Step::NotAccessible:
          (writes ? f.writable : f.readable) = false;
          break;
        case Step::AccessFailed:
          // The injected code -7 must not come through: the call answers its own -1.
          set.inject(fault, Fault::Fail, -7);
          break;
        case Step::Std:
          set.inject(fault, Fault::ThrowStd);
          break;
        case Step::Other:
          set.inject(fault, Fault::ThrowOther);
          break;
      }
      std::string expected = num(code);
      // A string getter has no number to return, so the code becomes one character: 0x100 - 3 =
      // 0xFD, 0x100 - 2 = 0xFE, 0x100 - 1 = 0xFF.
      if (row.kind == 'S') expected = std::string(1, static_cast<char>(0x100 + code));
      // A failed range call leaves all three outputs at their start values.
      if (row.kind == 'R') expected += ":-7 -8 -9";
      EXPECT_EQ(quiet(row.kind, row.code, row.arg), expected);
      // Only exceptions print. A failure reported by a code stays silent, and that silence is
      // checked too.
      std::string text;
      if (step == Step::Std) text = "injected failure: " + fault + "\n";
      if (step == Step::Other) text = "Unknown exception\n";
      EXPECT_EQ(printed, text);
    }
  }
  EXPECT_EQ(set.live(Live::Node), 0);
}

TEST_F(GigEPropertyTest, BadIndexesAndEmptySlotsNeverReachTheLibrary) {
  // The same value as the double writes below pass. The output frame rate is stored without
  // needing a camera, so the check after the loops finds 30 again.
  cameraSetting.FrameRateOut = 30;
  // 1 and 19 are empty slots inside the list; -1, 20 and 1000 lie outside it. Both sorts must give
  // the same answers.
  for (int32_t index : {-1, 1, 19, 20, 1000}) {
    for (int32_t c = 0; c <= 47; ++c) {
      SCOPED_TRACE(std::to_string(index) + " code " + std::to_string(c));
      const P code = static_cast<P>(c);
      // Answers whether the current code is in the given list. The lists hold the codes that need
      // a camera, which answer -3 without one; codes a call does not know answer 0.
      const auto handled = [&](std::initializer_list<int32_t> codes) {
        return std::find(codes.begin(), codes.end(), c) != codes.end();
      };
      EXPECT_EQ(call('S', index, code), "");
      EXPECT_EQ(call('s', index, code, "x"), handled({1, 8, 21, 29}) ? "-3" : "0");
      EXPECT_EQ(call('D', index, code),
                handled({0, 1, 2, 3, 4, 5, 9, 26, 27, 28, 29}) ? "-3" : "0");
      // Three answers are possible: -3 for codes that need a camera, -2 for code 7 whatever the
      // index, and 0 for the rest.
      std::string setDouble = handled({0, 2, 3, 4, 5, 9, 26, 27, 28, 29, 43, 44, 45, 46, 47}) ? "-3"
                              : c == 7                                                        ? "-2"
                                                                                              : "0";
      EXPECT_EQ(call('d', index, code, "30"), setDouble);
      std::string getLong = handled({3, 4, 22, 23, 26, 33, 34, 35, 36, 37}) ? "-3"
                            : c == 20                                       ? "15"
                                                                            : "0";
      EXPECT_EQ(call('L', index, code), getLong);
      EXPECT_EQ(call('l', index, code, "2852023863"), handled({34, 35, 36, 37}) ? "-3" : "0");
      EXPECT_EQ(call('R', index, code),
                handled({0, 2, 3, 4, 5, 9, 26, 27, 28}) ? "-3:-7 -8 -9" : "0:-7 -8 -9");
    }
  }
  EXPECT_EQ(cameraSetting.FrameRateOut, 30);
  // The index is checked before anything is asked of the library, so not even a failed call is
  // logged.
  EXPECT_TRUE(set.calls().empty());
}

TEST_F(GigEPropertyTest, CodesThatNeverReachTheCamera) {
  // These are the start values of the process. The checks hold in any test order only because
  // TearDown restores them.
  EXPECT_EQ(newForcedIpAdress, "169.254.110.55");
  EXPECT_EQ(newForcedSubnetMask, "255.255.0.0");
  EXPECT_EQ(newForcedGatewey, "0.0.0.0");
  cameraSetting.FrameRateOut = 30;
  // An open camera, an index outside the list and an empty slot: these codes ignore the index
  // altogether.
  for (int32_t index : {0, -1, 7}) {
    EXPECT_EQ(SetGigECameraSettingDouble(index, P::FrameRateOut, 12.5), 0);
    EXPECT_EQ(cameraSetting.FrameRateOut, 12.5);
    EXPECT_EQ(SetGigECameraSettingDouble(index, P::TypeSmoth, 1), -2);
    EXPECT_EQ(SetGigECameraSettingLongLong(index, P::ForceIPMacAddress, 0x001122334455), 0);
    // 3232238085 is 192.168.10.5. The number is stored as dotted text, which the checks after the
    // loop read back.
    EXPECT_EQ(SetGigECameraSettingLongLong(index, P::ForceIPAddress, 3232238085), 0);
    EXPECT_EQ(SetGigECameraSettingLongLong(index, P::ForceIPSubnetMask, 4294967040), 0);
    EXPECT_EQ(SetGigECameraSettingLongLong(index, P::ForceIPGateway, 3232238081), 0);
    EXPECT_EQ(GetGigECameraSettingLongLong(index, static_cast<P>(20)), 15);
  }
  EXPECT_EQ(newForcedIpAdress, "192.168.10.5");
  EXPECT_EQ(newForcedSubnetMask, "255.255.255.0");
  EXPECT_EQ(newForcedGatewey, "192.168.10.1");
  EXPECT_TRUE(set.calls().empty());
}

TEST_F(GigEPropertyTest, ObjectTextsAndNumbers) {
  MemoryDevice& d = device();
  EXPECT_EQ(call('S', 0, P::DeviceUserID), "cam-a");
  EXPECT_EQ(call('S', 0, P::IPAddress), "192.168.10.20");
  EXPECT_EQ(call('S', 0, P::SubnetMask), "255.255.255.0");
  EXPECT_EQ(call('S', 0, P::InterfaceAddress), "192.168.10.1");
  EXPECT_EQ(call('S', 0, P::VendorName), "Memory");
  EXPECT_EQ(call('S', 0, P::ModelName), "MemCam");
  EXPECT_EQ(call('S', 0, P::SerialNumber), d.serial);
  // Text and number of this code are not the same address: the text is aa:bb:cc:dd:ee:ff, while
  // the number read below follows d.mac and is 00:11:22:33:44:55.
  EXPECT_EQ(call('S', 0, P::MacAddress), "aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(call('S', 0, P::IPConfigurationValid), "Valid");
  EXPECT_EQ(call('L', 0, P::IPAddress), num(3232238100.0));
  EXPECT_EQ(call('L', 0, P::SubnetMask), num(4294967040.0));
  EXPECT_EQ(call('L', 0, P::MacAddress), num(static_cast<double>(0x001122334455)));
  // Three groups are not a MAC address; the number form answers -1 and not a partly filled value.
  d.mac = "00:11:22";
  EXPECT_EQ(call('L', 0, P::MacAddress), "-1");
  // Without the view the numbers answer -1, while the text form of the same address is empty.
  d.hasView = false;
  EXPECT_EQ(call('L', 0, P::IPAddress), "-1");
  EXPECT_EQ(call('L', 0, P::SubnetMask), "-1");
  EXPECT_EQ(call('L', 0, P::MacAddress), "-1");
  EXPECT_EQ(call('S', 0, P::IPAddress), "");
}

// Code 24: free for a camera nobody else holds, "NA" for one another host holds.
TEST_F(GigEPropertyTest, AccessStatusOfAFreeAndAHeldCamera) {
  set.add().heldBy = genicam::AccessPermission::Exclusive;
  // A camera added to the set has no slot until the next listing. The one opened in SetUp keeps
  // slot 0, so the held one is slot 1.
  ASSERT_EQ(quietList(), 2);
  EXPECT_EQ(call('S', 0, P::AccessStatus), "");
  EXPECT_EQ(call('S', 1, P::AccessStatus), "NA");
}

TEST_F(GigEPropertyTest, WidthWithIncrementOneTruncates) {
  // With an increment of 1 there is no rounding first: 700.6 becomes 700, whereas the height row
  // with increment 2 takes 700.6 to 701 and then down to 700.
  feature("Width").intInc = 1;
  EXPECT_EQ(call('d', 0, P::Width, "700.6"), "0");
  EXPECT_EQ(feature("Width").intValue, 700);
  // Outside the range: the limits.
  EXPECT_EQ(call('d', 0, P::Width, "5000"), "0");
  // A value beyond the range is clamped and the call still answers 0, so a caller does not learn
  // from the answer that the size differs from the request.
  EXPECT_EQ(feature("Width").intValue, 1920);
  EXPECT_EQ(call('d', 0, P::Width, "3"), "0");
  EXPECT_EQ(feature("Width").intValue, 64);
  // A range that does not read: the value as it is, truncated.
  set.inject("nodeInc:mem-1:Width", Fault::Fail);
  EXPECT_EQ(call('d', 0, P::Width, "1000.9"), "0");
  // If the increment cannot be read the range is not used at all. The value goes to the camera,
  // which may still refuse it.
  EXPECT_EQ(feature("Width").intValue, 1000);
  // Not a number: nothing is written.
  set.clearCalls();
  EXPECT_EQ(call('d', 0, P::Width, "nan"), "-1");
  // The offset is left alone as well: the value is checked before the first write.
  EXPECT_TRUE(set.writes().empty());
}

TEST_F(GigEPropertyTest, SizeWithoutOffsetStillWritesTheSize) {
  // Without the offset feature both offset writes drop out, the zeroing and the centring, and the
  // size alone decides the answer.
  device().features.erase("OffsetX");
  EXPECT_EQ(call('d', 0, P::Width, "1000"), "0");
  EXPECT_EQ(joined(set.writes()), "Width=992");
  // An offset that exists but refuses writes has the same effect as a missing one. 100 is already
  // a multiple of the increment 2.
  feature("OffsetY").writable = false;
  set.clearCalls();
  EXPECT_EQ(call('d', 0, P::Height, "100"), "0");
  EXPECT_EQ(joined(set.writes()), "Height=100");
}

// Mend: an increment below 1 counts as 1 (the division would be by zero), and a size rounded
// down below the minimum goes up to the next step instead (the camera refuses it otherwise).
TEST_F(GigEPropertyTest, IncrementBelowOneAndAlignmentBelowTheMinimum) {
  for (int64_t inc : {0, -4}) {
    feature("Width").intInc = inc;
    set.clearCalls();
    // An odd width shows that no alignment took place; with any larger step 1001 could have been
    // rounded down.
    EXPECT_EQ(call('d', 0, P::Width, "1001"), "0");
    EXPECT_EQ(joined(set.writes()), "OffsetX=0,Width=1001,OffsetX=640");
  }
  // The minimum 100 is not a multiple of the step 64, so rounding down can leave the range.
  feature("Width") = intFeature(640, 100, 1920, 64);
  set.clearCalls();
  EXPECT_EQ(call('d', 0, P::Width, "100"), "0");
  // 100 / 64 * 64 = 64 is below the minimum: the next step, 128.
  EXPECT_EQ(joined(set.writes()), "OffsetX=0,Width=128,OffsetX=640");
  // Here 110 / 64 * 64 = 64 is too small and the next step, 128, is above the maximum of 120.
  feature("Width") = intFeature(640, 100, 120, 64);
  set.clearCalls();
  EXPECT_EQ(call('d', 0, P::Width, "110"), "0");
  // No step inside the range: the minimum.
  EXPECT_EQ(joined(set.writes()), "OffsetX=0,Width=100,OffsetX=640");
}

TEST_F(GigEPropertyTest, FrameRateReadFollowsItsLimit) {
  feature("AcquisitionFrameRateEnable").boolValue = false;
  // With the limiter switched off the stored rate of 30 has no effect, so the read answers -1
  // instead of it.
  EXPECT_EQ(call('D', 0, P::AcquisitionFrameRate), "-1");
  EXPECT_FALSE(calledAny("nodeRead:mem-1:AcquisitionFrameRate:"));
  // The name of the switch begins with the name of the rate, so a count by bare prefix would take
  // in reads of the switch too.
  EXPECT_EQ(set.callCount("nodeRead:mem-1:AcquisitionFrameRate"), 0u);
  feature("AcquisitionFrameRateEnable").boolValue = true;
  EXPECT_EQ(call('D', 0, P::AcquisitionFrameRate), "30");
  // A switch that cannot be read counts as on.
  feature("AcquisitionFrameRateEnable").boolValue = false;
  // The stored value is false, yet the read must answer the rate: only a switch that was actually
  // read as off holds the rate back.
  feature("AcquisitionFrameRateEnable").readable = false;
  EXPECT_EQ(call('D', 0, P::AcquisitionFrameRate), "30");
  device().features.erase("AcquisitionFrameRateEnable");
  EXPECT_EQ(call('D', 0, P::AcquisitionFrameRate), "30");
  // Now the rate itself is missing, and its own -3 comes through.
  device().features.erase("AcquisitionFrameRate");
  EXPECT_EQ(call('D', 0, P::AcquisitionFrameRate), "-3");
}

TEST_F(GigEPropertyTest, FrameRateWriteOrder) {
  // Zero, negative and not-a-number all mean no limit. A plain test for value <= 0 would miss nan,
  // since every such comparison with it is false.
  for (const char* off : {"0", "-5", "nan"}) {
    SCOPED_TRACE(off);
    set.clearCalls();
    EXPECT_EQ(call('d', 0, P::AcquisitionFrameRate, off), "0");
    EXPECT_EQ(joined(set.writes()), "AcquisitionFrameRateEnable=0");
  }
  // Switching the limit off leaves the stored rate in place.
  EXPECT_EQ(feature("AcquisitionFrameRate").doubleValue, 30);
  // The rate's answer is the call's, the switch goes on even when the rate is refused.
  set.clearCalls();
  // 500 is above the maximum of 120. The log records attempts, so the refused write is listed as
  // well.
  EXPECT_EQ(call('d', 0, P::AcquisitionFrameRate, "500"), "-1");
  EXPECT_EQ(joined(set.writes()), "AcquisitionFrameRate=500,AcquisitionFrameRateEnable=1");
  device().features.erase("AcquisitionFrameRateEnable");
  // A camera without the switch is no error, neither when setting a rate nor when turning the
  // limit off.
  EXPECT_EQ(call('d', 0, P::AcquisitionFrameRate, "60"), "0");
  EXPECT_EQ(call('d', 0, P::AcquisitionFrameRate, "0"), "0");
}

TEST_F(GigEPropertyTest, TriggerChoiceOutsideItsTableWritesNothing) {
  for (const auto& [code, value] :
       std::vector<std::pair<P, const char*>>{{P::TriggerSource, "3"},
                                              {P::TriggerSource, "-1"},
                                              {P::TriggerSelector, "2"},
                                              {P::TriggerActivation, "5"},
                                              {P::TriggerSource, "nan"}}) {
    SCOPED_TRACE(value);
    set.clearCalls();
    // The valid choices are 0 to 2 for the source, 0 to 1 for the selector and 0 to 4 for the
    // activation; each integer tried here lies just outside its table.
    EXPECT_EQ(call('d', 0, code, value), "-1");
    // The whole log is empty, not only the writes: the choice is checked before a node is asked
    // for.
    EXPECT_TRUE(set.calls().empty());
  }
  // A camera without the line: the write fails.
  EXPECT_EQ(call('d', 0, P::TriggerSource, "1"), "0");
  // Choice 1 is written by the name Line1, so removing that entry makes the camera refuse it,
  // although the choice is still in the table.
  feature("TriggerSource").entries.erase("Line1");
  EXPECT_EQ(call('d', 0, P::TriggerSource, "1"), "-1");
}

TEST_F(GigEPropertyTest, PixelFormatColourFallsBackToBayerRG) {
  // The colour request is not written under its own name; BayerBG8 is tried first.
  EXPECT_EQ(call('s', 0, P::PixelFormat, "BGR8"), "0");
  EXPECT_EQ(joined(set.writes()), "PixelFormat=BayerBG8");
  feature("PixelFormat").entries.erase("BayerBG8");
  set.clearCalls();
  EXPECT_EQ(call('s', 0, P::PixelFormat, "BGR8"), "0");
  // The log shows the refused first attempt and then the fallback. The answer is that of the last
  // write, hence 0.
  EXPECT_EQ(joined(set.writes()), "PixelFormat=BayerBG8,PixelFormat=BayerRG8");
  EXPECT_EQ(feature("PixelFormat").text, "BayerRG8");
  feature("PixelFormat").entries.erase("BayerRG8");
  // Both Bayer entries are gone now, so the fallback fails as well.
  EXPECT_EQ(call('s', 0, P::PixelFormat, "anything"), "-1");
  device().features.erase("PixelFormat");
  // The setter answers -1 even when the feature is missing, while the getter below tells that case
  // apart with -3.
  EXPECT_EQ(call('s', 0, P::PixelFormat, "Mono8"), "-1");
  EXPECT_EQ(call('S', 0, P::PixelFormat), std::string(1, '\xFD'));
}

TEST_F(GigEPropertyTest, BalanceRatioReadSelectsTheColourAndFallsBackToAnInteger) {
  // The numbers are the selector's entries from fillFeatures: Red 0, Green 1, Blue 2. The
  // selection is written by number, hence the # in the log.
  const std::vector<std::pair<P, std::string>> colours = {
      {P::BalanceRatioRed, "#0"}, {P::BalanceRatioBlue, "#2"}, {P::BalanceRatioGreen, "#1"}};
  for (const auto& [code, selector] : colours) {
    set.clearCalls();
    EXPECT_EQ(call('D', 0, code), "1.5");
    // Reading a ratio has a side effect: the selector stays on the colour that was asked for.
    EXPECT_EQ(joined(set.writes()), "BalanceRatioSelector=" + selector);
  }
  // The ratio is now an integer node, so the float read finds the wrong kind and the integer read
  // supplies the answer.
  feature("BalanceRatio") = intFeature(3, 0, 15);
  EXPECT_EQ(call('D', 0, P::BalanceRatioBlue), "3");
  EXPECT_EQ(call('L', 0, P::BalanceRatioRed), "3");
  // A selector set that fails leaves the ratio to be read.
  feature("BalanceRatioSelector").entries.erase("Blue");
  // The answer is then the ratio of whatever colour was selected before, reported as success.
  EXPECT_EQ(call('D', 0, P::BalanceRatioBlue), "3");
  // A selector that cannot be used ends the call before the ratio.
  for (auto [change, answer] : std::vector<std::pair<int, std::string>>{{0, "-2"}, {1, "-1"}}) {
    // The refill undoes the integer ratio, the erased entry and the flag cleared in the previous
    // round. Round 0 makes the selector unavailable, round 1 makes it read-only.
    fillFeatures(device());
    (change == 0 ? feature("BalanceRatioSelector").available
                 : feature("BalanceRatioSelector").writable) = false;
    set.clearCalls();
    EXPECT_EQ(call('D', 0, P::BalanceRatioGreen), answer);
    EXPECT_EQ(call('L', 0, P::BalanceRatioRed), answer);
    EXPECT_EQ(call('R', 0, P::BalanceRatioRed), answer + ":-7 -8 -9");
    EXPECT_EQ(call('d', 0, P::BalanceRatioRed, "2"), answer);
    // No node for the ratio was even created, by any of the four calls. A ratio accessed after a
    // failed selection could belong to another colour.
    EXPECT_EQ(set.callCount("createNode:mem-1:BalanceRatio"), 0u);
  }
  device().features.erase("BalanceRatioSelector");
  EXPECT_EQ(call('D', 0, P::BalanceRatioRed), "-3");
}

// Mend: the float write decides; the integer write runs only for a camera whose ratio is not
// a float. Writing both and answering the integer's made a good float write answer -3.
TEST_F(GigEPropertyTest, BalanceRatioWriteAsFloatThenInteger) {
  EXPECT_EQ(call('d', 0, P::BalanceRatioRed, "1.25"), "0");
  EXPECT_EQ(joined(set.writes()), "BalanceRatioSelector=#0,BalanceRatio=1.25");
  // A single node means that the integer attempt did not follow the successful float write.
  EXPECT_EQ(set.callCount("createNode:mem-1:BalanceRatio"), 1u);
  feature("BalanceRatio") = intFeature(3, 0, 15);
  set.clearCalls();
  EXPECT_EQ(call('d', 0, P::BalanceRatioGreen, "2.75"), "0");
  // 2.75 is truncated to 2. The float attempt left no entry because it failed on the node's kind,
  // before any write.
  EXPECT_EQ(joined(set.writes()), "BalanceRatioSelector=#1,BalanceRatio=2");
  set.clearCalls();
  // 99 is above the maximum of 15: the integer write runs and is refused, which is -1 and not the
  // -3 of a missing feature.
  EXPECT_EQ(call('d', 0, P::BalanceRatioGreen, "99"), "-1");
  device().features.erase("BalanceRatio");
  EXPECT_EQ(call('d', 0, P::BalanceRatioGreen, "2"), "-3");
}

TEST_F(GigEPropertyTest, BalanceRatioRangeKeepsTheLastFormThatRead) {
  // A float ratio: the integer attempt fails and answers, the outputs hold the float range.
  EXPECT_EQ(call('R', 0, P::BalanceRatioBlue), "-3:0 8 -9");
  // With an integer ratio the float attempt fails first and writes no outputs; the integer attempt
  // then fills the limits and answers 0. The increment is not reported for this code, so -9 stays.
  // In the float case above the outputs are filled although the answer is -3.
  feature("BalanceRatio") = intFeature(3, 1, 15);
  EXPECT_EQ(call('R', 0, P::BalanceRatioBlue), "0:1 15 -9");
}

TEST_F(GigEPropertyTest, RangeOutputsOnlyWhenEveryPartReads) {
  // One part fails per round while the other two would read, so an output written before all parts
  // are known would show up.
  for (const char* part : {"nodeMin", "nodeMax", "nodeInc"}) {
    SCOPED_TRACE(part);
    set.clearFaults();
    set.inject(std::string(part) + ":mem-1:Width", Fault::Fail);
    EXPECT_EQ(call('R', 0, P::Width), "-1:-7 -8 -9");
  }
  set.clearFaults();
  // A float range has just two parts. The maximum of 24 is readable here but must not be handed
  // out alone.
  set.inject("nodeMin:mem-1:Gain", Fault::Fail);
  EXPECT_EQ(call('R', 0, P::Gain), "-1:-7 -8 -9");
}

TEST_F(GigEPropertyTest, SizeRangeIsReadWithTheOffsetAtZeroAndRestored) {
  // An offset other than zero is needed to tell a restored offset from one left at zero.
  feature("OffsetX").intValue = 320;
  set.clearCalls();
  EXPECT_EQ(call('R', 0, P::Width), "0:64 1920 16");
  EXPECT_EQ(joined(set.writes()), "OffsetX=0,OffsetX=320");
  // A copy, so that the iterators compared below all belong to one vector.
  std::vector<std::string> calls = set.calls();
  auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c); };
  // The offset limits how large a size the camera allows, so it must be zero before the limits are
  // read.
  EXPECT_LT(at("nodeWrite:mem-1:OffsetX"), at("nodeMin:mem-1:Width"));
  // The reverse search finds the last offset write, and base() points one past it. A smaller
  // position for the increment read therefore means that it came before the restoring write.
  EXPECT_LT(at("nodeInc:mem-1:Width"),
            std::find(calls.rbegin(), calls.rend(), "nodeWrite:mem-1:OffsetX").base());
  EXPECT_EQ(feature("OffsetX").intValue, 320);
  // An offset that cannot be read is left alone.
  feature("OffsetY").readable = false;
  set.clearCalls();
  EXPECT_EQ(call('R', 0, P::Height), "0:2 1080 2");
  // What cannot be read cannot be put back, so the offset is not zeroed either.
  EXPECT_TRUE(set.writes().empty());
}

// Mend: the network codes connect only a camera that is not connected and disconnect only
// what they connected; reading the persistent address of a streaming camera used to end its
// session.
TEST_F(GigEPropertyTest, NetworkCodesKeepAnOpenCameraConnected) {
  const std::vector<std::pair<char, P>> codes = {{'s', P::DeviceUserID},
                                                 {'L', P::GevPersistentIPAddress},
                                                 {'L', P::GevPersistentSubnetMask},
                                                 {'L', P::GevCurrentIPConfigurationDHCP},
                                                 {'L', P::GevCurrentIPConfigurationPersistentIP},
                                                 {'l', P::GevPersistentIPAddress},
                                                 {'l', P::GevPersistentSubnetMask},
                                                 {'l', P::GevCurrentIPConfigurationDHCP},
                                                 {'l', P::GevCurrentIPConfigurationPersistentIP}};
  for (const auto& [kind, code] : codes) {
    SCOPED_TRACE(std::string(1, kind) + std::to_string(static_cast<int32_t>(code)));
    set.clearCalls();
    EXPECT_NE(call(kind, 0, code, "3232238085"), "-2");
    EXPECT_EQ(set.callCount("connect:mem-1"), 0u);
    EXPECT_EQ(set.callCount("disconnect:mem-1"), 0u);
    // Checked after each code, since a single one that disconnected would spoil the start of the
    // next round.
    EXPECT_TRUE(set.connected("mem-1"));
  }
  // The same codes again on a closed camera: now each call has to bring its own connection and end
  // it.
  ASSERT_EQ(CloseGigECamera(0), 0);
  for (const auto& [kind, code] : codes) {
    SCOPED_TRACE(std::string(1, kind) + std::to_string(static_cast<int32_t>(code)));
    // The setters of the first pass changed the name and the addresses.
    fillFeatures(device());
    set.clearCalls();
    EXPECT_NE(call(kind, 0, code, "3232238085"), "-2");
    // Exactly one of each: a second connect, or a disconnect that is left out, would show here.
    EXPECT_EQ(set.callCount("connect:mem-1"), 1u);
    EXPECT_EQ(set.callCount("disconnect:mem-1"), 1u);
    EXPECT_FALSE(set.connected("mem-1"));
  }
  // A connect that fails: nothing to disconnect, the feature is not available.
  set.inject("connect", Fault::Fail);
  set.clearCalls();
  EXPECT_EQ(call('L', 0, P::GevPersistentIPAddress), "-2");
  // The disconnect is tied to a connect that worked, not to the attempt.
  EXPECT_EQ(set.callCount("disconnect:mem-1"), 0u);
  // The string getter reads without connecting.
  set.clearCalls();
  EXPECT_EQ(call('S', 0, P::GevPersistentIPAddress), std::string(1, '\xFE'));
  EXPECT_EQ(set.callCount("connect:mem-1"), 0u);
}

TEST_F(GigEPropertyTest, ExceptionOutsideAFeatureIsPrintedAndAnswered) {
  // This fault hits before any feature is touched, so the handler around the whole call has to
  // deal with it and not the one for the feature access.
  set.inject("createGigECamera", Fault::ThrowStd);
  EXPECT_EQ(quiet('L', P::IPAddress), "-1");
  EXPECT_EQ(printed, "injected failure: createGigECamera:mem-1\n");
  EXPECT_EQ(quiet('S', P::IPAddress), std::string(1, '\xFF'));
  set.inject("connect", Fault::ThrowOther);
  // The camera has to be closed here, otherwise the next call would not connect and the fault
  // would never fire.
  ASSERT_EQ(CloseGigECamera(0), 0);
  EXPECT_EQ(quiet('l', P::GevCurrentIPConfigurationDHCP, "1"), "-1");
  EXPECT_EQ(printed, "Unknown exception\n");
  // A disconnect that throws after the access: the access's answer stands.
  set.clearFaults();
  // The camera is still closed, so the next call connects, reads and disconnects; the earlier
  // faults must go first or it would fail before the read.
  set.inject("disconnect", Fault::ThrowStd);
  // The value was read before the disconnect threw, so the caller gets it and the failure is only
  // printed.
  EXPECT_EQ(quiet('L', P::GevCurrentIPConfigurationDHCP), "1");
  EXPECT_EQ(printed, "injected failure: disconnect:mem-1\n");
}

}  // namespace
}  // namespace velk::test
