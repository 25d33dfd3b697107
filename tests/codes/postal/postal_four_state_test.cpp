// The four-state code end to end: zint's Australia Post, Intelligent Mail, RM4SCC and KIX
// symbols, and 69-bar symbols built here and drawn through zint's DAFT code.
#include <cstring>

#include "codes/postal/postal.h"
#include "postal_fixture.h"
#include "support/small_stack.h"

namespace velk::codes::testing {
namespace {

// Each value fits its field's width in fields69. The last is the largest 30-bit number, and the
// small ones bring out the zero padding in the text below.
constexpr std::array<uint32_t, 9> kFields{12, 7, 3, 31, 0, 7, 1, 2, (1u << 30) - 1};
constexpr const char* kFieldsText = "\r\n12 / 07 / 03 / 31 / 00 / 00007 / 1 / 2 / 1073741823";

// Fixes the symbology to 17, so that tests vary the image and option18, the expected bar count.
// decoder() shows what the latest read left behind, so its fields must be checked before the next
// read.
class FourStateRead : public LinearImageTest {
 protected:
  std::vector<LinearRead> readFourState(const cv::Mat& image, int32_t option18) {
    return read(image, postalOptions(17, option18));
  }
  TL_Decoder& decoder() { return *handle->decoder; }
};

// The expected text comes from zint's own module rows: the reader has to return the bars' letters,
// not the data that was encoded.
TEST_F(FourStateRead, ReadsZintLettersAtEveryPitchAndTurn) {
  struct Case {
    int zint;
    const char* data;
    int32_t option18;
  };
  // 37 names the bar count exactly and 99 accepts any count; the first symbol must read the same
  // under both.
  const Case cases[] = {{BARCODE_AUSPOST, "56439111", 37},
                        {BARCODE_AUSPOST, "56439111", 99},
                        {BARCODE_AUSPOST, "12345678ABCde", 99},       // 52 bars
                        {BARCODE_AUSPOST, "12345678ABCdefghij", 99},  // 67 bars
                        {BARCODE_USPS_IMAIL, "01234567094987654321", 65},
                        {BARCODE_RM4SCC, "W1J0TR01", 99},
                        {BARCODE_KIX, "2500GG30250", 99}};
  for (const Case& c : cases) {
    const auto m = zintPostal(c.zint, c.data);
    const std::string letters = fourStateLetters(m);
    for (int pitch : {6, 8, 12}) {
      for (double angle : {0.0, 8.0, -8.0}) {
        SCOPED_TRACE(std::string(c.data) + " pitch " + std::to_string(pitch) + " angle " +
                     std::to_string(angle));
        const auto reads = readFourState(drawPostal(m, {pitch, angle}), c.option18);
        EXPECT_EQ(reads.size(), 1u);
        // Skips just this combination, so the remaining pitches and angles are still checked.
        if (reads.size() != 1u) continue;
        EXPECT_EQ(reads[0].text, letters);
        EXPECT_EQ(reads[0].symbology, 17);
        EXPECT_EQ(reads[0].status, 0);
        EXPECT_EQ(decoder().reversed, 0);
      }
    }
  }
}

TEST_F(FourStateRead, LettersWithoutAFrameFollowTheReadingDirection) {
  // Turned by 180 degrees, the last bar is read first and ascenders become descenders.
  for (int zint : {BARCODE_RM4SCC, BARCODE_USPS_IMAIL}) {
    const auto m = zintPostal(zint, zint == BARCODE_RM4SCC ? "W1J0TR01" : "01234567094987654321");
    // With no frame to show which way is up, the reader cannot put the symbol right, so the
    // letters come out turned and reversed stays 0.
    const auto reads = readFourState(drawPostal(m, {8, 180.0}), 99);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, turnedLetters(fourStateLetters(m)));
    EXPECT_EQ(decoder().reversed, 0);
  }
}

TEST_F(FourStateRead, ReadsThroughBlurNoiseAndLowContrast) {
  const auto m = zintPostal(BARCODE_AUSPOST, "56439111");
  const std::string letters = fourStateLetters(m);
  // One seeded generator serves the conditions in turn, so reordering them can change the noise
  // that a condition gets.
  cv::RNG rng(44);
  for (const char* condition : {"blur", "noise", "lowcontrast"}) {
    SCOPED_TRACE(condition);
    const cv::Mat image = velk::test::degrade(drawPostal(m, {8}), condition, 4.0, rng);
    const auto reads = readFourState(image, 37);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, letters);
  }
}

