// The engine over scripted readers: load and unload, the pass plan, the reader order and the
// DataMatrix add-on gating, corner and text conversion, verification records, messages.
#include <opencv2/imgproc.hpp>

#include "driver_fixture.h"

namespace {

using namespace velk::codes;
using velk::test::DriverTest;
using velk::test::FakeResult;
using velk::test::fakeResult;
using velk::test::fakeScript;

TEST_F(DriverTest, LoadCreatesNineInstancesWithTheirOptionSetsInSlotOrder) {
  ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);  // a reload unloads first
  // The option log was emptied at the end of SetUp, so it holds this reload alone. Its linear
  // values combine two options: 10 results and symbology -1 give 9999, 1 result and symbology 10
  // give 1010.
  const auto& s = fakeScript();
  // These count per kind of reader, not per instance: two loads with one unload between them give
  // 2 and 1, although nine slots are filled.
  EXPECT_EQ(s.creates, (std::array<int, 5>{2, 2, 2, 2, 2}));
  EXPECT_EQ(s.deletes, (std::array<int, 5>{1, 1, 1, 1, 1}));
  // First option value of each instance: linear maxResults*1000+symbology, DM pre-filter,
  // QR maxSymbols, PDF417 scan step, Aztec maxSymbols.
  EXPECT_EQ(s.optionFirst,
            (std::vector<int>{10000 - 1, 10000 + 0x380000, 1000 + 10, 0, 10, 4, 10, 6, 4}));
  EXPECT_EQ(opt_QR.option8, 2);
  EXPECT_EQ(opt_L_All.option18, 99);
  for (void* h : pDecOpts) EXPECT_NE(h, nullptr);
}

TEST_F(DriverTest, FailedLoadFreesWhatItCreatedAndSearchesNothing) {
  // SetUp has already loaded the engine, so it is unloaded before the failing loads are scripted.
  ASSERT_TRUE(DisconnectDM());
  for (int failing = 0; failing < 5; ++failing) {
    velk::test::installFakeReaders();
    fakeScript().failingCreate = failing;
    EXPECT_EQ(ReloadLibraryDM(), ReturnCode::CodeEngineNotLoaded) << failing;
    // With reader 2 failing, readers 0 and 1 were already created and each must be deleted exactly
    // once.
    for (int r = 0; r < failing; ++r) EXPECT_EQ(fakeScript().deletes[r], 1) << failing << r;
    // The load must stop at the failure, so the next reader is never created. The last reader has
    // no successor; there the index stays at 4 and the count of 1 is the failed attempt itself.
    EXPECT_EQ(fakeScript().creates[std::min(failing + 1, 4)], failing == 4 ? 1 : 0);
    EXPECT_FALSE(loadSucces.load());
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(ShowCodesInStream(true), ReturnCode::CodeEngineNotLoaded);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "InitDMR Error\n");
  EXPECT_FALSE(ShowCodes.load());
  EXPECT_FALSE(SearchALLDM_Show(1));
}

TEST_F(DriverTest, ExitPrintsItsResultAndTheNextSearchLoadsAgain) {
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ExitLibraryDM());
  // A second exit with nothing loaded succeeds too and prints the same line.
  EXPECT_TRUE(ExitLibraryDM());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Library exit: 1\nLibrary exit: 1\n");
  EXPECT_FALSE(loadSucces.load());
  // A script holds one list of results per decode call of that slot: the outer braces are the
  // calls, the inner ones the codes found in that call.
  fakeScript().results[toIndex(DecOptSlot::DataMatrix)] = {{fakeResult("again")}};
  // The search loads the engine by itself when it finds it unloaded.
  EXPECT_EQ(search().size(), 1u);
  EXPECT_TRUE(loadSucces.load());
}

