// zint and OpenCV symbols written straight into the value grid: format, mask, codewords,
// blocks and bit stream for every version and level, mirrored reading, ECI, GS1, structured
// append, and injected codeword errors.
#include <gtest/gtest.h>
#include <zint.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <random>

#include "qr_codec_fixture.h"
#include "support/small_stack.h"

using namespace velk::codes;
using namespace velk::codes::testing;
using velk::test::encodeQr;
using velk::test::ModuleMatrix;
using velk::test::QrSymbolRequest;

namespace {

// A payload of one kind sized for the symbol's data codewords; mixed for the larger symbols.
std::string payloadFor(int kind, int dataCodewords) {
  const std::string digits = "31415926535897932384626433832795";
  const std::string alnum = "HELLO QR $%*+-./:WORLD 0123";
  const std::string bytes = "velk64 reads qr codes";
  const std::string kanji = "\xE6\xBC\xA2\xE5\xAD\x97\xE6\x97\xA5\xE6\x9C\xAC";  // 漢字日本
  // Joins count pieces of step bytes, wrapping at the end of the unit. The step must divide the
  // unit's size, or a piece is cut short: the 12-byte kanji unit with step 3 yields whole UTF-8
  // characters.
  auto repeat = [](const std::string& unit, size_t count, size_t step) {
    std::string out;
    for (size_t i = 0; out.size() < count * step; ++i)
      out += unit.substr((i * step) % unit.size(), step);
    return out.substr(0, count * step);
  };
  const int d = dataCodewords;
  if (kind == 4 && d < 40) kind = 0;
  // The sizes stay below the symbol's capacity to leave room for mode and count bits: two digits
  // take under 7 bits, an alphanumeric character 5.5, and a kanji 13 of the 32 bits that four
  // codewords offer.
  switch (kind) {
    case 0:
      return repeat(digits, size_t(d * 2), 1);
    case 1:
      return repeat(alnum, size_t(d), 1);
    case 2:
      return repeat(bytes, size_t(d / 2), 1);
    case 3:
      return repeat(kanji, size_t(std::max(1, d / 4)), 3);
    default:
      // Kanji only alone: beside other text zint may put it into byte segments.
      return repeat(digits, size_t(d / 2), 1) + repeat(alnum, size_t(d / 4), 1) + "Qr-Code/" +
             repeat(bytes, size_t(d / 8), 1);
  }
}

// Tries mirror 0 and then mirror 1 by default; a test that needs one reading's own return code
// narrows the range.
int decodeMatrix(QrWork& w, const ModuleMatrix& m, int first = 0, int last = 1) {
  loadMatrix(w, m);
  return decodeSampledQr(w, first, last);
}

TEST(GridSeam, EveryVersionAndLevelGivesTextVersionLevelAndMask) {
  auto w = newWork();
  for (int v = 1; v <= 40; ++v)
    for (int level = 0; level < 4; ++level) {
      SCOPED_TRACE("version " + std::to_string(v) + " level " + std::to_string(level));
      QrSymbolRequest q;
      // Kind and mask change with version and level, so the 160 symbols cover all of both: version
      // 1 uses masks 4 to 7, version 2 masks 0 to 3. The request counts levels from 1, the loop
      // from 0.
      const int kind = (v + level) % 5;
      q.version = v;
      q.level = level + 1;
      q.mask = (v * 4 + level) % 8;
      q.inputMode = UNICODE_MODE;
      int data = 0;
      {
        // The data codewords of this version and level, as the block table gives them.
        static const int kData1[4] = {19, 16, 13, 9};
        data = v == 1 ? kData1[level] : v * v * 3;  // a rough size; zint refuses what does not fit
      }
      ModuleMatrix m;
      // Shrinks the payload by a quarter until zint accepts it. From 9 the sizes run 9, 6, 4, 3,
      // 2, 1 and then 0, which ends the loop with the last error still in m for the assertion
      // below.
      for (int size = data; size > 0; size = size * 3 / 4) {
        q.data = payloadFor(kind, size);
        m = encodeQr(q);
        if (m.ok()) break;
      }
      ASSERT_TRUE(m.ok()) << m.error;
      // Shows that zint kept the requested version: 21 modules a side for version 1, 177 for
      // version 40.
      ASSERT_EQ(m.rows, 17 + 4 * v);
      ASSERT_EQ(decodeMatrix(*w, m), 0);
      EXPECT_EQ(textAfterId(*w), utf16(q.data));
      EXPECT_EQ(identifier(*w), u"]Q1");
      EXPECT_EQ(w->version, v);
      EXPECT_EQ(w->level, "LMQH"[level]);
      EXPECT_EQ(w->mask, q.mask);
      EXPECT_EQ(w->correctedTotal, 0);
      EXPECT_EQ(w->mirrored, 0);
    }
}

TEST(GridSeam, EachForcedMaskIsRemoved) {
  auto w = newWork();
  for (int mask = 0; mask < 8; ++mask) {
    QrSymbolRequest q;
    q.data = "MASK " + std::to_string(mask) + " 0123456789";
    q.version = 3;
    q.level = 2;
    q.mask = mask;
    const ModuleMatrix m = encodeQr(q);
    ASSERT_TRUE(m.ok()) << m.error;
    ASSERT_EQ(decodeMatrix(*w, m), 0) << mask;
    EXPECT_EQ(w->mask, mask);
    EXPECT_EQ(textAfterId(*w), utf16(q.data));
  }
}

TEST(GridSeam, TransposedMatrixDecodesOnMirrorOneOnly) {
  auto w = newWork();
  QrSymbolRequest q;
  q.data = "MIRRORED 2024";
  q.version = 8;
  const ModuleMatrix m = encodeQr(q);
  ASSERT_TRUE(m.ok());
  // The grid is loaded anew before each attempt, so none depends on what an earlier one left in
  // the work area.
  loadMatrix(*w, m, true);
  EXPECT_NE(decodeSampledQr(*w, 0, 0), 0);
  loadMatrix(*w, m, true);
  ASSERT_EQ(decodeSampledQr(*w, 1, 1), 0);
  EXPECT_EQ(w->mirrored, 1);
  loadMatrix(*w, m, true);
  // With both mirrors allowed, the failure on mirror 0 shown above must not end the attempt;
  // mirror 1 still has to run and set the flag.
  ASSERT_EQ(decodeSampledQr(*w, 0, 1), 0);
  EXPECT_EQ(w->mirrored, 1);
  EXPECT_EQ(textAfterId(*w), u"MIRRORED 2024");
  // The unmirrored matrix is not read on mirror 1.
  loadMatrix(*w, m);
  EXPECT_NE(decodeSampledQr(*w, 1, 1), 0);
}

TEST(GridSeam, EciDesignatorBecomesBackslashAndSixDigits) {
  auto w = newWork();
  QrSymbolRequest q;
  // The literal is split because a hex escape takes in every hex digit that follows, and the final
  // letter e is one.
  q.data =
      "Gr\xC3\xBC\xC3\x9F"
      "e";
  q.inputMode = UNICODE_MODE;
  q.eci = 26;
  const ModuleMatrix m = encodeQr(q);
  ASSERT_TRUE(m.ok()) << m.error;
  ASSERT_EQ(decodeMatrix(*w, m), 0);
  EXPECT_EQ(identifier(*w), u"]Q2");
  EXPECT_EQ(textAfterId(*w), u"\\000026" + units(q.data));
}

TEST(GridSeam, Gs1GivesQ3WithGroupSeparatorBetweenFields) {
  auto w = newWork();
  // The first tail fits the alphanumeric set. The second has lower-case letters, which that set
  // lacks, and a percent sign, which must come out as itself and not as a separator.
  for (const char* tail : {"ABC123", "abc%12"}) {
    QrSymbolRequest q;
    q.data = std::string("[01]09501101530003[10]") + tail + "[21]XYZ9";
    q.gs1 = true;
    const ModuleMatrix m = encodeQr(q);
    ASSERT_TRUE(m.ok()) << m.error;
    ASSERT_EQ(decodeMatrix(*w, m), 0);
    EXPECT_EQ(identifier(*w), u"]Q3");
    // Field 01 has a fixed length, so field 10 follows it directly. Field 10 varies in length and
    // needs the separator 0x1D before field 21. That literal is split too, since the digits 21
    // would otherwise join the escape.
    EXPECT_EQ(textAfterId(*w),
              u"0109501101530003"
              u"10" +
                  units(tail) +
                  u"\x1D"
                  u"21XYZ9");
  }
}

TEST(GridSeam, StructuredAppendIsRefused) {
  auto w = newWork();
  QrSymbolRequest q;
  q.data = "PART ONE";
  q.appendIndex = 1;
  q.appendCount = 2;
  const ModuleMatrix m = encodeQr(q);
  ASSERT_TRUE(m.ok()) << m.error;
  // Mirror 0 only: the transposed reading fails on its own stage, and the last mirror's code
  // is the attempt's.
  EXPECT_EQ(decodeMatrix(*w, m, 0, 0), 10);
}

TEST(GridSeam, LargestSymbolHolds7089Digits) {
  auto w = newWork();
  QrSymbolRequest q;
  // The digits fill 40-L to the last bit: 2363 groups of three at 10 bits, plus 4 mode and 14
  // count bits, make 23648 bits or 2956 codewords, with no room for a terminator. The i / 10 term
  // shifts each run of ten, so a lost or repeated run shows up in the text.
  for (int i = 0; i < 7089; ++i) q.data.push_back(char('0' + (i * 7 + i / 10) % 10));
  q.version = 40;
  q.level = 1;
  const ModuleMatrix m = encodeQr(q);
  ASSERT_TRUE(m.ok()) << m.error;
  ASSERT_EQ(decodeMatrix(*w, m), 0);
  // The length includes the three identifier units before the text.
  EXPECT_EQ(w->textLength, 3 + 7089);
  EXPECT_EQ(textAfterId(*w), utf16(q.data));
}

// OpenCV's encoder draws one pixel per module inside a quiet zone.
ModuleMatrix fromOpenCv(const cv::Mat& image) {
  ModuleMatrix m;
  cv::Mat dark = image < 128;
  // The finder patterns reach three corners of the symbol, so the box around the dark pixels is
  // exactly the symbol without its quiet zone.
  const cv::Rect box = cv::boundingRect(dark);
  m.rows = box.height;
  m.cols = box.width;
  m.modules.resize(size_t(m.rows) * m.cols);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) m.at(r, c) = dark.at<uint8_t>(box.y + r, box.x + c) ? 1 : 0;
  return m;
}

