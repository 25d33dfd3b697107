// Symbols made by libzint, decoded by the back end to the bytes that were encoded.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>

#include "backend_fixture.h"

using namespace velk::test;
using namespace std::string_literals;

namespace {

// Data codewords as read and corrected, to see which encodation zint chose.
std::vector<uint8_t> dataCodewords(const BackendResult& r) {
  // The data codewords stand first in the work area. Stopping at totalData leaves out the check
  // codewords, where a value equal to a latch would mean nothing.
  return std::vector<uint8_t>(r.work->codewords, r.work->codewords + r.work->totalData);
}
bool contains(const std::vector<uint8_t>& v, uint8_t c) {
  return std::find(v.begin(), v.end(), c) != v.end();
}

TEST(ZintSymbols, EveryOneOfTheThirtySizes) {
  for (int size = 1; size <= 30; ++size) {
    // Mixed text that fits the smallest sizes and spreads into several blocks in the large.
    std::string text;
    // Size 1 asks for 2 characters ("0Y"), size 2 for 8 ("0Y1x2x3Y"), size 30 for 1800. That is
    // more than the smaller symbols hold, so the comparison below uses the text as encodeFitting
    // leaves it.
    for (int i = 0; text.size() < static_cast<size_t>(size * size * 2); ++i)
      text += std::to_string(i) + (i % 3 ? "x" : "Y");
    const ModuleMatrix m = encodeFitting(text, size);
    ASSERT_TRUE(m.ok()) << size;
    const BackendResult r = decodeMatrix(m);
    EXPECT_TRUE(r.validSize) << m.rows << "x" << m.cols;
    // An undamaged matrix must need no repair. Without this check, error correction could hide a
    // few modules read from wrong positions.
    EXPECT_EQ(r.corrected, 0) << m.rows << "x" << m.cols;
    EXPECT_EQ(r.output, "]d1" + text) << m.rows << "x" << m.cols;
  }
}

// The name becomes the suffix of the generated test, so it must be unique and made of letters and
// digits only.
struct EncodationCase {
  const char* name;
  std::string data;
  int latch;  // the latch codeword that shows the encodation, 0 for plain ASCII
};

class Encodations : public ::testing::TestWithParam<EncodationCase> {};

TEST_P(Encodations, DecodeToTheEncodedBytes) {
  const auto& c = GetParam();
  const ModuleMatrix m = encodeDataMatrix(c.data);
  ASSERT_TRUE(m.ok()) << m.error;
  const BackendResult r = decodeMatrix(m);
  ASSERT_EQ(r.corrected, 0);
  // If zint chose another encodation the bytes could still come out right while the decoder branch
  // under test never ran; the latch codeword proves that it did. Plain ASCII has no latch to look
  // for.
  if (c.latch) {
    EXPECT_TRUE(contains(dataCodewords(r), c.latch)) << "zint chose another encodation";
  }
  EXPECT_EQ(r.output, "]d1" + c.data);
  // The length includes the three-character identifier: the 24 characters of the "Ascii" case give
  // 27.
  EXPECT_EQ(r.work->outputLength, static_cast<int>(c.data.size()) + 3);
}

// Strings with zero bytes need the s suffix, because a plain literal would end at the first zero.
// The long Base 256 case has 303 bytes, past the 249 that a one-codeword length field can state.
INSTANTIATE_TEST_SUITE_P(
    Modes, Encodations,
    ::testing::Values(
        EncodationCase{"Ascii", "Hello, World! 0123456789", 0},
        EncodationCase{"UpperShift", "caf\xE9 ok", 235},
        EncodationCase{"C40", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ABCDEFGHIJ", 230},
        EncodationCase{"C40Shifts", "ABCDEFGHIJKLMN!OPQRSTUV\x01WXYZ0123456789abcdefGHIJKLMNOPQ",
                       230},
        EncodationCase{"C40UpperShift", "ABCDEFGHIJKLMNOP\xC1\xC2QRSTUVWXYZ0123456789ABCDEF", 230},
        EncodationCase{"TextShifts", "the Quick brown fox, jumps over the lazy dog! 0123456789",
                       239},
        EncodationCase{"Text", "the quick brown fox jumps over the lazy dog 0123456789", 239},
        EncodationCase{"X12", "ABC*DEF>GHI\rJKL*MNO>PQR\rSTU*VWX>YZ0\r123*456>789\r", 238},
        EncodationCase{"Edifact", "A.B/C:D;E<F=G?H@I.J/K:L;M<N=O?P@Q.R/S:T;U<V=W?X@", 240},
        EncodationCase{"Base256",
                       "\x00\x01\x02\x80\xFF\xFE\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99"s, 231},
        EncodationCase{"Base256Long", std::string(300, '\xA5') + "\x00\x10\x7F"s, 231}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZintSymbols, ScratchedModulesAreRepaired) {
  std::string text = "SERIAL 0042-7731-AB LOT 2026/12 EXP 2029-01";
  const ModuleMatrix m = encodeFitting(text, 9);  // 26 x 26, 28 check codewords
  ASSERT_TRUE(m.ok());
  ModuleMatrix scratched = m;
  // Two rows by ten columns, so 20 modules are inverted while the original stays intact for
  // comparison.
  for (int r = 6; r < 8; ++r)
    for (int c = 4; c < 14; ++c) scratched.at(r, c) ^= 1;  // a short band
  // The codewords the band touches, from the module positions of each codeword.
  auto work = readCodewords(m);
  int touched = 0;
  for (int k = 0; k < work->codewordsRead; ++k) {
    bool hit = false;
    for (int bit = 0; bit < 8; ++bit) {
      // The log keeps 16 numbers per codeword, a row and a column for each of its 8 bits. Its rows
      // count from the bottom, the matrix's from the top: in 26 rows, logged row 19 is 25 - 19 =
      // 6, the first row of the band.
      const int row = m.rows - 1 - work->moduleLog[k * 16 + 2 * bit];
      const int col = work->moduleLog[k * 16 + 2 * bit + 1];
      hit = hit || (row >= 6 && row < 8 && col >= 4 && col < 14);
    }
    // A codeword adds one however many of its modules were hit, because correction works on whole
    // codewords.
    touched += hit;
  }
  ASSERT_GT(touched, 2);
  // With 28 check codewords, at most 28 / 2 = 14 wrong codewords can be repaired; the band has to
  // stay within that.
  ASSERT_LE(touched, 14);
  const BackendResult r = decodeMatrix(scratched);
  // Inverting a module always changes its codeword, so the number of repairs must equal the number
  // touched exactly.
  EXPECT_EQ(r.corrected, touched);
  EXPECT_EQ(r.output, "]d1" + text);

  ModuleMatrix ruined = m;  // half the data region inverted: beyond any correction
  // Inverts 12 x 24 = 288 of the 576 data modules and leaves the border alone, so the failure
  // comes from the codewords and not from a broken outline.
  for (int r = 1; r < 13; ++r)
    for (int c = 1; c < 25; ++c) ruined.at(r, c) ^= 1;
  const BackendResult bad = decodeMatrix(ruined);
  // A negative count means that correction failed, and then no partial text may come out.
  EXPECT_LT(bad.corrected, 0);
  EXPECT_TRUE(bad.output.empty());
}

TEST(ZintSymbols, Gs1StartsWithFnc1AndSeparatesFields) {
  ZintRequest q;
  q.symbology = BARCODE_DATAMATRIX;
  q.inputMode = GS1_MODE;
  q.data = "[01]09501101530003[10]ABC123[21]XYZ";
  const ModuleMatrix m = encodeWithZint(q);
  ASSERT_TRUE(m.ok()) << m.error;
  const BackendResult r = decodeMatrix(m);
  // The brackets are not encoded. Field 01 has a fixed length and needs no separator, field 10
  // varies and ends with 0x1D, and the last field needs none. The literal is split after \x1D
  // because the escape would otherwise swallow the digits 21.
  EXPECT_EQ(r.output,
            "]d2"
            "0109501101530003"
            "10ABC123\x1D"
            "21XYZ");
}

TEST(ZintSymbols, EciRaisesTheIdentifierAndIsEscaped) {
  ZintRequest q;
  q.symbology = BARCODE_DATAMATRIX;
  q.eci = 26;  // UTF-8
  q.data = "\xC3\xA9t\xC3\xA9";
  const ModuleMatrix m = encodeWithZint(q);
  ASSERT_TRUE(m.ok()) << m.error;
  const BackendResult r = decodeMatrix(m);
  // The escape is a backslash and six digits, so 26 is written as 000026 ahead of the unchanged
  // data bytes.
  EXPECT_EQ(r.output, "]d4\\000026" + q.data);

  // The request is reused with a new designator and new data. Number 26 fits in one codeword, so
  // this half covers the longer form.
  q.eci = 899;  // two-codeword designator
  q.data = "\x01\x02\x03";
  const BackendResult wide = decodeMatrix(encodeWithZint(q));
  EXPECT_EQ(wide.output, "]d4\\000899" + q.data);
}

TEST(ZintSymbols, StructuredAppendReportsPositionCountAndFile) {
  // The first and the last place of a set of three; positions are reported counting from 1.
  for (int index : {1, 3}) {
    ZintRequest q;
    q.symbology = BARCODE_DATAMATRIX;
    q.appendIndex = index;
    q.appendCount = 3;
    q.appendId = "1001";  // file identification 1 and 1 in zint's "id1id2" numbering
    q.data = "PART" + std::to_string(index);
    const ModuleMatrix m = encodeWithZint(q);
    ASSERT_TRUE(m.ok()) << m.error;
    const BackendResult r = decodeMatrix(m);
    EXPECT_EQ(r.output, "]d1" + q.data);
    EXPECT_EQ(r.work->appendPosition, index);
    EXPECT_EQ(r.work->appendCount, 3);
    EXPECT_GE(r.work->fileId1, 1);
    EXPECT_GE(r.work->fileId2, 1);
  }
}

TEST(ZintSymbols, ReaderProgramming) {
  ZintRequest q;
  q.symbology = BARCODE_DATAMATRIX;
  q.outputOptions = READER_INIT;
  q.data = "SETUP 42";
  const ModuleMatrix m = encodeWithZint(q);
  ASSERT_TRUE(m.ok()) << m.error;
  const BackendResult r = decodeMatrix(m);
  EXPECT_EQ(r.output, "]d1SETUP 42");
  EXPECT_EQ(r.work->readerProgramming, 1);
  // A count of -1 marks a symbol that belongs to no structured append set.
  EXPECT_EQ(r.work->appendCount, -1);
}

TEST(ZintSymbols, MacroHeadersAroundTheText) {
  // zint compresses a leading "[)>\x1E05\x1D ... \x1E\x04" into the macro codeword.
  const std::string text =
      "[)>\x1E"
      "05\x1D"
      "ABC123\x1E\x04";
  const BackendResult r = decodeMatrix(encodeDataMatrix(text));
  EXPECT_EQ(r.output, "]d1" + text);
  // The text alone cannot show this, since a header spelled out character by character would
  // decode to the same string.
  EXPECT_EQ(r.work->codewords[0] == 236 ? 1 : 0, 1) << "zint did not use the macro codeword";
}

}  // namespace