TEST_F(DriverTest, PassPlanOfEachDepth) {
  using P = SearchPass;
  const std::vector<std::pair<int, std::vector<P>>> table = {
      {1, {P::Plain}},
      {2, {P::Plain, P::Blur5, P::Sharpen5}},
      {3, {P::Plain, P::Blur5, P::Sharpen5, P::Blur9, P::Sharpen9}},
      {0, {P::Plain}},
      {5, {P::Plain}},
      {-2, {P::Plain}},
  };
  // Only depths 2 and 3 add passes; zero, negative and larger depths fall back to the plain frame.
  for (const auto& [depth, passes] : table) EXPECT_EQ(passPlan(depth), passes) << depth;
}

TEST_F(DriverTest, SearchStopsAtTheFirstPassThatFindsAndPublishesOnlyIt) {
  enableOnly({toIndex(CodeOn::DataMatrix)});
  auto& s = fakeScript();
  // Slot 3 decodes once per pass: nothing in four passes, a code in the fifth.
  s.results[toIndex(DecOptSlot::DataMatrix)] = {{}, {}, {}, {}, {fakeResult("fifth")}};
  // A single bright pixel in the centre shows which preparation each pass had.
  cv::Mat image(41, 41, CV_8UC1, cv::Scalar(0));
  image.at<uint8_t>(20, 20) = 250;
  auto found = searchImage(image, 3);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].code.text, "fifth");
  EXPECT_EQ(s.decodeCount[toIndex(DecOptSlot::DataMatrix)], 5);
  // The deep instance runs only when the first finds nothing: in the four empty passes, but not in
  // the fifth.
  EXPECT_EQ(s.decodeCount[toIndex(DecOptSlot::DataMatrixDeep)], 4);
  std::vector<int> plainCentres;
  // The slot log and the pixel log run in parallel, one entry per decode, so the same index picks
  // the pixel that this slot saw.
  for (size_t i = 0; i < s.decodes.size(); ++i)
    if (s.decodes[i] == toIndex(DecOptSlot::DataMatrix)) plainCentres.push_back(s.centrePixel[i]);
  // A box blur spreads the single pixel over its window: 250 / 25 = 10 for 5 x 5, and 250 / 81,
  // rounded to 3, for 9 x 9.
  const int blur5 = cvRound(250.0 / 25), blur9 = cvRound(250.0 / 81);
  ASSERT_EQ(plainCentres.size(), 5u);
  EXPECT_EQ(plainCentres[0], 250);
  EXPECT_EQ(plainCentres[1], blur5);
  EXPECT_EQ(plainCentres[2], 255);  // sharpened and saturated
  EXPECT_EQ(plainCentres[3], blur9);
  EXPECT_EQ(plainCentres[4], 255);

  // Depth 2 with a code in the plain frame: one pass.
  velk::test::installFakeReaders();
  ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
  enableOnly({toIndex(CodeOn::DataMatrix)});
  fakeScript().results[toIndex(DecOptSlot::DataMatrix)] = {{fakeResult("plain")}};
  EXPECT_EQ(search(2).size(), 1u);
  EXPECT_EQ(fakeScript().decodes, (std::vector<int>{toIndex(DecOptSlot::DataMatrix)}));
  // This keeps the depth that was asked for, even though the search ended after one pass.
  EXPECT_EQ(DeepCode.load(), 2);
}