TEST(GridSeam, OpenCvEncoderSymbols) {
  struct Case {
    int version;
    cv::QRCodeEncoder::CorrectionLevel level;
    char letter;
    std::string text;
  };
  const Case cases[] = {
      {1, cv::QRCodeEncoder::CORRECT_LEVEL_L, 'L', "hello"},
      {2, cv::QRCodeEncoder::CORRECT_LEVEL_M, 'M', "second encoder 42"},
      {5, cv::QRCodeEncoder::CORRECT_LEVEL_Q, 'Q', "https://example.com/velk64?id=12345"},
      {7, cv::QRCodeEncoder::CORRECT_LEVEL_H, 'H', "VERSION SEVEN WITH VERSION INFORMATION"},
      {12, cv::QRCodeEncoder::CORRECT_LEVEL_M, 'M', std::string(120, 'x') + "end"},
  };
  auto w = newWork();
  for (const Case& c : cases) {
    cv::QRCodeEncoder::Params params;
    params.version = c.version;
    params.correction_level = c.level;
    cv::Mat image;
    cv::QRCodeEncoder::create(params)->encode(c.text, image);
    const ModuleMatrix m = fromOpenCv(image);
    // Guards the cropping as well as the version: a box off by one module would shift every later
    // read.
    ASSERT_EQ(m.rows, 17 + 4 * c.version) << c.text;
    ASSERT_EQ(decodeMatrix(*w, m), 0) << c.text;
    EXPECT_EQ(textAfterId(*w), units(c.text));
    EXPECT_EQ(w->version, c.version);
    EXPECT_EQ(w->level, c.letter);
  }
}

