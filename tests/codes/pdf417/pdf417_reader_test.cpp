/*
 * Checks how the PDF417 calls handle handles, options, result indexes, failures and breaks,
 * without reading real symbols. The search is stood in for by the global pdf417Stage: a test sets
 * the results, failure code or break reason it should give, runs PDF417_Decode, then looks at the
 * returned count, PDF417_GetImageInfo and PDF417_GetInfo, or at what the stage recorded. The
 * fixture makes one reader handle and one instance created from it, and both can decode. Deleting
 * the reader ends the instance too, so tests delete only the reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/common/handle_registry.h"
#include "codes/pdf417/pdf417.h"
#include "codes/pdf417/pdf417_context.h"
#include "fake_pdf417_stage.h"
#include "support/grey_image.h"

namespace velk::codes {
namespace {

using testing::pdf417Stage;
using velk::testing::GreyImage;

constexpr TPDF417_OptMode kDriverOptions{10, 0, 0, 2, 0, 0, 4};

class Pdf417Reader : public ::testing::Test {
 protected:
  // The order matters: creation returns null until the engine flag is set, and another test clears
  // that process-wide flag. The stage is global as well, so it is reset here to keep one test's
  // results or call count out of the next.
  void SetUp() override {
    markCodeEngineStarted();
    pdf417Stage = {};
    handle = PDF417_CreateDecoder(5000, 8000);
    ASSERT_NE(handle, nullptr);
    instance = PDF417_CreateDecOpt(handle, &kDriverOptions);
    ASSERT_NE(instance, nullptr);
  }
  // Also fine after a test has deleted the reader itself, because deletion nulls the variable and
  // a second call on null does nothing.
  void TearDown() override { PDF417_DeleteDecoder(&handle); }

  int32_t decode(TPDF417_DecOpt* i) {
    return PDF417_Decode(i, image.rows, image.cols, image.table());
  }

  TPDF417_DecOpt* handle = nullptr;
  TPDF417_DecOpt* instance = nullptr;
  // 20 rows by 60 columns is large enough to be searched; 5 rows or 52 columns are not.
  GreyImage image{20, 60};
};

TEST(Pdf417ReaderEngine, CreateRefusedUntilTheEngineStarts) {
  // Cleared by hand because an earlier test in the same process may have set it. It stays false
  // afterwards, which is why SetUp sets it each time.
  codeEngineStarted.store(false);
  EXPECT_EQ(PDF417_CreateDecoder(5000, 8000), nullptr);
}

TEST_F(Pdf417Reader, ReaderHandleIsAReadyInstanceWithDefaults) {
  const Pdf417Settings& s = handle->settings;
  EXPECT_EQ(s.maxSymbols, 1);
  EXPECT_EQ(s.preset, 2);
  EXPECT_EQ(s.option3, 2);
  EXPECT_EQ(s.codewordTrials, 2);
  EXPECT_EQ(s.edgeRefineLevel, 5);
  EXPECT_EQ(s.option6, 2);
  EXPECT_EQ(s.allowNoStop, 1);
  const TPDF417_ImageInfo* info = PDF417_GetImageInfo(handle);
  EXPECT_STREQ(info->statusText, "ALL_INSPECTED");
  EXPECT_STREQ(info->message, "OK");
  EXPECT_EQ(decode(handle), 0);
  // The side is the larger of the two sizes given, here 8000 out of 5000 and 8000; sizes of 0 and
  // -1 below give 5000.
  EXPECT_EQ(handle->decoder->side, 8000);
  TPDF417_DecOpt* small = PDF417_CreateDecoder(0, -1);
  EXPECT_EQ(small->decoder->side, 5000);
  PDF417_DeleteDecoder(&small);
}

TEST_F(Pdf417Reader, OptionsAndPresets) {
  struct Case {
    TPDF417_OptMode given;
    int32_t maxSymbols, preset, trials, edgeRefine, fitRows, tryAll, step;
    uint8_t option2;
  } const cases[] = {
      {kDriverOptions, 10, 0, 2, 4, 0, 1, 4, 0},
      {{-4, 1, 7, 0, 0, 0, 0}, 0, 1, 2, 2, 0, 0, 2, 1},
      {{1, 2, 0, 0, 0, 0, -1}, 1, 2, 3, 5, 1, 1, 1, 0},
      {{1, 99, 0, 0, 0, 0, 0}, 1, 2, 3, 5, 1, 1, 1, 0},
      {{1, 7, 0, 0, 0, 0, 0}, 1, 7, 2, 5, 1, 1, 2, 0},
      {{1, -3, 0, 0, 0, 0, 9}, 1, -3, 2, 5, 1, 1, 9, 0},
  };
  // Creation normalises what it is given: maxSymbols -4 becomes 0 and preset 99 becomes 2, while
  // presets 7 and -3 are kept. A last entry of 0 or -1 lets the preset choose the step (1 for
  // preset 2, 2 for presets 1 and 7), whereas 4 and 9 are taken as given.
  for (const Case& c : cases) {
    TPDF417_DecOpt* made = PDF417_CreateDecOpt(handle, &c.given);
    ASSERT_NE(made, nullptr);
    const Pdf417Settings& s = made->settings;
    EXPECT_EQ(s.maxSymbols, c.maxSymbols) << c.given.preset;
    EXPECT_EQ(s.preset, c.preset) << c.given.preset;
    EXPECT_EQ(s.codewordTrials, c.trials) << c.given.preset;
    EXPECT_EQ(s.edgeRefineLevel, c.edgeRefine) << c.given.preset;
    EXPECT_EQ(s.fitRowPositions, c.fitRows) << c.given.preset;
    EXPECT_EQ(s.tryAllOffsets, c.tryAll) << c.given.preset;
    EXPECT_EQ(s.option6, c.step) << c.given.preset;
    EXPECT_EQ(s.option2, c.option2) << c.given.preset;
    EXPECT_EQ(s.allowNoStop, 1);
  }
}

TEST_F(Pdf417Reader, ZeroMaxSymbolsRunsAsOne) {
  TPDF417_OptMode options = kDriverOptions;
  options.maxSymbols = 0;
  TPDF417_DecOpt* made = PDF417_CreateDecOpt(handle, &options);
  pdf417Stage.results = 3;
  // The stage offers three results but one is counted. Creation leaves the zero in place; the
  // instance's own setting reads 1 only after this run.
  EXPECT_EQ(decode(made), 1);
  EXPECT_EQ(pdf417Stage.seen.maxSymbols, 0);  // the run keeps the copied value
  EXPECT_EQ(made->settings.maxSymbols, 1);
  EXPECT_EQ(PDF417_GetInfo(made, 1), nullptr);
}

TEST_F(Pdf417Reader, ResultIndexRules) {
  pdf417Stage.results = 3;
  EXPECT_EQ(decode(instance), 3);
  const TPDF417_ImageInfo* info = PDF417_GetImageInfo(instance);
  EXPECT_EQ(info->count, 3);
  EXPECT_STREQ(info->statusText, "All Iinspected");
  EXPECT_STREQ(info->message, "OK");
  // A negative index is treated as 0; an index at or past the count gives null, even below the
  // maxSymbols of 10.
  for (int32_t i : {-5, 0}) EXPECT_STREQ(PDF417_GetInfo(instance, i)->text, "P0") << i;
  EXPECT_STREQ(PDF417_GetInfo(instance, 2)->text, "P2");
  EXPECT_EQ(PDF417_GetInfo(instance, 3), nullptr);
  EXPECT_EQ(PDF417_GetInfo(instance, 10), nullptr);
}

TEST_F(Pdf417Reader, NothingReadHandsOutTheBestFailure) {
  pdf417Stage.failureCode = -8;
  EXPECT_EQ(decode(instance), 0);
  const TPDF417_ImageInfo* info = PDF417_GetImageInfo(instance);
  EXPECT_EQ(info->count, 0);
  EXPECT_EQ(info->rejectCode, -8);
  EXPECT_STREQ(info->message, "RS Correction Error");
  // Index 0 stays non-null with a count of 0, so a caller has to look at the count or rejectCode,
  // not at the pointer, to tell a read symbol from a failure.
  const TPDF417_Info* failure = PDF417_GetInfo(instance, 0);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->rejectCode, -8);
  EXPECT_EQ(failure->located, 1);
  EXPECT_EQ(PDF417_GetInfo(instance, 1), nullptr);
}

TEST_F(Pdf417Reader, BreaksReportNoResults) {
  const struct {
    int32_t reason;
    const char* text;
  } cases[] = {{1, "Timeout"}, {2, "Terminated"}, {7, "*"}};
  // Two results are on offer in each run, so the zero count comes from the break alone. Reason 7
  // has no text of its own and gives "*".
  pdf417Stage.results = 2;
  for (const auto& c : cases) {
    pdf417Stage.breakReason = c.reason;
    EXPECT_EQ(decode(instance), 0);
    const TPDF417_ImageInfo* info = PDF417_GetImageInfo(instance);
    EXPECT_EQ(info->count, 0);
    EXPECT_EQ(info->breakReason, c.reason);
    EXPECT_STREQ(info->statusText, c.text);
    EXPECT_EQ(PDF417_GetInfo(instance, 0)->rejectCode, -1);  // the best failure, not a result
    EXPECT_EQ(PDF417_GetInfo(instance, 1), nullptr);
  }
}

TEST_F(Pdf417Reader, SmallImagesAreNotSearched) {
  pdf417Stage.breakReason = 1;
  pdf417Stage.results = 1;
  // This full-size run leaves break reason 1 behind and accounts for the single stage call
  // expected at the end.
  EXPECT_EQ(decode(instance), 0);
  for (auto size : {std::pair{5, 60}, std::pair{20, 52}, std::pair{0, 0}}) {
    // The buffer has at least one pixel even for the 0 by 0 case; the decoder is still told the
    // real size.
    GreyImage tiny(std::max(size.first, 1), std::max(size.second, 1));
    EXPECT_EQ(PDF417_Decode(instance, size.first, size.second, tiny.table()), 0);
    const TPDF417_ImageInfo* info = PDF417_GetImageInfo(instance);
    EXPECT_EQ(info->count, 0);
    EXPECT_EQ(info->breakReason, 1);  // left by the previous run
  }
  EXPECT_EQ(pdf417Stage.calls, 1);
}

TEST_F(Pdf417Reader, UnusableImagesAreRefused) {
  EXPECT_EQ(PDF417_Decode(instance, 20, 60, nullptr), -99);
  // One null row among the 20 is enough to refuse the image before the stage is called.
  image.rowPointers[7] = nullptr;
  EXPECT_EQ(decode(instance), -99);
  EXPECT_EQ(pdf417Stage.calls, 0);
}

TEST_F(Pdf417Reader, BadHandlesAreRefusedByEveryCall) {
  // Being a copy, it matches the real instance in content, so only its address, absent from the
  // handle registry, can give it away. The third handle is registered, but as another kind.
  TPDF417_DecOpt forged = *instance;  // right tag and context, never handed out
  int32_t foreign[64] = {};
  auto* otherKind = reinterpret_cast<TPDF417_DecOpt*>(foreign);
  registerHandle(otherKind, HandleKind::AztecInstance);
  for (TPDF417_DecOpt* bad : {static_cast<TPDF417_DecOpt*>(nullptr), &forged, otherKind}) {
    EXPECT_EQ(decode(bad), -99);
    EXPECT_EQ(PDF417_GetImageInfo(bad), nullptr);
    EXPECT_EQ(PDF417_GetInfo(bad, 0), nullptr);
    EXPECT_EQ(PDF417_CreateDecOpt(bad, &kDriverOptions), nullptr);
    TPDF417_DecOpt* variable = bad;
    PDF417_DeleteDecoder(&variable);
    // Successful deletion nulls the caller's variable; a refused one leaves it as it was.
    EXPECT_EQ(variable, bad);
  }
  PDF417_DeleteDecoder(nullptr);
  EXPECT_EQ(PDF417_CreateDecOpt(handle, nullptr), nullptr);
  // The array is on the stack, so its address must leave the registry before the test returns.
  forgetHandle(otherKind);
  EXPECT_EQ(decode(instance), 0);
}

TEST_F(Pdf417Reader, DeletingTheReaderKillsItsInstances) {
  // Deletion clears the fixture's variable, so the old address is kept here to show that it is
  // refused afterwards, like the instance that was never deleted itself.
  TPDF417_DecOpt* first = handle;
  PDF417_DeleteDecoder(&handle);
  EXPECT_EQ(handle, nullptr);
  PDF417_DeleteDecoder(&handle);  // the cleared variable: nothing
  for (TPDF417_DecOpt* dead : {first, instance}) {
    EXPECT_EQ(decode(dead), -99);
    EXPECT_EQ(PDF417_GetImageInfo(dead), nullptr);
    EXPECT_EQ(PDF417_GetInfo(dead, 0), nullptr);
    TPDF417_DecOpt* variable = dead;
    PDF417_DeleteDecoder(&variable);
    EXPECT_EQ(variable, dead);
  }
}

TEST_F(Pdf417Reader, DecodeLeavesTheCallersPixelsAlone) {
  // The pre-filters once ran in place on the caller's rows.
  const std::vector<uint8_t> before = image.pixels;
  for (int32_t prefilter : {-1, 1}) {
    TPDF417_OptMode options = kDriverOptions;
    options.prefilter = prefilter;
    decode(PDF417_CreateDecOpt(handle, &options));
  }
  EXPECT_EQ(image.pixels, before);
}

TEST(Pdf417Texts, StatusAndBreakTexts) {
  const std::pair<int32_t, const char*> status[] = {{0, "OK"},
                                                    {-1, "BarCode not found"},
                                                    {-16, "BarCode not found"},
                                                    {-4, "Unknown Col Count"},
                                                    {-7, "Erasures Limit Error"},
                                                    {-19, "RS Correction Error"},
                                                    {-13, "Geometry Error"},
                                                    {-99, "Unsuffice memory"},
                                                    {-200, "Non Initialized Library"},
                                                    {-2, "??"},
                                                    {5, "??"}};
  for (const auto& [code, text] : status) EXPECT_STREQ(pdf417StatusText(code), text) << code;
  EXPECT_STREQ(pdf417BreakText(0), "All Iinspected");
  EXPECT_STREQ(pdf417BreakText(-1), "*");
}

}  // namespace
}  // namespace velk::codes
