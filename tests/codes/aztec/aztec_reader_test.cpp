/*
 * Exercises the reader's handle, instance and result calls around a fake stage, so these tests
 * check argument handling and bookkeeping rather than decoding. A test puts the wanted return
 * value into the shared aztecStage, runs AZ_Decode, then reads the outcome through AZ_GetImageInfo
 * and AZ_GetInfo. The fake also records its call count and the pixels it was given, which shows
 * whether an image got as far as the stage. An instance hangs on its handle: the engine must be
 * started first, then the handle made, then the instance, and deleting the handle ends the
 * instances too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/aztec/aztec.h"
#include "codes/aztec/aztec_context.h"
#include "codes/common/engine_flag.h"
#include "codes/common/handle_registry.h"
#include "fake_aztec_stage.h"
#include "support/grey_image.h"

namespace velk::codes {
namespace {

using testing::aztecStage;
using velk::testing::GreyImage;

constexpr TAZ_OptMode kDriverOptions{10, 0, 0, 0, 0, 0, 0, 0, 0};

class AztecReader : public ::testing::Test {
 protected:
  // aztecStage is shared between tests, so it is reset here; a result left by an earlier test
  // would otherwise change what decode returns.
  void SetUp() override {
    markCodeEngineStarted();
    aztecStage = {};
    handle = AZ_CreateDecoder(40, 60);
    ASSERT_NE(handle, nullptr);
    instance = AZ_CreateDecOpt(handle, &kDriverOptions);
    ASSERT_NE(instance, nullptr);
  }
  // Also right after a test has deleted the handle itself, because the variable is then null and
  // the call does nothing.
  void TearDown() override { AZ_DeleteDecoder(&handle); }

  int32_t decode(TAZ_DecOpt* i, GreyImage& image) {
    return AZ_Decode(i, image.rows, image.cols, image.table());
  }

  TAZ_Decoder* handle = nullptr;
  TAZ_DecOpt* instance = nullptr;
};

// The engine flag outlives a single test, so it is cleared explicitly and set again before the
// size checks. With the engine running, those two refusals can come only from the size.
TEST(AztecReaderEngine, CreateRefusedUntilTheEngineStartsOrWithoutASize) {
  codeEngineStarted.store(false);
  EXPECT_EQ(AZ_CreateDecoder(40, 60), nullptr);
  markCodeEngineStarted();
  EXPECT_EQ(AZ_CreateDecoder(0, 60), nullptr);
  EXPECT_EQ(AZ_CreateDecoder(40, -1), nullptr);
}

TEST_F(AztecReader, ResultIndexRules) {
  aztecStage.result = 1;
  GreyImage image(40, 60);
  EXPECT_EQ(decode(instance, image), 1);
  const TAZ_ImageInfo* info = AZ_GetImageInfo(instance);
  EXPECT_EQ(info->count, 1);
  EXPECT_EQ(info->error, 0);
  const TAZ_Info* first = AZ_GetInfo(instance, 0);
  ASSERT_NE(first, nullptr);
  // Indexes 0 and 1 are both accepted for a single result; 2 and -1 mark the first refused value
  // on either side.
  EXPECT_EQ(AZ_GetInfo(instance, 1), first);  // both give the one record
  EXPECT_EQ(std::string(first->text, first->length), "AZTEC");
  EXPECT_EQ(AZ_GetInfo(instance, 2), nullptr);
  EXPECT_EQ(AZ_GetInfo(instance, -1), nullptr);
}

TEST_F(AztecReader, FailedRunsGiveNoResult) {
  GreyImage image(40, 60);
  aztecStage.result = 1;
  decode(instance, image);
  // The good run beforehand leaves a record that each failure has to wipe. Negative codes come
  // back unchanged as the error, but 0 is reported as -1, so an error of 0 keeps its meaning of
  // success.
  for (int32_t failure : {-1, 0, -7, -8}) {
    aztecStage.result = failure;
    EXPECT_EQ(decode(instance, image), failure);
    const TAZ_ImageInfo* info = AZ_GetImageInfo(instance);
    EXPECT_EQ(info->count, 0) << failure;
    EXPECT_EQ(info->error, failure == 0 ? -1 : failure);
    EXPECT_EQ(AZ_GetInfo(instance, 0), nullptr) << failure;
    EXPECT_EQ(instance->result.text, nullptr);  // nothing of the earlier run survives
  }
}

TEST_F(AztecReader, ImagesLargerThanTheHandleAreNotDecoded) {
  aztecStage.result = 1;
  GreyImage fits(40, 60);
  decode(instance, fits);
  // The first two sizes exceed the 40 by 60 handle by one row and by one column. The image itself
  // gets at least one pixel a side, so for the zero sizes the table is still valid and the size
  // alone causes the refusal.
  for (auto size : {std::pair{41, 60}, std::pair{40, 61}, std::pair{0, 10}, std::pair{10, 0}}) {
    GreyImage image(std::max(size.first, 1), std::max(size.second, 1));
    EXPECT_EQ(AZ_Decode(instance, size.first, size.second, image.table()), -1);
    EXPECT_EQ(AZ_GetImageInfo(instance)->count, 0);
    EXPECT_EQ(AZ_GetImageInfo(instance)->error, -1);
    EXPECT_EQ(AZ_GetInfo(instance, 0), nullptr);
  }
  EXPECT_EQ(AZ_Decode(instance, 4, 4, nullptr), -1);
  GreyImage holed(4, 4);
  holed.rowPointers[1] = nullptr;
  EXPECT_EQ(decode(instance, holed), -1);
  // Still the one call from the fitting image: the refused ones were turned away before the stage
  // ran.
  EXPECT_EQ(aztecStage.calls, 1);
}

TEST_F(AztecReader, StageSeesItsOwnCopyAndTheCallersPixelsStayUntouched) {
  GreyImage image(25, 33);  // smaller than the handle's size
  const std::vector<uint8_t> before = image.pixels;
  EXPECT_EQ(decode(instance, image), -1);
  EXPECT_EQ(aztecStage.seenRows, 25);
  EXPECT_EQ(aztecStage.seenCols, 33);
  EXPECT_EQ(aztecStage.seen, before);
  EXPECT_EQ(image.pixels, before);  // the stage wrote only into the copy
}

TEST_F(AztecReader, BadHandlesAreRefusedByEveryCall) {
  // Carries the right tag but was not registered, so a check of the tag alone would let it
  // through. The foreign block below is the opposite case: registered, but as another kind.
  TAZ_Decoder forgedHandle{kAztecDecoderTag, 40, 60, nullptr};
  int32_t foreign[64] = {};
  registerHandle(foreign, HandleKind::QrInstance);
  GreyImage image(4, 4);
  for (TAZ_DecOpt* bad : {static_cast<TAZ_DecOpt*>(nullptr), reinterpret_cast<TAZ_DecOpt*>(foreign),
                          reinterpret_cast<TAZ_DecOpt*>(handle)}) {
    EXPECT_EQ(decode(bad, image), kAztecBadHandle);
    EXPECT_EQ(AZ_GetImageInfo(bad), nullptr);
    EXPECT_EQ(AZ_GetInfo(bad, 0), nullptr);
  }
  for (TAZ_Decoder* bad :
       {static_cast<TAZ_Decoder*>(nullptr), &forgedHandle, reinterpret_cast<TAZ_Decoder*>(foreign),
        reinterpret_cast<TAZ_Decoder*>(instance)}) {
    EXPECT_EQ(AZ_CreateDecOpt(bad, &kDriverOptions), nullptr);
    TAZ_Decoder* variable = bad;
    AZ_DeleteDecoder(&variable);
    // A refused delete leaves the caller's variable as it was; clearing it is reserved for a real
    // deletion.
    EXPECT_EQ(variable, bad);
  }
  AZ_DeleteDecoder(nullptr);
  EXPECT_EQ(AZ_CreateDecOpt(handle, nullptr), nullptr);
  // The block lives on this test's stack, so its address must leave the registry before the memory
  // is reused for something else.
  forgetHandle(foreign);
  EXPECT_EQ(decode(instance, image), -1);
}

TEST_F(AztecReader, DeletingTheHandleTwiceFreesItOnceAndKillsItsInstances) {
  TAZ_DecOpt* second = AZ_CreateDecOpt(handle, &kDriverOptions);
  // Keeps the old address after the delete clears the handle variable, which lets the test tell a
  // second delete through null from one through a stale pointer.
  TAZ_Decoder* copy = handle;
  AZ_DeleteDecoder(&handle);
  EXPECT_EQ(handle, nullptr);
  AZ_DeleteDecoder(&handle);  // finds the variable cleared
  AZ_DeleteDecoder(&copy);    // a stale copy of the handle: nothing
  EXPECT_NE(copy, nullptr);
  GreyImage image(4, 4);
  for (TAZ_DecOpt* dead : {instance, second}) {
    EXPECT_EQ(decode(dead, image), kAztecBadHandle);
    EXPECT_EQ(AZ_GetImageInfo(dead), nullptr);
    EXPECT_EQ(AZ_GetInfo(dead, 0), nullptr);
  }
}

TEST_F(AztecReader, InstanceKeepsACopyOfItsOptions) {
  TAZ_OptMode options{1, 2, 3, 4, 5, 6, 7, 8, 9};
  TAZ_DecOpt* made = AZ_CreateDecOpt(handle, &options);
  // Changed after creation: a kept pointer would show 99 here, a copy still shows 1. The last
  // field is checked as well, so a copy cut short would be noticed.
  options.maxSymbols = 99;
  EXPECT_EQ(made->options.maxSymbols, 1);
  EXPECT_EQ(made->options.option8, 9);
}

}  // namespace
}  // namespace velk::codes