// Decodes the matrix up to its corrected blocks with codewords of the block-ordered stream
// flipped by the caller first.
struct Injection {
  std::unique_ptr<QrWork> w = newWork();
  explicit Injection(const ModuleMatrix& m) {
    loadMatrix(*w, m);
    // These steps keep the decoder's order: the format supplies the level and mask, the mask must
    // be gone before codewords are read, and reading them fills the block fields used below.
    // EXPECT is used because ASSERT cannot return from a constructor.
    EXPECT_EQ(readQrFormat(*w, 0), 0);
    removeQrMask(*w);
    readQrCodewords(*w);
  }
  // Position of codeword j of block b (from 0) in the block-ordered stream; data then EC.
  int at(int b, int j) const {
    // All data codewords come first, block after block, then the check codewords, equally many per
    // block. For 5-Q with 134 codewords, 62 of them data, in 4 blocks, ec is 18; block 2 has 16
    // data codewords, so its first check codeword is at 62 + 2 * 18 = 98.
    const int total = w->codewordCount, data = w->dataCodewords, blocks = w->blockCount;
    const int ec = (total - data) / blocks;
    int dataBefore = 0;
    for (int k = 0; k < b; ++k) dataBefore += blockData(k);
    return j < blockData(b) ? dataBefore + j : data + b * ec + (j - blockData(b));
  }
  int blockData(int b) const {
    int count = 0;
    // blockOf numbers blocks from 1 while b starts at 0. Counting the entries also handles symbols
    // whose blocks differ in length.
    for (int i = 0; i < w->dataCodewords; ++i) count += w->blockOf[i] == b + 1;
    return count;
  }
};

