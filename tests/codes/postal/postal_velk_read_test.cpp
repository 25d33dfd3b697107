// velk-read --linear with the postal symbologies: one instance alone, its options named on the
// command line, the status of a read that is not clean after its line.
#include <opencv2/imgcodecs.hpp>

#include "postal_fixture.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::codes::testing {
namespace {

velk::test::CommandOutput velkRead(const std::string& options, const std::string& file) {
  return velk::test::runCommand(std::string("'") + VELK_READ_TOOL + "' --linear " + options + " '" +
                                file + "' 2>&1");
}

TEST(PostalVelkRead, ReadsWithTheNamedOptionsAndPrintsTheStatus) {
  velk::test::TempFolder folder;
  const std::string postnet = folder.file("postnet.png");
  ASSERT_TRUE(cv::imwrite(postnet, drawPostal(zintPostal(BARCODE_POSTNET, "12345"))));
  auto wrongCheck = zintPostal(BARCODE_POSTNET, "12345");
  for (int i = 0; i < 5; ++i) wrongCheck.at(0, 2 * (26 + i)) = "01100"[i] == '1';
  const std::string six = folder.file("six.png");
  ASSERT_TRUE(cv::imwrite(six, drawPostal(wrongCheck)));
  const auto auspost = zintPostal(BARCODE_AUSPOST, "56439111");
  const std::string four = folder.file("four.png");
  ASSERT_TRUE(cv::imwrite(four, drawPostal(auspost)));

  // Both POSTNET images in one run: the clean read, then the wrong check digit's status.
  auto out = velkRead("symbology=8", postnet + "' '" + six);
  EXPECT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_EQ(out.lines[0].substr(0, 7), "123455\t");
  EXPECT_EQ(out.lines[0].find("status"), std::string::npos);
  EXPECT_EQ(out.lines[1].substr(0, 7), "123456\t");
  EXPECT_NE(out.lines[1].find("\tstatus 6"), std::string::npos);

  out = velkRead("symbology=0x11,option18=37", four);  // hex allowed
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0].substr(0, 38), fourStateLetters(auspost) + "\t");
  out = velkRead("symbology=17", four);  // 65 bars expected by default
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_TRUE(out.lines.empty());

  // Intelligent Mail, upright and turned in one run; option8 named as the repair limit.
  const auto imail = zintPostal(BARCODE_USPS_IMAIL, "01234567094987654321-01234567891");
  const std::string upright = folder.file("imail.png"), turned = folder.file("turned.png");
  ASSERT_TRUE(cv::imwrite(upright, drawPostal(imail)));
  ASSERT_TRUE(cv::imwrite(turned, drawPostal(imail, {8, 180.0})));
  out = velkRead("symbology=9,option8=0", upright + "' '" + turned);
  EXPECT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.lines.size(), 2u);
  for (const std::string& line : out.lines) {
    EXPECT_EQ(line.substr(0, 36), "01-234-567094-987654321-01234567891\t");
    EXPECT_EQ(line.find("status"), std::string::npos);
  }

  out = velkRead("symbology=8,colour=2", postnet);
  EXPECT_EQ(out.exitCode, 1);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_NE(out.lines[0].find("colour"), std::string::npos);

  // maxResults is bounded by the results the reader keeps; a value outside is refused before
  // any instance is made for it, as is one that does not fit a field.
  for (const char* refused : {"0", "-1", "101", "10000000", "100000000", "0x100000000"}) {
    out = velkRead(std::string("symbology=8,maxResults=") + refused, postnet);
    EXPECT_EQ(out.exitCode, 1) << refused;
    EXPECT_TRUE(out.text.find("maxResults is 1 to 100") != std::string::npos) << out.text;
  }
  out = velkRead("symbology=0x100000008", postnet);
  EXPECT_EQ(out.exitCode, 1);
  out = velkRead("symbology=8,maxResults=100", postnet);
  EXPECT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0].substr(0, 7), "123455\t");
}

}  // namespace
}  // namespace velk::codes::testing