// The decode log gives the order directly. The DataMatrix slots 3, 7 and 8 come after all other
// readers, and a find in one of them ends the chain there.
TEST_F(DriverTest, ReaderOrderAndTheDataMatrixAddOnGating) {
  struct Case {
    const char* name;
    int foundBy;  // slot whose first decode finds a DataMatrix symbol; -1 none
    std::vector<int> order;
  };
  const std::vector<Case> table = {
      {"none", -1, {0, 1, 2, 4, 5, 6, 3, 7, 8}},
      {"first", toIndex(DecOptSlot::DataMatrix), {0, 1, 2, 4, 5, 6, 3}},
      {"deep", toIndex(DecOptSlot::DataMatrixDeep), {0, 1, 2, 4, 5, 6, 3, 7}},
      {"add", toIndex(DecOptSlot::DataMatrixAdd), {0, 1, 2, 4, 5, 6, 3, 7, 8}},
  };
  for (const Case& c : table) {
    // New fakes and a new load for each case, so that neither logs nor scripted results carry over
    // from the one before.
    velk::test::installFakeReaders();
    ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
    for (auto& on : OptCodeOn) on = true;
    if (c.foundBy >= 0) fakeScript().results[c.foundBy] = {{fakeResult("dm")}};
    search(1);
    EXPECT_EQ(fakeScript().decodes, c.order) << c.name;
  }
  // The retry sets follow a first run that left an unfinished candidate (status 2 or more),
  // and only such a run.
  for (const auto& [status, order] : std::vector<std::pair<int32_t, std::vector<int>>>{
           {1, {3}}, {2, {3, 7, 8}}, {5, {3, 7, 8}}}) {
    velk::test::installFakeReaders();
    ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
    enableOnly({toIndex(CodeOn::DataMatrix)});
    fakeScript().dmStatus = status;
    search(1);
    EXPECT_EQ(fakeScript().decodes, order) << "status " << status;
  }
  // Every switch gates its slots; all three DataMatrix slots follow switch 3.
  velk::test::installFakeReaders();
  ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
  enableOnly({toIndex(CodeOn::DataBar), toIndex(CodeOn::Aztec)});
  search(1);
  // Slots 3, 7 and 8 are all missing although they belong to one kind of reader, because their
  // shared switch is off.
  EXPECT_EQ(fakeScript().decodes, (std::vector<int>{1, 6}));
}

TEST_F(DriverTest, NegativeOrThrowingDecodeSkipsTheReader) {
  for (auto& on : OptCodeOn) on = true;
  auto& s = fakeScript();
  s.results[toIndex(DecOptSlot::QR)] = {{fakeResult("qr")}};
  // Results are scripted as well, so the test shows that a negative answer discards them and not
  // that there were none.
  s.decodeAnswer[toIndex(DecOptSlot::QR)] = -1;
  s.results[toIndex(DecOptSlot::LinearAll)] = {{fakeResult("lin")}};
  s.decodeThrows[toIndex(DecOptSlot::LinearAll)] = true;
  s.results[toIndex(DecOptSlot::Aztec)] = {{fakeResult("az")}};
  auto found = search(1);
  ASSERT_EQ(found.size(), 1u);
  // Aztec runs after both failing readers, so its code proves that the search went on past the
  // exception and the negative answer.
  EXPECT_EQ(found[0].code.text, "az");
}

TEST_F(DriverTest, QrFailureRecordReachesNoHost) {
  OptCodeOn[toIndex(CodeOn::QR)] = true;
  auto& s = fakeScript();
  s.results[toIndex(DecOptSlot::QR)] = {{fakeResult("partial", 20)}};
  s.qrStatus = 5;  // nothing decoded: the record is the first failing candidate's
  // The scripted text must not get through: the status decides, not the presence of a record.
  EXPECT_TRUE(search(1).empty());
}