TEST(InjectedErrors, UpToHalfTheCheckCodewordsPerBlock) {
  struct Case {
    int version, level, errors, code, total;
  };
  // 1-H: 17 check codewords (8 correctable); 1-L: 7 (3).
  const Case cases[] = {
      {1, 4, 8, 0, 8}, {1, 4, 9, 4, -13}, {1, 1, 3, 0, 3}, {1, 1, 4, 4, -13}, {1, 4, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.level) + " errors " +
                 std::to_string(c.errors));
    const ModuleMatrix m = qrSymbol(c.version, c.level, "INJECT");
    ASSERT_TRUE(m.ok());
    Injection inj(m);
    const std::vector<uint8_t> before(inj.w->blockOrder, inj.w->blockOrder + inj.w->codewordCount);
    // Every second codeword is hit, so nine errors in 1-H reach position 16 and touch both data (0
    // to 8) and check codewords. The XOR value is never zero, so each hit is a real error.
    for (int e = 0; e < c.errors; ++e) inj.w->blockOrder[inj.at(0, e * 2)] ^= uint8_t(0x5A + e);
    EXPECT_EQ(correctQrBlocks(*inj.w), c.code);
    EXPECT_EQ(inj.w->correctedTotal, c.total);
    if (c.code == 0) {
      // Version 1 has a single block, so the largest correction in a block equals the total. The
      // comparison after it covers the check codewords too, which must also be restored.
      EXPECT_EQ(inj.w->largestCorrection, c.errors);
      EXPECT_TRUE(std::equal(before.begin(), before.end(), inj.w->blockOrder));
      EXPECT_EQ(decodeQrBitStream(*inj.w), 0);
      EXPECT_EQ(textAfterId(*inj.w), u"INJECT");
    } else {
      EXPECT_EQ(inj.w->largestCorrection, -1);
    }
  }
}