// 65 bars and the 64 gaps between them make 129 elements; the 37-bar symbol has 37 + 36 = 73 and
// is refused.
TEST_F(FourStateRead, TheExpectedBarCountSelectsTheSymbols) {
  const auto imail = zintPostal(BARCODE_USPS_IMAIL, "01234567094987654321");
  const auto auspost = zintPostal(BARCODE_AUSPOST, "56439111");
  // 65: only profiles of 129 elements; the Intelligent Mail symbol gives its 65 letters.
  auto reads = readFourState(drawPostal(imail), 65);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, fourStateLetters(imail));
  EXPECT_EQ(decoder().barCount, 65);
  EXPECT_TRUE(readFourState(drawPostal(auspost), 65).empty());
  // Out of range falls back to 65.
  EXPECT_TRUE(readFourState(drawPostal(auspost), 12).empty());
  // 99: any count; 70 letters stay letters.
  const std::string seventy = fields69(kFields) + "T";
  // With one letter more than 69 this is no longer the nine-field code, so the text is the letters
  // themselves.
  reads = readFourState(drawPostal(daftSymbol(seventy)), 99);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, seventy);
}

// The frame tells the way up: FAT...TAF upright becomes FDT...TDF when turned. The reader can
// therefore restore the letters, give the same fields for both angles and record the turn in
// reversed.
TEST_F(FourStateRead, The69BarCodePrintsItsNineFieldsUprightAndTurned) {
  const auto m = daftSymbol(fields69(kFields));
  for (int32_t symbology : {17, 18}) {
    for (double angle : {0.0, 180.0}) {
      SCOPED_TRACE(std::to_string(symbology) + " " + std::to_string(angle));
      const auto reads = read(drawPostal(m, {8, angle}), postalOptions(symbology, 99));
      ASSERT_EQ(reads.size(), 1u);
      EXPECT_EQ(reads[0].text, kFieldsText);
      EXPECT_EQ(decoder().reversed, angle == 0.0 ? 0 : 1);
      EXPECT_EQ(lastStatus, 0);
    }
  }
}

TEST_F(FourStateRead, CorrectsDamagedTriplesUpToTheLimit) {
  // Changes the middle letter of each listed triple, T to F and any other to T, so each one
  // becomes exactly one wrong symbol. first is the number of frame letters before triple 0: 0 for
  // the 69-bar code, whose frames are triples themselves, and 2 for the 37-bar code.
  const auto damage = [](std::string letters, std::initializer_list<int> triples, int first) {
    for (int t : triples) {
      char& c = letters[first + 3 * t + 1];
      c = c == 'T' ? 'F' : 'T';
    }
    return letters;
  };
  const std::string good69 = fields69(kFields);
  // Four symbol errors of the 69-bar code are corrected, a fifth is beyond it: status 5.
  auto reads = readFourState(drawPostal(daftSymbol(damage(good69, {1, 6, 12, 19}, 0))), 99);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, kFieldsText);
  // Triple 15 is the fifth error. Eight check words can correct at most 8 / 2 = 4 symbols, whether
  // these hold data, as 1, 6 and 19 do, or check words, as 12 and 15 do.
  reads = readFourState(drawPostal(daftSymbol(damage(good69, {1, 6, 12, 15, 19}, 0))), 99);
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(lastStatus, 5);

  // Two triples of the 37-bar code.
  const std::string good37 = fourStateLetters(zintPostal(BARCODE_AUSPOST, "56439111"));
  // With first at 2, triples 2 and 9 change letters 9 and 30.
  reads = readFourState(drawPostal(daftSymbol(damage(good37, {2, 9}, 2))), 37);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, good37);
  // A third damaged triple goes past the limit of this shorter code.
  reads = readFourState(drawPostal(daftSymbol(damage(good37, {2, 5, 9}, 2))), 37);
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(lastStatus, 5);
}

