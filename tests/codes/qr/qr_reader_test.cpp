/*
 * Exercises the calling contract of the QR decoder interface: handles, options, result records and
 * refusals. The search behind it is replaced by qrStage, which records the size, options and
 * mirror range it receives and reports as many results as a test requests, so the pixel content
 * hardly matters here. The fixture resets that shared stage and builds a decoder with one instance
 * for each test. A test then decodes an image and reads the summary and records back through the
 * same instance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/common/handle_registry.h"
#include "codes/qr/qr.h"
#include "codes/qr/qr_context.h"
#include "fake_qr_stage.h"
#include "support/grey_image.h"

namespace velk::codes {
namespace {

using testing::qrStage;
using velk::testing::GreyImage;

// The fifth value does not survive as given: 32767 goes in and the instance keeps 65535.
constexpr TQR_OptMode kDriverOptions{10, 3, 3, 0, 32767, 0, 0, 0, 2, 0};

// Narrows each 16-bit unit to one char, so it suits only text whose units fit a byte. A length of
// zero gives an empty string.
std::string text16(const uint16_t* text, int32_t length) {
  std::string out;
  for (int32_t i = 0; i < length; ++i) out += char(text[i]);
  return out;
}

class QrReader : public ::testing::Test {
 protected:
  // The engine flag has to be set before QR_CreateDecoder, which returns null without it. It is
  // set for every test because the engine test below leaves it false.
  void SetUp() override {
    markCodeEngineStarted();
    qrStage = {};
    decoder = QR_CreateDecoder(5000, 8000);
    ASSERT_NE(decoder, nullptr);
    instance = QR_CreateDecOpt(decoder, &kDriverOptions);
    ASSERT_NE(instance, nullptr);
  }
  // Instances need no deletion of their own, as they die with their decoder.
  void TearDown() override { QR_DeleteDecoder(decoder); }

  int32_t decode(TQR_DecOpt* i, GreyImage& image) {
    return QR_Decode(i, image.rows, image.cols, image.table());
  }

  TQR_Decoder* decoder = nullptr;
  TQR_DecOpt* instance = nullptr;
};

// A plain TEST, because the fixture's SetUp would start the engine first.
TEST(QrReaderEngine, CreateRefusedUntilTheEngineStarts) {
  codeEngineStarted.store(false);
  EXPECT_EQ(QR_CreateDecoder(5000, 8000), nullptr);
}

// The first option is clamped to its range, so 0 becomes 1 and 99 becomes 10. The second and third
// fall back to 1 and 3 when out of range, so 4 in the second becomes 1, not 3. In the fifth, 0
// stays 0 and any other value tried, even -9, becomes 65535.
TEST_F(QrReader, InstanceKeepsAClampedCopy) {
  struct Case {
    TQR_OptMode given;
    TQR_OptMode kept;
  } const cases[] = {
      {{0, 0, 4, 5, 1, 6, -3, 2, 3, 2}, {1, 1, 3, 0, 65535, 0, 0, 0, 0, 0}},
      {{99, 4, 0, 0, 0, 0, 7, -1, -1, -1}, {10, 1, 3, 0, 0, 0, 7, 0, 0, 0}},
      {{5, 2, 1, 0, -9, 0, 1, 1, 1, 1}, {5, 2, 1, 0, 65535, 0, 1, 1, 1, 1}},
      {kDriverOptions, {10, 3, 3, 0, 65535, 0, 0, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    const TQR_OptMode given = c.given;
    TQR_DecOpt* made = QR_CreateDecOpt(decoder, &given);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::memcmp(&made->options, &c.kept, sizeof c.kept), 0) << c.given.maxSymbols;
    EXPECT_EQ(std::memcmp(&given, &c.given, sizeof given), 0);
    // Before any decode the summary is readable and zeroed.
    const TQR_ImageInfo* info = QR_GetImageInfo(made);
    EXPECT_EQ(info->count, 0);
    EXPECT_EQ(info->status, 0);
  }
}

TEST_F(QrReader, RunCopiesOptionsAndMirrorRange) {
  GreyImage image(20, 30);
  // Indexed by mirror mode, so row 0 is only filler. Mode 1 runs attempt 0, mode 2 attempt 1, and
  // mode 3 both.
  const int32_t expected[4][2] = {{0, 0}, {0, 0}, {1, 1}, {0, 1}};
  for (int32_t mode = 1; mode <= 3; ++mode) {
    TQR_OptMode options = kDriverOptions;
    options.mirrorMode = mode;
    EXPECT_EQ(decode(QR_CreateDecOpt(decoder, &options), image), 1);
    EXPECT_EQ(qrStage.mirrorFirst, expected[mode][0]) << mode;
    EXPECT_EQ(qrStage.mirrorLast, expected[mode][1]) << mode;
    EXPECT_EQ(qrStage.options.gradeMask, 65535);
    EXPECT_EQ(qrStage.rows, 20);
    EXPECT_EQ(qrStage.cols, 30);
  }
}

TEST_F(QrReader, NothingDecodableStillCompletesTheRun) {
  GreyImage image(20, 30);
  // A return of 1 means that the run completed, not that a symbol was found; status 2 and a count
  // of 0 tell that.
  EXPECT_EQ(decode(instance, image), 1);
  const TQR_ImageInfo* info = QR_GetImageInfo(instance);
  EXPECT_EQ(info->count, 0);
  EXPECT_EQ(info->status, 2);
  EXPECT_EQ(info->error, 0);
  const TQR_Info* slot = QR_GetInfo(instance, 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->length, 0);
  EXPECT_EQ(slot->text[0], 0);
  EXPECT_EQ(slot->decodeStatus, -1);
}

TEST_F(QrReader, ResultIndexRules) {
  qrStage.results = 2;
  GreyImage image(20, 30);
  EXPECT_EQ(decode(instance, image), 1);
  const TQR_ImageInfo* info = QR_GetImageInfo(instance);
  EXPECT_EQ(info->count, 2);
  EXPECT_EQ(info->status, 0);
  const TQR_Info* second = QR_GetInfo(instance, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(text16(second->text, second->length), "T1");
  // The identifier sits in the three units just before the text pointer.
  EXPECT_EQ(text16(second->text - 3, 3), "]Q1");
  // With two results, 2 is the first index past the end and 10 the first past the largest symbol
  // limit.
  for (int32_t outside : {2, -1, 10, 1000}) {
    const TQR_Info* slot = QR_GetInfo(instance, outside);
    ASSERT_NE(slot, nullptr) << outside;
    EXPECT_EQ(slot->length, 0);
    EXPECT_EQ(slot->text[0], 0);
    EXPECT_EQ(slot->corners[0], 0.0f);  // the first record's other fields
    EXPECT_EQ(slot->version, 1);
  }
  // Asking for outside indexes must not have blanked the real first record.
  const TQR_Info* first = QR_GetInfo(instance, 0);
  EXPECT_EQ(text16(first->text, first->length), "T0");

  TQR_OptMode one = kDriverOptions;
  one.maxSymbols = 1;
  TQR_DecOpt* single = QR_CreateDecOpt(decoder, &one);
  // The stage still offers two results, but this instance keeps one, so index 1 is now outside.
  EXPECT_EQ(decode(single, image), 1);
  EXPECT_EQ(QR_GetImageInfo(single)->count, 1);
  EXPECT_EQ(QR_GetInfo(single, 1)->length, 0);
}

TEST_F(QrReader, LargeImagesAreSearchedInTheirFirstPart) {
  std::vector<uint8_t> row(8001, 128);
  // Every row pointer shares one row, which spares a full-size image. Both dimensions exceed the
  // decoder's limits by one.
  std::vector<const uint8_t*> table(5001, row.data());
  EXPECT_EQ(QR_Decode(instance, 5001, 8001, table.data()), 1);
  EXPECT_EQ(qrStage.rows, 5000);
  EXPECT_EQ(qrStage.cols, 8000);
}

TEST_F(QrReader, UnusableImagesAreRefused) {
  GreyImage image(4, 4);
  EXPECT_EQ(QR_Decode(instance, 0, 4, image.table()), -1);
  EXPECT_EQ(QR_Decode(instance, 4, 0, image.table()), -1);
  EXPECT_EQ(QR_Decode(instance, 4, 4, nullptr), -1);
  // Only the last row is missing, so the check has to cover every row pointer before the search
  // starts.
  image.rowPointers[3] = nullptr;
  EXPECT_EQ(decode(instance, image), -1);
  EXPECT_EQ(qrStage.calls, 0);
}

TEST_F(QrReader, BadHandlesAreRefusedByEveryCall) {
  int32_t foreign[64] = {};
  auto* otherKind = reinterpret_cast<TQR_DecOpt*>(foreign);
  registerHandle(otherKind, HandleKind::LinearInstance);  // live, but not a QR instance
  GreyImage image(4, 4);
  for (TQR_DecOpt* bad :
       {static_cast<TQR_DecOpt*>(nullptr), otherKind, reinterpret_cast<TQR_DecOpt*>(decoder)}) {
    EXPECT_EQ(decode(bad, image), -1);
    EXPECT_EQ(QR_GetImageInfo(bad), nullptr);
    EXPECT_EQ(QR_GetInfo(bad, 0), nullptr);
  }
  for (TQR_Decoder* bad :
       {static_cast<TQR_Decoder*>(nullptr), reinterpret_cast<TQR_Decoder*>(otherKind),
        reinterpret_cast<TQR_Decoder*>(instance)}) {
    EXPECT_EQ(QR_CreateDecOpt(bad, &kDriverOptions), nullptr);
    // Deleting a wrong handle must leave the real decoder and its instance alive, which the last
    // decode confirms.
    QR_DeleteDecoder(bad);
  }
  EXPECT_EQ(QR_CreateDecOpt(decoder, nullptr), nullptr);
  // The registry must drop this address before the local array goes out of scope.
  forgetHandle(otherKind);
  EXPECT_EQ(decode(instance, image), 1);  // the real ones survived all that
}

TEST_F(QrReader, DeletingTheDecoderKillsEveryInstance) {
  std::vector<TQR_DecOpt*> instances{instance};
  for (int i = 0; i < 40; ++i)  // past the registry's 32 slots: those die too
    instances.push_back(QR_CreateDecOpt(decoder, &kDriverOptions));
  GreyImage image(4, 4);
  // The 41st instance works although it lies past the registry's slots.
  EXPECT_EQ(decode(instances.back(), image), 1);
  QR_DeleteDecoder(decoder);
  QR_DeleteDecoder(decoder);  // the second delete does nothing
  for (TQR_DecOpt* dead : instances) {
    EXPECT_EQ(decode(dead, image), -1);
    EXPECT_EQ(QR_GetImageInfo(dead), nullptr);
    EXPECT_EQ(QR_GetInfo(dead, 0), nullptr);
  }
  EXPECT_EQ(QR_CreateDecOpt(decoder, &kDriverOptions), nullptr);
  // TearDown then passes null, which the delete call ignores.
  decoder = nullptr;
}

TEST_F(QrReader, DecodeLeavesTheCallersPixelsAlone) {
  // Preparation and the inverted pass once wrote into the caller's image.
  TQR_OptMode options = kDriverOptions;
  options.prepare = 1;
  GreyImage image(30, 50);
  const std::vector<uint8_t> before = image.pixels;
  EXPECT_EQ(decode(QR_CreateDecOpt(decoder, &options), image), 1);
  EXPECT_EQ(decode(instance, image), 1);
  EXPECT_EQ(image.pixels, before);
}

}  // namespace
}  // namespace velk::codes