TEST_F(DriverTest, CornerAndTextConversionPerReader) {
  for (auto& on : OptCodeOn) on = true;
  auto& s = fakeScript();
  s.results[toIndex(DecOptSlot::LinearAll)] = {{fakeResult("linear", 10)}};
  // Built with an explicit length, since the text would otherwise end at its zero byte.
  FakeResult qr = fakeResult(std::string("q\0r", 3), 20);
  s.results[toIndex(DecOptSlot::QR)] = {{qr}};
  // Texts go over by the reader's length, zero bytes included; bytes past it are not the text.
  FakeResult pdf = fakeResult(std::string("p\0dfX", 5), 30);
  // The text has five bytes but the reader states four, so the trailing X must be cut off.
  pdf.length = 4;
  s.results[toIndex(DecOptSlot::PDF417)] = {{pdf}};
  s.results[toIndex(DecOptSlot::Aztec)] = {{fakeResult(std::string("a\0z", 3), 40)}};
  s.results[toIndex(DecOptSlot::DataMatrix)] = {{fakeResult(std::string("d\0m", 3), 50)}};
  s.results[toIndex(DecOptSlot::LinearDataBar)] = {{fakeResult("", 0)}};  // empty: adds nothing
  auto found = search(1);
  ASSERT_EQ(found.size(), 5u);
  // Listed in the order the readers run, with DataMatrix last although its slot number is lower
  // than those of QR, PDF417 and Aztec.
  const std::vector<std::tuple<std::string, std::string, float>> expected = {
      {"linear", "]C0", 10},
      {std::string("q\0r", 3), "]Q1", 20},
      {std::string("p\0df", 4), "", 30},
      {std::string("a\0z", 3), "", 40},
      {std::string("d\0m", 3), "]d1", 50}};
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [text, id, base] = expected[i];
    const _CODEDATA& c = found[i].code;
    EXPECT_EQ(c.text, text) << i;
    EXPECT_EQ(c.length, static_cast<int32_t>(text.size())) << i;
    EXPECT_EQ(found[i].identifier, id) << i;
    for (int k = 0; k < 4; ++k) {  // reader pairs are (row, column): x is the second
      // For base 10 and k = 1 the reader's pair is row 12, column 13, so the converted corner has
      // x = 13 and y = 12.
      EXPECT_EQ(c.corners[2 * k], base + 2 * k + 1) << i << k;
      EXPECT_EQ(c.corners[2 * k + 1], base + 2 * k) << i << k;
    }
  }
}

TEST_F(DriverTest, VerificationRecordsBelongOnlyToTheFirstDataMatrixInstance) {
  for (auto& on : OptCodeOn) on = false;
  OptCodeOn[toIndex(CodeOn::LinearAll)] = OptCodeOn[toIndex(CodeOn::DataMatrix)] = true;
  auto& s = fakeScript();
  FakeResult dm = fakeResult("dm", 5);
  dm.grade = 2.5f;
  dm.decodeStatus = 3;
  // The second, empty list is the answer to the second search, where this reader finds nothing.
  s.results[toIndex(DecOptSlot::LinearAll)] = {{fakeResult("lin")}, {}};
  s.results[toIndex(DecOptSlot::DataMatrix)] = {{dm}, {}};
  s.results[toIndex(DecOptSlot::DataMatrixDeep)] = {
      {fakeResult("deep")}};  // first runs in the second search
  ASSERT_EQ(search(1).size(), 2u);
  // The count tells the host how many records to provide before it asks for them.
  ASSERT_EQ(FoundCodeValue(), 2);
  std::vector<_VerificatorDATA> host(2);
  _VerificatorDATA* p = host.data();
  // A meaningless start value shows that the call writes the size itself.
  int32_t size = -5;
  ASSERT_EQ(VerificationCodes(p, size), ReturnCode::Ok);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(host[0].text, "lin");
  // Readers other than the first DataMatrix instance supply no verification, which -1 marks in
  // grade and status.
  EXPECT_EQ(host[0].grade, -1);
  EXPECT_EQ(host[0].decodeStatus, -1);
  EXPECT_EQ(host[1].text, "dm");
  EXPECT_EQ(host[1].length, 2);
  EXPECT_FLOAT_EQ(host[1].grade, 2.5);
  EXPECT_EQ(host[1].decodeStatus, 3);
  EXPECT_EQ(host[1].symbolRows, 12);
  EXPECT_EQ(host[1].symbolCols, 14);
  EXPECT_EQ(host[1].polarity, 255);
  EXPECT_EQ(host[1].mirrored, 1);
  // The reader's first pair is row 5, column 6, and the record takes x first, as the codes do.
  EXPECT_EQ(host[1].corners[0], 6);

  // Next search: only the deep instance reads; its record carries no grade of the last one.
  auto found = search(1);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(FoundCodeValue(), 1);
  size = 0;
  ASSERT_EQ(VerificationCodes(p, size), ReturnCode::Ok);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(host[0].text, "deep");
  // A record left over from the search before would show 2.5 here.
  EXPECT_EQ(host[0].grade, -1);
  EXPECT_EQ(host[0].decodeStatus, -1);
  EXPECT_EQ(host[1].text, "dm");  // beyond the count: untouched

  _VerificatorDATA* none = nullptr;
  // Without a host array the call fails and also sets the size to 0, so the host cannot go on with
  // the old count.
  EXPECT_EQ(VerificationCodes(none, size), ReturnCode::Error);
  EXPECT_EQ(size, 0);
}

