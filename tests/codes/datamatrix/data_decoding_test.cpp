/*
 * Feeds hand-made data codewords straight to DM_DecodeData, with no symbol, mapping or error
 * correction before it, and compares the bytes and header fields it leaves in SymbolWork. The
 * table of streams goes through decode(), which fills a new work object on each call. The tests on
 * stale data fill the work object themselves, because they need bytes beyond totalData or several
 * runs on one buffer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codes/datamatrix/symbol.h"

using namespace velk::codes::datamatrix;

namespace {

struct Decoded {
  std::string output;  // identifier and text, exact bytes
  std::unique_ptr<SymbolWork> work;
};

// Only the codewords and totalData are set before the data stage runs. The stream must fit the
// codeword array; the longest one here has 2001 entries.
Decoded decode(const std::vector<int>& data) {
  Decoded d{"", std::make_unique<SymbolWork>()};
  for (size_t i = 0; i < data.size(); ++i) d.work->codewords[i] = static_cast<uint8_t>(data[i]);
  d.work->totalData = static_cast<int32_t>(data.size());
  DM_DecodeData(*d.work);
  // The length is passed explicitly because decoded text can hold zero bytes; the terminator
  // checked next lies just behind the counted bytes.
  d.output.assign(d.work->output, d.work->outputLength);
  EXPECT_EQ(d.work->output[d.work->outputLength], '\0');
  return d;
}

// Base 256 codeword for byte value at 1-based stream position p.
int randomised(int value, int p) { return (value + (149 * p) % 255 + 1) % 256; }

struct StreamCase {
  const char* name;
  std::vector<int> codewords;
  // A literal with a zero byte needs the s suffix, or the string would end there.
  std::string expected;
};

class HandWrittenStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(HandWrittenStreams, DecodeToExactBytes) {
  const auto& c = GetParam();
  EXPECT_EQ(decode(c.codewords).output, c.expected);
}

using namespace std::string_literals;

// ECI numbers take one to three codewords: 27 gives 27 - 1 = 26; 130 5 gives 2 x 254 + 4 + 127 =
// 639; 193 2 3 gives 1 x 64516 + 1 x 254 + 2 + 16383 = 81155. In the Base 256 cases the latch 231
// is stream position 1, so the length sits at position 2 and the bytes start at 3. Length 0 runs
// to the end of the data, and a length of 9 with one byte left yields just that byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandWrittenStreams,
    ::testing::Values(
        StreamCase{"Ascii", {66, 67, 68}, "]d1ABC"}, StreamCase{"DigitPair", {142}, "]d112"},
        StreamCase{"PadEndsText", {66, 129, 67, 68}, "]d1A"},
        StreamCase{"ZeroCodewordIsByte255", {0}, "]d1\xFF"s},
        StreamCase{"FnC1First", {232, 66}, "]d2A"},
        StreamCase{"FnC1Second", {66, 232, 67}, "]d3AB"},
        StreamCase{"FnC1Elsewhere",
                   {66, 67, 232, 68},
                   "]d1AB\x1D"
                   "C"s},
        StreamCase{"Eci", {241, 27, 66}, "]d4\\000026A"},
        StreamCase{"EciAfterFnc1", {232, 241, 27}, "]d5\\000026"},
        StreamCase{"EciTwoCodewords", {241, 130, 5}, "]d4\\000639"},
        StreamCase{"EciThreeCodewords", {241, 193, 2, 3}, "]d4\\081155"},
        StreamCase{"EciInvalidEnds", {66, 241, 0, 67}, "]d1A"},
        StreamCase{"EciDesignatorAbove127Ends", {66, 241, 208, 67}, "]d1A"},
        StreamCase{"EciBeyondSixDigitsEnds", {66, 241, 207, 254, 254, 67}, "]d1A"},
        StreamCase{"EciLargestNumber", {241, 207, 63, 129}, "]d4\\999999"},
        StreamCase{"EciCutShort", {66, 241, 130}, "]d1A"},
        StreamCase{"UpperShift", {235, 66}, "]d1\xC1"s},
        StreamCase{"UpperShiftInvalid", {66, 235, 200, 67}, "]d1A"},
        StreamCase{"UpperShiftAtEnd", {66, 235}, "]d1A"},
        StreamCase{"HeaderInsideDataEnds", {66, 233, 67}, "]d1A"},
        StreamCase{"UndefinedEnds", {66, 250, 67}, "]d1A"},
        StreamCase{"Macro05",
                   {236, 66},
                   "]d1[)>\x1E"
                   "05\x1D"
                   "A\x1E\x04"s},
        StreamCase{"Macro06",
                   {237},
                   "]d1[)>\x1E"
                   "06\x1D\x1E\x04"s},
        // 1 x 256 + 89 - 1 = 344: shift 1, byte 8, "K"
        StreamCase{"C40ShiftOne", {230, 1, 89}, "]d1\x08K"s},
        // "AIM" = values 14 22 26: 1600 x 14 + 40 x 22 + 26 + 1 = 91 x 256 + 11
        StreamCase{"C40Triple", {230, 91, 11, 254, 66}, "]d1AIMA"},
        StreamCase{"C40OddCodewordBackToAscii", {230, 91, 11, 66}, "]d1AIMA"},
        StreamCase{"TextTriple", {239, 91, 11}, "]d1aim"},
        // C40 upper shift: shift 2, value 30, then basic "A": values 1 30 14
        StreamCase{"C40UpperShift", {230, 10, 255}, "]d1\xC1"s},
        // X12: CR * > (values 0 1 2), then " 0A" (3 4 14)
        StreamCase{"X12", {238, 0, 43, 19, 111}, "]d1\r*> 0A"},
        // EDIFACT "ABC" + unlatch: 1,2,3,31 -> 000001 000010 000011 011111
        StreamCase{"EdifactUnlatchLast", {240, 4, 32, 223, 66}, "]d1ABCA"},
        // "A" then unlatch in the second value: resumes two codewords after the group start
        StreamCase{"EdifactUnlatchSecond", {240, 5, 240, 67, 66}, "]d1ABA"},
        StreamCase{"EdifactShortTailIsAscii",
                   {240, 4, 32, 195, 66, 67},
                   "]d1ABC"
                   "CAB"},
        StreamCase{
            "Base256",
            {231, randomised(3, 2), randomised(0, 3), randomised(65, 4), randomised(255, 5), 67},
            "]d1\x00"
            "A\xFF"
            "B"s},
        StreamCase{"Base256ToEnd",
                   {231, randomised(0, 2), randomised(1, 3), randomised(2, 4)},
                   "]d1\x01\x02"s},
        StreamCase{"Base256LengthPastEnd", {231, randomised(9, 2), randomised(7, 3)}, "]d1\x07"s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataDecoding, StructuredAppendHeader) {
  // 0x21 packs two nibbles: the high one gives position 2 + 1 = 3, the low one the count 17 - 1 =
  // 16. The FNC1 behind the four header codewords still counts as first, hence "]d2".
  const Decoded d = decode({233, 0x21, 17, 42, 232, 66});
  EXPECT_EQ(d.output, "]d2A");
  EXPECT_EQ(d.work->appendPosition, 3);
  EXPECT_EQ(d.work->appendCount, 16);
  EXPECT_EQ(d.work->fileId1, 17);
  EXPECT_EQ(d.work->fileId2, 42);
}

TEST(DataDecoding, HeadersNeverReadPastTheData) {
  // The header needs three more codewords; stale bytes behind the data must not be used.
  auto work = std::make_unique<SymbolWork>();
  const uint8_t stale[] = {233, 0x21, 17, 42, 66};
  std::copy(std::begin(stale), std::end(stale), work->codewords);
  // Only 233 and 0x21 count as data. The bytes behind them would complete a plausible header, so
  // reading too far would show up as a count of 16 and a file id of 17.
  work->totalData = 2;
  DM_DecodeData(*work);
  EXPECT_EQ(std::string(work->output, work->outputLength), "]d1");
  EXPECT_EQ(work->appendCount, -1);
  EXPECT_EQ(work->fileId1, -1);
}

TEST(DataDecoding, NoHeaderLeftFromAnEarlierSymbol) {
  auto work = std::make_unique<SymbolWork>();
  work->codewords[0] = 233;
  work->codewords[1] = 0x21;
  work->codewords[2] = 1;
  work->codewords[3] = 2;
  work->codewords[4] = 66;
  work->totalData = 5;
  DM_DecodeData(*work);
  EXPECT_EQ(work->appendCount, 16);
  // Codewords 1 to 4 still hold the old header values, so the -1 results below show that the
  // fields are reset on each run.
  work->codewords[0] = 234;  // reader programming, same buffer
  DM_DecodeData(*work);
  EXPECT_EQ(work->appendCount, -1);
  EXPECT_EQ(work->appendPosition, -1);
  EXPECT_EQ(work->readerProgramming, 1);
  work->codewords[0] = 66;
  DM_DecodeData(*work);
  EXPECT_EQ(work->readerProgramming, 0);
  // With 66 in front, the old header bytes are plain ASCII codewords, each one above its
  // character: 0x21 is a space, 1 is byte 0 and 2 is byte 1.
  EXPECT_EQ(std::string(work->output, work->outputLength),
            "]d1A \x00\x01"
            "A"s);
}

TEST(DataDecoding, OutputEndsAtTheLimit) {
  // ECI escapes write seven bytes per two codewords and can outgrow the output.
  std::vector<int> stream;
  // Each pair becomes a backslash and six digits, so the full text would take 7000 bytes plus the
  // identifier.
  for (int i = 0; i < 1000; ++i) {
    stream.push_back(241);
    stream.push_back(27);
  }
  const Decoded d = decode(stream);
  // One byte of the limit is kept for the terminator that decode() checks.
  EXPECT_EQ(d.work->outputLength, kOutputLimit - 1);
  EXPECT_TRUE(d.work->outputTruncated);
  EXPECT_EQ(d.output.substr(0, 10), "]d4\\000026");

  // A macro symbol keeps its trailer even when the text is cut.
  stream.insert(stream.begin(), 236);
  // The two trailer bytes must fit within the same limit, so the text has to stop earlier than
  // without the macro.
  const Decoded macro = decode(stream);
  EXPECT_EQ(macro.work->outputLength, kOutputLimit - 1);
  EXPECT_EQ(macro.output.substr(macro.output.size() - 2), "\x1E\x04");
}

}  // namespace