// Hosts call the readers from their own threads, whose stacks may be small.
TEST(InjectedErrors, CorrectsOnAThreadWithA64KbStack) {
  const ModuleMatrix m = qrSymbol(40, 4, "SMALL STACK");
  ASSERT_TRUE(m.ok());
  Injection inj(m);
  const std::vector<uint8_t> before(inj.w->blockOrder, inj.w->blockOrder + inj.w->codewordCount);
  // Loads each block to its full capacity, so correction does its heaviest work on the small
  // stack; encoding and loading have already run on the test's own thread.
  for (int b = 0; b < inj.w->blockCount; ++b)
    for (int e = 0; e < inj.w->blockCapacity; ++e) inj.w->blockOrder[inj.at(b, e * 2)] ^= 0x33;
  // Starts at a value that is not success, so a callback that never ran cannot pass.
  int code = -1;
  ASSERT_TRUE(velk::test::runOnSmallStack(64 * 1024, [&] { code = correctQrBlocks(*inj.w); }));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(inj.w->correctedTotal, inj.w->blockCount * inj.w->blockCapacity);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), inj.w->blockOrder));
}

TEST(InjectedErrors, SeededPatternsBeyondCapacityAreRefused) {
  // The fixed seed repeats the same patterns from run to run, though std::shuffle may order them
  // differently in another standard library.
  std::mt19937 rng(22);
  for (int trial = 0; trial < 60; ++trial) {
    const int version = 1 + int(rng() % 10), level = 1 + int(rng() % 4);
    const ModuleMatrix m = qrSymbol(version, level, "BEYOND " + std::to_string(trial));
    ASSERT_TRUE(m.ok());
    Injection inj(m);
    const int blocks = inj.w->blockCount;
    // Rounding down keeps each position inside even the shortest block: 5-Q gives 134 / 4 = 33,
    // for blocks of 33 and 34.
    const int length = inj.w->codewordCount / blocks;  // group-1 length or one less
    const int b = int(rng() % blocks);
    const int errors = inj.w->blockCapacity + 1 + int(rng() % 3);
    std::vector<int> picks(length);
    for (int i = 0; i < length; ++i) picks[i] = i;
    // Shuffled positions are distinct, so two errors cannot fall on one codeword and leave fewer
    // than intended.
    std::shuffle(picks.begin(), picks.end(), rng);
    for (int e = 0; e < errors; ++e)
      inj.w->blockOrder[inj.at(b, picks[e])] ^= uint8_t(1 + rng() % 255);
    // One block beyond its capacity is enough to refuse the whole symbol, even when the others
    // have no errors.
    EXPECT_EQ(correctQrBlocks(*inj.w), 4) << "trial " << trial;
    EXPECT_EQ(inj.w->correctedTotal, -13);
  }
}

TEST(InjectedErrors, Version5QDataComesOutBlockByBlock) {
  const std::string text = "FIVE Q BLOCKS 15 15 16 16";
  const ModuleMatrix m = qrSymbol(5, 3, text);
  ASSERT_TRUE(m.ok());
  Injection inj(m);
  ASSERT_EQ(inj.w->blockCount, 4);
  EXPECT_EQ(inj.w->dataCodewords, 62);
  const int sizes[4] = {inj.blockData(0), inj.blockData(1), inj.blockData(2), inj.blockData(3)};
  EXPECT_EQ(sizes[0], 15);
  EXPECT_EQ(sizes[1], 15);
  EXPECT_EQ(sizes[2], 16);
  EXPECT_EQ(sizes[3], 16);
  // The extra data codewords of group 2 stand after the interleaved ones in reading order.
  EXPECT_EQ(inj.w->blockOf[60], 3);
  // Fifteen rounds over four blocks fill places 0 to 59, which leaves 60 and 61 for the sixteenth
  // codewords of the two longer blocks.
  EXPECT_EQ(inj.w->blockOf[61], 4);
  // One error in every block, the last data codeword of each.
  for (int b = 0; b < 4; ++b) inj.w->blockOrder[inj.at(b, sizes[b] - 1)] ^= 0xFF;
  ASSERT_EQ(correctQrBlocks(*inj.w), 0);
  // The total adds up all four blocks, while the largest correction is per block; the capacity of
  // 9 is half of the 18 check codewords.
  EXPECT_EQ(inj.w->correctedTotal, 4);
  EXPECT_EQ(inj.w->largestCorrection, 1);
  EXPECT_EQ(inj.w->blockCapacity, 9);
  ASSERT_EQ(decodeQrBitStream(*inj.w), 0);
  EXPECT_EQ(textAfterId(*inj.w), utf16(text));
}

}  // namespace