TEST_F(DriverTest, VerificationIndexStopsAtOneHundred) {
  std::vector<_VerificatorDATA> records(kVerificationRecords);
  const double corners[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Valid indexes run from 0 to 99. An index of 100 or -1 is ignored: it neither grows the list
  // nor changes its last record.
  AddVerificationData(records, 99, corners, "last", 4, 0, 10, 10, 0, 0, 4, 0);
  AddVerificationData(records, 100, corners, "out", 3, 0, 10, 10, 0, 0, 4, 0);
  AddVerificationData(records, -1, corners, "out", 3, 0, 10, 10, 0, 0, 4, 0);
  EXPECT_EQ(records[99].text, "last");
  EXPECT_EQ(records.size(), 100u);
}

// A square symbol of side 20 at (x, y) as the reader reports it: (y, x) pairs.
FakeResult square(const std::string& text, float x, float y) {
  FakeResult r;
  r.text = text;
  // Runs around the outline: for (10, 10) the pairs are (10, 10), (10, 30), (30, 30), (30, 10),
  // row first.
  r.corners = {y, x, y, x + 20, y + 20, x + 20, y + 20, x};
  return r;
}

// Equal texts merge when their outlines overlap: 10 to 30 and 14 to 34 are one symbol, while one
// starting at 31 is another. Different texts on the same place both stay, except that a Pharmacode
// lying over another symbol's bars is dropped.
TEST_F(DriverTest, OneSymbolReadTwiceIsOneCode) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, FakeResult>> reads;     // slot, result
    std::vector<std::pair<std::string, float>> codes;  // text, first corner x
  };
  FakeResult line = square("bars", 10, 10);  // a read across the bars: an outline of no area
  // All four corners lie on row 20, from column 12 to 28, within the square from 10 to 30. An
  // overlap measured by area alone would be zero here.
  line.corners = {20, 12, 20, 28, 20, 28, 20, 12};
  const std::vector<Case> table = {
      {"two linear instances",
       {{toIndex(DecOptSlot::LinearAll), square("gs1", 10, 10)},
        {toIndex(DecOptSlot::LinearDataBar), square("gs1", 14, 12)}},
       {{"gs1", 10}}},
      {"one reader twice",
       {{toIndex(DecOptSlot::QR), square("qr", 10, 10)},
        {toIndex(DecOptSlot::QR), square("qr", 11, 9)}},
       {{"qr", 10}}},
      {"a line inside the outline",
       {{toIndex(DecOptSlot::LinearAll), square("bars", 10, 10)},
        {toIndex(DecOptSlot::LinearDataBar), line}},
       {{"bars", 10}}},
      {"same text side by side",
       {{toIndex(DecOptSlot::LinearAll), square("lot", 10, 10)},
        {toIndex(DecOptSlot::LinearDataBar), square("lot", 31, 10)}},
       {{"lot", 10}, {"lot", 31}}},
      {"a Pharmacode run of another symbol's bars",
       {{toIndex(DecOptSlot::LinearAll), square("96385074", 10, 10)},
        {toIndex(DecOptSlot::LinearPharmacode), square("242", 14, 12)}},
       {{"96385074", 10}}},
      {"a Pharmacode beside another symbol",
       {{toIndex(DecOptSlot::LinearAll), square("96385074", 10, 10)},
        {toIndex(DecOptSlot::LinearPharmacode), square("242", 31, 10)}},
       {{"96385074", 10}, {"242", 31}}},
      {"other text over it",
       {{toIndex(DecOptSlot::Aztec), square("az", 10, 10)},
        {toIndex(DecOptSlot::DataMatrix), square("dm", 10, 10)}},
       {{"az", 10}, {"dm", 10}}},
  };
  for (const Case& c : table) {
    velk::test::installFakeReaders();
    ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
    for (auto& on : OptCodeOn) on = true;
    auto& s = fakeScript();
    for (const auto& [slot, read] : c.reads) {
      // Both reads of one slot go into the same first decode call; separate lists would hand the
      // second to a later call that this search does not make.
      if (s.results[slot].empty()) s.results[slot].emplace_back();
      s.results[slot][0].push_back(read);
    }
    const auto found = search(1);
    ASSERT_EQ(found.size(), c.codes.size()) << c.name;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].code.text, c.codes[i].first) << c.name;
      // The read that came first in reader order survives with its own corners, hence x = 10 and
      // not 14 or 11.
      EXPECT_EQ(found[i].code.corners[0], c.codes[i].second) << c.name;
    }
    // The published count is taken after duplicates are removed, so it agrees with the returned
    // list.
    EXPECT_EQ(FoundCodeValue(), static_cast<int32_t>(c.codes.size())) << c.name;
  }
}