TEST_F(FourStateRead, A37BarSymbolIsReadTurnedOrRefusedByItsFrame) {
  const std::string good37 = fourStateLetters(zintPostal(BARCODE_AUSPOST, "56439111"));
  // Upside down it frames only when turned back.
  auto reads = readFourState(drawPostal(daftSymbol(good37), {8, 180.0}), 37);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, good37);
  EXPECT_EQ(decoder().reversed, 1);
  // Framed by A, T neither way.
  std::string unframed = good37;
  // Both ends have to change: in the turned reading letter 36 comes first, and F stays F when
  // turned.
  unframed[0] = 'F';
  unframed[36] = 'F';
  EXPECT_TRUE(readFourState(drawPostal(daftSymbol(unframed)), 37).empty());
}

TEST_F(FourStateRead, InvertedModeReadsWhiteOnBlackAndLeavesTheCallersImage) {
  const auto m = zintPostal(BARCODE_AUSPOST, "56439111");
  PostalDraw style;
  style.lightOnDark = true;
  const cv::Mat image = drawPostal(m, style);
  // A plain Mat copy shares its pixels, so it takes a clone to show whether the reader wrote to
  // the caller's image.
  const cv::Mat before = image.clone();
  auto reads = read(image, postalOptions(17, 37, 2));
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, fourStateLetters(m));
  // The largest difference of any pixel; 0 means that none changed.
  EXPECT_EQ(cv::norm(image, before, cv::NORM_INF), 0.0);
  // The same image gives nothing with option19 at 1, so the read above depended on the inverted
  // mode.
  EXPECT_TRUE(read(image, postalOptions(17, 37, 1)).empty());
}

TEST(FourStateFormats, ReedSolomonAndFieldsOnTheirOwn) {
  // A clean codeword, one with two errors, and one beyond repair (left unchanged).
  const std::string letters = fields69(kFields);
  // 69 letters and the terminating zero.
  char buffer[70];
  std::memcpy(buffer, letters.c_str(), 70);
  EXPECT_EQ(FourStateRS_CheckStartStop(buffer), 0);
  EXPECT_EQ(FourStateRS_Correct69(nullptr, buffer), 0);
  // Letters 10 and 40 lie in triples 3 and 13, one data and one check symbol, hence the 2 returned
  // below.
  buffer[10] = buffer[10] == 'T' ? 'A' : 'T';
  buffer[40] = buffer[40] == 'T' ? 'A' : 'T';
  EXPECT_EQ(FourStateRS_Correct69(nullptr, buffer), 2);
  EXPECT_EQ(std::string(buffer, 69), letters);
  uint8_t codeword[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  int32_t count = 0;
  // The failure code comes back both as the result and through count.
  EXPECT_EQ(FourStateRS_RSDecode(6, 5, codeword, &count), -13);
  EXPECT_EQ(count, -13);
  // Turned letters are turned back.
  const std::string turned = turnedLetters(letters);
  std::memcpy(buffer, turned.c_str(), 70);
  EXPECT_EQ(FourStateRS_CheckStartStop(buffer), 0);
  EXPECT_EQ(std::string(buffer, 69), letters);
  // With T in front the string starts neither with FAT nor with the FDT of a turned symbol, so no
  // frame is found.
  buffer[0] = 'T';
  EXPECT_EQ(FourStateRS_CheckStartStop(buffer), -1);
  // Leading zeros and the widest field.
  TL_Decoder* d = new TL_Decoder{};
  // The result is the length of the text, its leading line break included.
  EXPECT_EQ(FourStateRS_FormatFields(d, letters.c_str()),
            static_cast<int32_t>(std::strlen(kFieldsText)));
  EXPECT_STREQ(d->text, kFieldsText);
  delete d;
}

// Hosts call the readers from their own threads, whose stacks may be small.
TEST(FourStateFormats, CorrectsOnAThreadWithA64KbStack) {
  const std::string letters = fields69(kFields);
  char buffer[70];
  std::memcpy(buffer, letters.c_str(), 70);
  // Letter 20 lies in triple 6: one wrong symbol, so one correction.
  buffer[20] = buffer[20] == 'D' ? 'F' : 'D';
  // -1 cannot pass for the expected count, so the check below also shows that the lambda ran.
  int32_t corrected = -1;
  ASSERT_TRUE(velk::test::runOnSmallStack(
      64 * 1024, [&] { corrected = FourStateRS_Correct69(nullptr, buffer); }));
  EXPECT_EQ(corrected, 1);
  EXPECT_EQ(std::string(buffer, 69), letters);
}

}  // namespace
}  // namespace velk::codes::testing
