/*
 * Exercises the linear reader's L_ calls with a fake decoding stage in place of real image work.
 * Each decode turns an instance's options into LinearSettings, which the fake keeps in
 * linearStage.seen, and the results it is told to report come back through L_GetImageInfo and then
 * L_GetInfo. The instances made with L_CreateDecOpt hang on the context of the first handle, so
 * they share its results and its end of life. linearStage is global, so the fixture resets it
 * before each of its tests. The last test needs no handle and checks the identifier written in
 * front of a result's text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/common/handle_registry.h"
#include "codes/linear/linear.h"
#include "codes/linear/linear_context.h"
#include "fake_linear_stage.h"
#include "support/grey_image.h"

namespace velk::codes {
namespace {

using testing::linearStage;
using velk::testing::GreyImage;

class LinearReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine flag must be set first, because L_CreateDecoder returns null until then. The fake
    // stage is cleared as well, or call counts and scripted results would carry over from the
    // previous test.
    markCodeEngineStarted();
    linearStage = {};
    handle = L_CreateDecoder(5000, 8000);
    ASSERT_NE(handle, nullptr);
  }
  // Deleting the handle also ends every instance created from it, which is why the tests never
  // delete their own. A test that has already deleted the context sets handle to null.
  void TearDown() override { L_DeleteDecoder(handle); }

  int32_t decode(TL_DecOpt* h, GreyImage& image) {
    return L_Decode(h, image.rows, image.cols, image.table());
  }

  TL_DecOpt* handle = nullptr;
};

TEST(LinearReaderEngine, CreateRefusedUntilTheEngineStarts) {
  // The flag belongs to the whole process and an earlier test may have set it, so it is cleared
  // here by hand and set again before the second create.
  codeEngineStarted.store(false);
  EXPECT_EQ(L_CreateDecoder(5000, 8000), nullptr);
  markCodeEngineStarted();
  TL_DecOpt* h = L_CreateDecoder(0, 0);  // sizes are not used
  EXPECT_NE(h, nullptr);
  L_DeleteDecoder(h);
}

TEST_F(LinearReader, FirstInstanceUsesCreateDefaults) {
  GreyImage image(40, 60);
  EXPECT_EQ(decode(handle, image), 0);
  const LinearSettings& s = linearStage.seen;
  EXPECT_EQ(s.maxResults, 1);
  EXPECT_EQ(s.symbologyMask, kLinearDefaultSet);
  EXPECT_TRUE(s.gradeOn);
  EXPECT_EQ(s.scanStep, 8);
  EXPECT_EQ(s.option18, 65);
  EXPECT_EQ(s.option19, 1);  // 3 is out of range
  // The image is 40 rows by 60 columns and the limits are inclusive, so the full area is columns 0
  // to 59 and rows 0 to 39.
  EXPECT_EQ(s.firstCol, 0);
  EXPECT_EQ(s.lastCol, 59);
  EXPECT_EQ(s.firstRow, 0);
  EXPECT_EQ(s.lastRow, 39);
}

// One option word to change and the setting it must end up in. The pointer to member lets a single
// loop check different settings.
struct ClampCase {
  int field;  // index into TL_OptMode
  int32_t given;
  int32_t LinearSettings::*setting;
  int32_t expected;
};

// A value out of range is replaced by the field's fallback, not moved to the nearest limit: a
// maximum of 101 results becomes 1, not 100, and a scan step of 21 becomes 8, not 20. The window
// limits are judged against the image being decoded, so with 40 rows a first row of 40 falls back
// to 0 and a last row of -1 to 39.
TEST_F(LinearReader, OptionsAreClampedAtEveryDecode) {
  const ClampCase cases[] = {
      {0, 100, &LinearSettings::maxResults, 100},    {0, 101, &LinearSettings::maxResults, 1},
      {0, 0, &LinearSettings::maxResults, 1},        {11, 0, &LinearSettings::scanStep, 8},
      {11, 21, &LinearSettings::scanStep, 8},        {11, 20, &LinearSettings::scanStep, 20},
      {9, 6, &LinearSettings::direction, 0},         {9, 5, &LinearSettings::direction, 5},
      {10, -1, &LinearSettings::scanOrientation, 2}, {10, 1, &LinearSettings::scanOrientation, 1},
      {6, 3, &LinearSettings::option6, -1},          {6, 4, &LinearSettings::option6, 4},
      {6, 19, &LinearSettings::option6, -1},         {7, -5, &LinearSettings::option7, -5},
      {18, 19, &LinearSettings::option18, 65},       {18, 99, &LinearSettings::option18, 99},
      {19, 0, &LinearSettings::option19, 1},         {19, 2, &LinearSettings::option19, 2},
      {14, -1, &LinearSettings::firstCol, 0},        {14, 60, &LinearSettings::firstCol, 0},
      {14, 59, &LinearSettings::firstCol, 59},       {15, -1, &LinearSettings::lastCol, 59},
      {15, 60, &LinearSettings::lastCol, 59},        {16, 40, &LinearSettings::firstRow, 0},
      {17, -1, &LinearSettings::lastRow, 39},        {17, 10, &LinearSettings::lastRow, 10},
  };
  GreyImage image(40, 60);
  for (const ClampCase& c : cases) {
    TL_OptMode options = kLinearCreateDefaults;
    // The record is addressed as an array of 32-bit words, so the field numbers in the table
    // depend on the layout of TL_OptMode. Inserting or reordering a member shifts them.
    reinterpret_cast<int32_t*>(&options)[c.field] = c.given;
    TL_DecOpt* instance = L_CreateDecOpt(handle, &options);
    ASSERT_NE(instance, nullptr);
    decode(instance, image);
    EXPECT_EQ(linearStage.seen.*c.setting, c.expected) << "field " << c.field << " = " << c.given;
  }
}

// The flags are compared with 1 and not tested for non-zero, so 2 and -1 both switch them off.
TEST_F(LinearReader, FlagsAreOnOnlyForExactlyOne) {
  GreyImage image(10, 10);
  for (int32_t v : {0, 1, 2, -1}) {
    TL_OptMode options = kLinearCreateDefaults;
    options.gradeOn = options.flagITF = options.flagCode39 = options.flagCodabar =
        options.option13 = v;
    decode(L_CreateDecOpt(handle, &options), image);
    const LinearSettings& s = linearStage.seen;
    for (bool flag : {s.gradeOn, s.flagITF, s.flagCode39, s.flagCodabar, s.option13})
      EXPECT_EQ(flag, v == 1) << v;
  }
}

// Small values name one symbology and give both a mask and an id, with some sharing a target: 15,
// 17 and 19 all end as id 17. Larger values act as masks and leave the id at 0. The bits of
// 0x380000 are kept when they stand alone but dropped beside another usable bit, so 0x380200
// becomes 0x200. Zero, negative values and 0x40000 give the default set.
TEST_F(LinearReader, SymbologySelection) {
  struct Case {
    int32_t v;
    uint32_t mask;
    int32_t id;
  } const cases[] = {
      {0, kLinearDefaultSet, 0},
      {-1, kLinearDefaultSet, 0},
      {-77, kLinearDefaultSet, 0},
      {1, 0x200, 1},
      {13, 0x200000, 13},
      {16, 0x1000000, 16},
      {14, 0x20000, 9},
      {15, 0x2000000, 17},
      {17, 0x2000000, 17},
      {19, 0x2000000, 17},
      {0x380000, 0x380000, 0},
      {0x380200, 0x200, 0},
      {0x40000, kLinearDefaultSet, 0},
  };
  GreyImage image(10, 10);
  for (const Case& c : cases) {
    TL_OptMode options = kLinearCreateDefaults;
    options.symbology = c.v;
    decode(L_CreateDecOpt(handle, &options), image);
    EXPECT_EQ(linearStage.seen.symbologyMask, c.mask) << c.v;
    EXPECT_EQ(linearStage.seen.singleId, c.id) << c.v;
  }
}

TEST_F(LinearReader, FourStateRS69RewritesTheInstanceOnce) {
  TL_OptMode options = kLinearCreateDefaults;
  options.symbology = 18;
  options.option18 = 30;
  TL_DecOpt* instance = L_CreateDecOpt(handle, &options);
  GreyImage image(10, 10);
  decode(instance, image);
  EXPECT_EQ(linearStage.seen.singleId, 17);
  EXPECT_EQ(linearStage.seen.option18, 69);
  // The change is written back into the instance's own options: 18 has become 17 and the given 30
  // has become 69, so a later decode starts from the new values.
  EXPECT_EQ(instance->options.symbology, 17);
  EXPECT_EQ(instance->options.option18, 69);
  EXPECT_EQ(options.symbology, 18);  // the caller's record is a separate copy
}

// Each bad pointer would pass a weaker check. The forged record has the right tag and a real
// decoder, the foreign one is registered but under another kind, and the last is the address of
// the decoder and not of an instance.
TEST_F(LinearReader, BadHandlesAreRefusedByEveryCall) {
  TL_DecOpt forged{};
  forged.tag = kLinearInstanceTag;  // right tag, but never handed out
  forged.decoder = handle->decoder;
  int32_t foreign[64] = {};
  registerHandle(foreign, HandleKind::QrInstance);  // live, but of another reader
  GreyImage image(10, 10);
  for (TL_DecOpt* bad :
       {static_cast<TL_DecOpt*>(nullptr), &forged, reinterpret_cast<TL_DecOpt*>(foreign),
        reinterpret_cast<TL_DecOpt*>(handle->decoder)}) {
    EXPECT_EQ(L_Decode(bad, image.rows, image.cols, image.table()), -1);
    EXPECT_EQ(L_GetImageInfo(bad), nullptr);
    EXPECT_EQ(L_GetInfo(bad, 0), nullptr);
    EXPECT_EQ(L_CreateDecOpt(bad, &kLinearCreateDefaults), nullptr);
    L_DeleteDecoder(bad);
  }
  // No refused call got as far as the stage.
  EXPECT_EQ(linearStage.calls, 0);
  EXPECT_EQ(L_CreateDecOpt(handle, nullptr), nullptr);
  // The array is a local, so its address has to leave the registry before the test returns and the
  // stack is reused.
  forgetHandle(foreign);
  EXPECT_EQ(decode(handle, image), 0);  // the real handle survived all that
}

TEST_F(LinearReader, DeletingAnyInstanceKillsTheWholeContext) {
  std::vector<TL_DecOpt*> instances{handle};
  for (int i = 0; i < 40; ++i)  // past the 31 the context registers: those die too
    instances.push_back(L_CreateDecOpt(handle, &kLinearCreateDefaults));
  GreyImage image(10, 10);
  // Index 35 lies past the registered instances, yet it decodes normally until the context is
  // deleted.
  EXPECT_EQ(decode(instances[35], image), 0);
  // The delete goes through a later instance, not the first handle, and still takes down all 41.
  L_DeleteDecoder(instances[2]);
  for (TL_DecOpt* dead : instances) {
    EXPECT_EQ(decode(dead, image), -1);
    EXPECT_EQ(L_GetImageInfo(dead), nullptr);
    EXPECT_EQ(L_CreateDecOpt(dead, &kLinearCreateDefaults), nullptr);
    L_DeleteDecoder(dead);  // a second delete does nothing
  }
  // The context is already gone, so TearDown is given null and not a dead pointer.
  handle = nullptr;
}

TEST_F(LinearReader, ResultIndexRules) {
  TL_OptMode options = kLinearCreateDefaults;
  options.maxResults = 5;
  TL_DecOpt* instance = L_CreateDecOpt(handle, &options);
  linearStage.results = 2;
  linearStage.reportedValue = 0x101;  // Code 128 starting with FNC1
  GreyImage image(10, 10);
  EXPECT_EQ(decode(instance, image), 2);
  EXPECT_EQ(L_GetInfo(instance, 0), nullptr);  // count as the last L_GetImageInfo left it
  TL_ImageInfo* info = L_GetImageInfo(instance);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->count, 2);
  EXPECT_EQ(info->status, 0);
  EXPECT_EQ(info->extra, 0);
  // The valid indexes run from 0 to count - 1. With two results, 2 is already refused, and so is
  // 5, although the instance was created for five.
  for (int32_t index : {-1, 2, 5}) EXPECT_EQ(L_GetInfo(instance, index), nullptr) << index;
  TL_Info* second = L_GetInfo(instance, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(second->text, second->length), "R1");
  EXPECT_EQ(second->text[second->length], 0);
  // The identifier sits in the bytes just before the text, with a zero byte ahead of it at -4, so
  // it can be read backwards from the text pointer.
  EXPECT_EQ(std::string(second->text - 3, 3), "]C1");
  EXPECT_EQ(second->text[-4], 0);
  EXPECT_EQ(second->symbology, 1);
  EXPECT_EQ(second->corners[7], 107);
  EXPECT_EQ(second->scanIndex, 2);
  EXPECT_EQ(second->scanData[2].selected, 1);
  EXPECT_STREQ(second->scanData[2].text, "abc");
  EXPECT_EQ(second->shared, L_GetInfo(instance, 0)->shared);

  // The first instance still owns one record and has not refreshed its count.
  EXPECT_EQ(L_GetInfo(handle, 0), nullptr);
  // The decode ran through the other instance, but refreshing here picks up its count, since both
  // stand on the same context.
  L_GetImageInfo(handle);
  EXPECT_NE(L_GetInfo(handle, 0), nullptr);
  EXPECT_EQ(L_GetInfo(handle, 1), nullptr);  // beyond the records it owns
}

// The given maximum is used twice. The decode limit falls back to 1 when it is out of range, while
// the number of records owned stays as given. With 0 the decode therefore reports one result that
// L_GetInfo cannot hand out, and with 500 it can.
TEST_F(LinearReader, OutOfRangeMaxResultsKeepsOneResultAndOwnsWhatWasGiven) {
  linearStage.results = 3;
  GreyImage image(10, 10);
  for (int32_t given : {0, 500}) {
    TL_OptMode options = kLinearCreateDefaults;
    options.maxResults = given;
    TL_DecOpt* instance = L_CreateDecOpt(handle, &options);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->resultCapacity, given);
    EXPECT_EQ(decode(instance, image), 1);
    EXPECT_EQ(L_GetImageInfo(instance)->count, 1);
    EXPECT_EQ(L_GetInfo(instance, 0) != nullptr, given > 0) << given;
  }
  TL_OptMode negative = kLinearCreateDefaults;
  negative.maxResults = -1;
  EXPECT_EQ(L_CreateDecOpt(handle, &negative), nullptr);
}

// GreyImage takes rows before columns. 8000 is accepted and 8001 refused in either direction,
// whatever sizes the handle was created with.
TEST_F(LinearReader, ImagesOutsideTheCapacityAreRefused) {
  GreyImage wide(2, 8001), tall(8001, 1), fits(8000, 2);
  EXPECT_EQ(decode(handle, wide), -1);
  EXPECT_EQ(decode(handle, tall), -1);
  EXPECT_EQ(decode(handle, fits), 0);
  GreyImage small(4, 4);
  EXPECT_EQ(L_Decode(handle, 0, 4, small.table()), -1);
  EXPECT_EQ(L_Decode(handle, 4, -3, small.table()), -1);
  EXPECT_EQ(L_Decode(handle, 4, 4, nullptr), -1);
  // A single null row pointer among valid ones is enough to refuse the image.
  small.rowPointers[2] = nullptr;
  EXPECT_EQ(decode(handle, small), -1);
  // Only the 8000 by 2 image reached the stage.
  EXPECT_EQ(linearStage.calls, 1);
}

TEST_F(LinearReader, DecodeLeavesTheCallersPixelsAlone) {
  // The four-state inverted mode once inverted the caller's image in place.
  TL_OptMode options = kLinearCreateDefaults;
  options.symbology = 17;
  options.option19 = 2;
  TL_DecOpt* instance = L_CreateDecOpt(handle, &options);
  GreyImage image(30, 50);
  const std::vector<uint8_t> before = image.pixels;
  decode(instance, image);
  decode(handle, image);
  EXPECT_EQ(image.pixels, before);
}

// The low byte of the value is the symbology and the next byte the modifier, written as one hex
// digit: 0xA11 is symbology 0x11 with modifier 10 and gives ]XA. For some symbologies the length
// decides instead, so 0x004 gives ]I1 at length 14 and ]I0 at length 10.
TEST(LinearIdentifier, WrittenBeforeTheText) {
  struct Case {
    int32_t value;
    int32_t length;
    const char* ident;
  } const cases[] = {
      {0x101, 5, "]C1"},  {0x001, 5, "]C0"},  {0x002, 5, "]A0"},  {0x303, 5, "]F3"},
      {0x004, 14, "]I1"}, {0x004, 10, "]I0"}, {0x005, 13, "]E0"}, {0x006, 8, "]E4"},
      {0x007, 8, "]E0"},  {0x00E, 2, "]E3"},  {0x00F, 5, "]E3"},  {0x20B, 16, "]e2"},
      {0x00D, 16, "]e0"}, {0x010, 5, "]X0"},  {0xA11, 5, "]XA"},  {0x108, 5, "]X1"},
  };
  for (const Case& c : cases) {
    LinearResult record{};
    // A non-zero start value makes the zero expected below proof that the call wrote it.
    record.ident()[0] = 'x';
    record.length = c.length;
    L_ResultSymbologyId(record, c.value);
    EXPECT_EQ(record.ident()[0], 0);
    EXPECT_EQ(std::string(record.text() - 3, 3), c.ident) << std::hex << c.value;
    EXPECT_EQ(record.symbology, c.value & 0xFF);
  }
}

}  // namespace
}  // namespace velk::codes