TEST_F(DriverTest, ThreeChannelFramesAreSearchedAsGreyAndPassFailuresPrint) {
  enableOnly({toIndex(CodeOn::DataMatrix)});
  cv::Mat colour(30, 30, CV_8UC3, cv::Scalar(0, 0, 255));
  searchImage(colour, 1);
  ASSERT_FALSE(fakeScript().centrePixel.empty());
  // OpenCV stores blue first, so this colour is red, and 0.299 x 255 = 76.2 gives 76.
  EXPECT_EQ(fakeScript().centrePixel[0], 76);  // the grey value of pure red

  // The log still holds the colour frame's decodes; it is emptied so that the check below speaks
  // for the 16-bit frame alone.
  fakeScript().decodes.clear();
  testing::internal::CaptureStdout();
  searchImage(cv::Mat(30, 30, CV_16UC1, cv::Scalar(7)), 1);
  // The failure is printed and does not leave the search as an exception, and no reader gets to
  // see the frame.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error 104\n");
  EXPECT_TRUE(fakeScript().decodes.empty());

  // Two rows or fewer: no pass, an empty set published.
  searchImage(cv::Mat(2, 30, CV_8UC1, cv::Scalar(7)), 1);
  EXPECT_TRUE(fakeScript().decodes.empty());
}

}  // namespace

namespace {

// The library's own readers behind the driver: they load, search a negative image at every
// depth with every reader on, reload and unload.
TEST(RealEngine, LoadsSearchesAndUnloadsTheLibrarysReaders) {
  velk::test::TempFolder data;
  PathToSaveFiles = data.path();
  // The reader table is global and may still hold the fakes of an earlier test, so the real ones
  // are put in before the load.
  velk::codes::readers() = velk::codes::realReaders();
  ASSERT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
  for (void* h : pDecOpts) EXPECT_NE(h, nullptr);
  for (auto& on : OptCodeOn) on = true;
  cv::Mat noise(120, 160, CV_8UC1);
  cv::randu(noise, 0, 255);
  // Nothing is found, so every planned pass runs: 1, 3 and 5 passes for the three depths.
  for (int depth = 1; depth <= 3; ++depth)
    EXPECT_TRUE(velk::codes::searchImage(noise, depth).empty()) << depth;
  EXPECT_EQ(ReloadLibraryDM(), ReturnCode::Ok);
  // This test has no fixture to tear down, so it unloads the engine itself.
  EXPECT_TRUE(DisconnectDM());
  EXPECT_FALSE(loadSucces.load());
}

}  // namespace
