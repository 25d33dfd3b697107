/*
 * Drives the DM_ calls end to end on small generated images and looks at both their return values
 * and the fields the decoder and its instances keep. A decoder sets the largest image size, an
 * instance made from it carries one set of options and its results, and DM_Decode runs an image
 * through the pair. The engine flag has to be set before a decoder can be created. Deleting a
 * decoder also ends the use of its instances, so the tests on lifetime delete first and then call
 * through the old handles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/datamatrix.h"

namespace {

// The same values that OptionsAreClampedOnACopy expects when every option is out of range, so
// tests starting from here vary only the fields they set.
constexpr TDM_OptMode kPlain = {1, 3, 1, 0, 0, 0, 0, 0, 0};

// Gives each test a fresh decoder for images up to 64 x 80. Tests may delete or replace it, as
// TearDown accepts the null that DM_DeleteDecoder leaves behind.
class DataMatrixInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    velk::codes::markCodeEngineStarted();
    decoder = DM_CreateDecoder(64, 80);
    ASSERT_NE(decoder, nullptr);
  }
  void TearDown() override { DM_DeleteDecoder(&decoder); }

  // A grey test image with its row table.
  struct Image {
    std::vector<uint8_t> pixels;
    std::vector<const uint8_t*> rows;
    Image(int r, int c) : pixels(static_cast<size_t>(r) * c) {
      // The remainder stays below 251, so it fits a byte. At 80 columns the second row starts at
      // 80 * 37 % 251 = 199, so neighbouring rows differ.
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 % 251);
      // The row pointers point into pixels, so the image must outlive every decode that uses them
      // and pixels must not be resized.
      for (int y = 0; y < r; ++y) rows.push_back(pixels.data() + static_cast<size_t>(y) * c);
    }
  };

  TDM_Decoder* decoder = nullptr;
};

TEST(DataMatrixEngine, NoContextBeforeTheEngineStarts) {
  // The flag is global to the process. The fixture's SetUp sets it again, so the other tests don't
  // depend on running before this one.
  velk::codes::codeEngineStarted = false;
  EXPECT_EQ(DM_CreateDecoder(100, 100), nullptr);
}

// Most out-of-range values fall back to a default and not to the nearest limit: 65536 becomes 0
// while 65535 is kept. The symbol maximum is the one held to its range, 0 giving 1 and 1000 giving
// 400.
TEST_F(DataMatrixInterface, OptionsAreClampedOnACopy) {
  struct Case {
    TDM_OptMode in;
    TDM_OptMode out;
  } cases[] = {
      {{0, 0, 7, 7, 65536, 4, -1, -3, 2}, {1, 3, 1, 0, 0, 0, 0, 0, 0}},
      {{1000, 4, 0, -1, -1, -1, 5, 9, -1}, {400, 3, 1, 0, 0, 0, 5, 9, 0}},
      {{25, 2, 3, 6, 65535, 3, 0, 6, 1}, {25, 2, 3, 6, 65535, 3, 0, 6, 1}},
      {{400, 1, 2, 5, 15, 2, 1, 0, 0}, {400, 1, 2, 5, 15, 2, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    TDM_OptMode caller = c.in;
    TDM_DecOpt* o = DM_CreateDecOpt(decoder, &caller);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(std::memcmp(&caller, &c.in, sizeof caller), 0) << "caller's record changed";
    EXPECT_EQ(std::memcmp(&o->options, &c.out, sizeof c.out), 0) << c.in.maxSymbols;
  }
}

TEST_F(DataMatrixInterface, InstanceBuffersFollowTheOptions) {
  TDM_OptMode opt = kPlain;
  opt.maxSymbols = 25;
  TDM_DecOpt* many = DM_CreateDecOpt(decoder, &opt);
  // Three symbols below get 9600, or 3200 each, but 25 get 32000, which is ten such shares and not
  // 25.
  EXPECT_EQ(many->textSize, 32000);
  EXPECT_EQ(many->halfResolution, nullptr);
  opt.maxSymbols = 3;
  opt.resolutionMode = 3;
  TDM_DecOpt* few = DM_CreateDecOpt(decoder, &opt);
  EXPECT_EQ(few->textSize, 9600);
  EXPECT_NE(few->halfResolution, nullptr);
  const TDM_ImageInfo* info = DM_GetImageInfo(few);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->count, 0);
  EXPECT_EQ(info->status, 1);
  // Before any run the first record holds its initial values.
  const TDM_Info* first = DM_GetInfo(few, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->decodeStatus, -1);
  EXPECT_EQ(first->polarity, 127);
  EXPECT_EQ(first->grade, -1.0f);
  EXPECT_STREQ(first->data, "");
  // The three bytes ahead of data belong to the same buffer, so the text start can be moved back
  // over them. This read relies on that.
  EXPECT_EQ(std::memcmp(first->data - 3, "N/A", 3), 0);
}

// Five records exist but the count says three, so indexes 3 and 4 are refused although they lie
// within the maximum. Negative indexes are treated as 0.
TEST_F(DataMatrixInterface, ResultIndexRules) {
  TDM_DecOpt* o = DM_CreateDecOpt(decoder, &kPlain);
  o->info.count = 3;  // as a run that stored three records leaves it
  TDM_OptMode opt = kPlain;
  opt.maxSymbols = 5;
  TDM_DecOpt* five = DM_CreateDecOpt(decoder, &opt);
  five->info.count = 3;
  EXPECT_EQ(DM_GetInfo(five, 0), &five->results[0]);
  EXPECT_EQ(DM_GetInfo(five, -5), &five->results[0]);
  EXPECT_EQ(DM_GetInfo(five, 2), &five->results[2]);
  EXPECT_EQ(DM_GetInfo(five, 3), nullptr);
  EXPECT_EQ(DM_GetInfo(five, 4), nullptr);
  five->info.count = 0;
  // Record 0 can be read even with a count of 0, which lets a caller see the status of a run that
  // stored nothing.
  EXPECT_EQ(DM_GetInfo(five, 0), &five->results[0]);
  EXPECT_EQ(DM_GetInfo(nullptr, 0), nullptr);
  EXPECT_EQ(DM_GetImageInfo(nullptr), nullptr);
  EXPECT_EQ(DM_Decode(nullptr, 10, 10, nullptr), -1);
}

// One row or one column too many is enough for refusal. Refusal for size or missing rows returns
// 0, like a run that finds nothing, while an empty image returns -1.
TEST_F(DataMatrixInterface, ImagesBeyondTheContextAreRefused) {
  TDM_DecOpt* o = DM_CreateDecOpt(decoder, &kPlain);
  Image tall(65, 80), wide(64, 81), fits(64, 80);
  EXPECT_EQ(DM_Decode(o, 65, 80, tall.rows.data()), 0);
  EXPECT_EQ(DM_Decode(o, 64, 81, wide.rows.data()), 0);
  EXPECT_EQ(DM_GetImageInfo(o)->count, 0);
  EXPECT_EQ(DM_Decode(o, 64, 80, fits.rows.data()), 0);  // nothing found, but run through
  EXPECT_EQ(DM_Decode(o, 64, 80, nullptr), 0);           // no rows to read
  std::vector<const uint8_t*> holes = fits.rows;
  // A single null entry in an otherwise good row table stops the run.
  holes[10] = nullptr;
  EXPECT_EQ(DM_Decode(o, 64, 80, holes.data()), 0);
  EXPECT_EQ(DM_Decode(o, -3, -3, nullptr), -1);  // empty: the scan refuses it
}

TEST_F(DataMatrixInterface, RunsLeaveTheCallersImageAlone) {
  // Every pass, including deep mode with the half-resolution dot pass and its deep scan (the
  // dot image must be large enough to be scanned).
  DM_DeleteDecoder(&decoder);
  decoder = DM_CreateDecoder(160, 200);
  for (int resolution = 0; resolution <= 3; ++resolution) {
    TDM_OptMode opt = {4, 3, 3, 6, 15, resolution, 0, 4, 1};
    TDM_DecOpt* o = DM_CreateDecOpt(decoder, &opt);
    Image image(160, 200);
    const std::vector<uint8_t> before = image.pixels;
    EXPECT_GE(DM_Decode(o, 160, 200, image.rows.data()), 0);
    // Compares all pixels after each run, since the same decoder and its buffers serve all four
    // resolution modes.
    EXPECT_EQ(image.pixels, before) << "resolution mode " << resolution;
    EXPECT_EQ(DM_GetImageInfo(o)->count, 0);
    EXPECT_NE(DM_GetImageInfo(o)->status, 0) << "nothing decoded";
    EXPECT_EQ(DM_GetImageInfo(o)->error, 0);
    // The run worked on its private copy of the pixels, which the pre-filter changed.
    EXPECT_NE(std::memcmp(decoder->image.get(), before.data(), before.size()), 0);
  }
}

// The decoder keeps the state of its last run, so the fields are read straight after each
// DM_Decode. Modes 1 and 3 bring in the half-resolution pass, and the two image modes above 0 end
// on pass 2 instead of 1.
TEST_F(DataMatrixInterface, PassesOfARunFollowTheResolutionMode) {
  struct Case {
    int resolutionMode, imageMode;
    bool halfResolutionPass;
    int lastPass;
  } cases[] = {{0, 0, false, 1}, {2, 0, false, 1}, {1, 0, true, 1},
               {3, 0, true, 1},  {3, 5, true, 2},  {0, 6, false, 2}};
  // Large enough that the dot image of the half-resolution pass is still scanned.
  DM_DeleteDecoder(&decoder);
  decoder = DM_CreateDecoder(160, 200);
  Image image(160, 200);
  for (const auto& c : cases) {
    TDM_OptMode opt = kPlain;
    // Differs from the default of 3, so a pass that changed the polarity and did not put it back
    // would show below.
    opt.polarity = 1;
    opt.resolutionMode = c.resolutionMode;
    opt.imageMode = c.imageMode;
    TDM_DecOpt* o = DM_CreateDecOpt(decoder, &opt);
    EXPECT_EQ(DM_Decode(o, 160, 200, image.rows.data()), 0);
    EXPECT_EQ(decoder->halfResolutionPass, c.halfResolutionPass) << c.resolutionMode;
    EXPECT_EQ(decoder->pass, c.lastPass) << c.resolutionMode << " " << c.imageMode;
    EXPECT_EQ(decoder->options.polarity, 1) << "the dot pass restores the polarity";
    EXPECT_EQ(decoder->results, o->results) << "the context works for the running instance";
  }
}

TEST_F(DataMatrixInterface, DeletingTheContextInvalidatesItsInstances) {
  std::vector<TDM_DecOpt*> instances;
  for (int i = 0; i < 33; ++i) instances.push_back(DM_CreateDecOpt(decoder, &kPlain));
  EXPECT_EQ(decoder->instanceCount, 32);
  // The 33rd lies past the registry but works like the others.
  Image image(20, 20);
  // Since a live instance also returns -1 for this size, the check that its image info is not null
  // is what shows it is still valid before the deletion.
  EXPECT_EQ(DM_Decode(instances[32], 20, 20, image.rows.data()), -1);  // too small to scan
  ASSERT_NE(DM_GetImageInfo(instances[32]), nullptr);
  DM_DeleteDecoder(&decoder);
  EXPECT_EQ(decoder, nullptr);
  // Covers all 33, so the instance outside the registry must be refused after the deletion as
  // well.
  for (TDM_DecOpt* o : instances) {
    EXPECT_EQ(DM_Decode(o, 20, 20, image.rows.data()), -1);
    EXPECT_EQ(DM_GetImageInfo(o), nullptr);
    EXPECT_EQ(DM_GetInfo(o, 0), nullptr);
  }
  DM_DeleteDecoder(&decoder);  // null: nothing
  DM_DeleteDecoder(nullptr);
}

TEST_F(DataMatrixInterface, ForeignAndFreedHandlesAreRefused) {
  TDM_Decoder* stale = decoder;
  DM_DeleteDecoder(&decoder);
  // Only a real deletion clears the caller's pointer. This second handle to the same decoder is
  // left as it was, which the next check uses to tell the two cases apart.
  DM_DeleteDecoder(&stale);  // already freed: ignored, not freed twice
  EXPECT_NE(stale, nullptr);
  alignas(8) unsigned char junk[256] = {};
  auto* foreign = reinterpret_cast<TDM_DecOpt*>(junk);
  EXPECT_EQ(DM_Decode(foreign, 1, 1, nullptr), -1);
  EXPECT_EQ(DM_GetInfo(foreign, 0), nullptr);
  // A decoder handle is not an instance handle and the reverse.
  decoder = DM_CreateDecoder(10, 10);
  EXPECT_EQ(DM_Decode(reinterpret_cast<TDM_DecOpt*>(decoder), 1, 1, nullptr), -1);
}

// Without a decoder the run returns 0 and the status is 0, where an instance with one starts at 1.
// Record 0 is refused here too, unlike the empty result of a normal instance.
TEST_F(DataMatrixInterface, InstanceWithoutContextIsInert) {
  TDM_DecOpt* o = DM_CreateDecOpt(nullptr, &kPlain);
  ASSERT_NE(o, nullptr);
  Image image(10, 10);
  EXPECT_EQ(DM_Decode(o, 10, 10, image.rows.data()), 0);
  const TDM_ImageInfo* info = DM_GetImageInfo(o);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->count, 0);
  EXPECT_EQ(info->status, 0);
  EXPECT_EQ(DM_GetInfo(o, 0), nullptr);
}

// The maximum of -5 is stored as 0, so 1 x 1 is too large and returns 0, while 0 x 0 passes the
// size check and is turned down later with -1.
TEST_F(DataMatrixInterface, NegativeMaximumMeansNoImageFits) {
  TDM_Decoder* tiny = DM_CreateDecoder(-5, -5);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->maxRows, 0);
  TDM_DecOpt* o = DM_CreateDecOpt(tiny, &kPlain);
  Image image(1, 1);
  EXPECT_EQ(DM_Decode(o, 1, 1, image.rows.data()), 0);
  EXPECT_EQ(DM_Decode(o, 0, 0, nullptr), -1);  // fits, but too small to scan
  DM_DeleteDecoder(&tiny);
}

TEST_F(DataMatrixInterface, ContextDefaultsAndSizes) {
  EXPECT_EQ(decoder->options.maxSymbols, 1);
  EXPECT_EQ(decoder->options.polarity, 3);
  EXPECT_EQ(decoder->options.hypotheses, 1);
  EXPECT_EQ(decoder->runStatus, 1);
  // Integer division at each step: 64 / 3 = 21, plus 23 is 44, rounded down to a multiple of 8
  // gives 40. The columns give 26 + 23 = 49, so 48.
  EXPECT_EQ(decoder->cellRows, (64 / 3 + 23) / 8 * 8);
  EXPECT_EQ(decoder->cellCols, (80 / 3 + 23) / 8 * 8);
  // The order of the divisions matters: 64 / 12 = 5, times 80 is 400, over 12 is 33. Multiplying
  // first would give 35.
  EXPECT_EQ(decoder->secondPassSize, (64u / 12) * 80 / 12);
}

}  // namespace
