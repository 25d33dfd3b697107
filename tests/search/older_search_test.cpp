// The older template generation: the rotated set the template load writes, its angles and
// file names, both searches on pasted copies, the removal of the set and the one-shot exports.
#include "search/template/older_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "scenes.h"
#include "search/older_results.h"
#include "search/template/features_search.h"
#include "search/template/rotation_angles.h"
#include "search/template/template_vars.h"
#include "search_fixture.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// A template pasted into a scene. The angle is in degrees, with the sign the search reports, which
// is the opposite of the template angle that matches it.
struct Copy {
  cv::Point2f centre;
  double angle;
};

std::vector<float> anglesOf(float range, float step, bool includeMax) {
  std::vector<float> out;
  RotationAngles angles(range, step, includeMax);
  // The limit of 1000 turns a sequence that doesn't end into a failed count instead of a test that
  // hangs.
  for (float a; angles.next(a) && out.size() < 1000;) out.push_back(a);
  return out;
}

// With the error code passed in, a missing folder gives an empty set instead of an exception. The
// set also makes comparisons independent of the order in which the system lists entries, and
// subfolders are listed like files.
std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.insert(entry.path().filename().string());
  return names;
}

class OlderSearchTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    // The size warning is printed once and then held back by this global flag, so it is lowered
    // for each test.
    WarningSize = false;
    searchSetting.Match_method = 3;
    searchSetting.SearchCount = 5;
    // Plain cross-correlation rates any textured spot above 90 %.
    searchSetting.SearchLevel = 97;
  }

  // Gives the template as the host does: saved, read back, and the rotated set written.
  void give(const cv::Mat& templ) {
    // Only a pointer and the two sizes are passed, so the pixel rows must lie one after another
    // without padding. A failed assertion here leaves this helper, not the calling test.
    ASSERT_EQ(TakeTemplate(templ.data, templ.cols, templ.rows), ReturnCode::Ok);
  }

  cv::Mat sceneWith(const std::vector<Copy>& copies, cv::Size size = {520, 340}) {
    cv::Mat scene = texture(size, 99, 1.0);
    for (const auto& c : copies) paste(scene, templ, c.centre, c.angle);
    return scene;
  }

  // Every copy is found once, within 1.5 px and one angle step.
  static void expectFound(const std::vector<_MYSEARCHDATA>& found,
                          const std::vector<Copy>& copies) {
    // Equal counts together with exactly one hit per copy rule out both stray records and
    // duplicates of the same copy.
    EXPECT_EQ(found.size(), copies.size());
    for (const auto& c : copies) {
      int hits = 0;
      for (const auto& r : found)
        if (std::hypot(r.X - c.centre.x, r.Y - c.centre.y) <= 1.5 &&
            std::abs(r.Angle - c.angle) <= 1.0 && r.Quality > 97 && r.Quality <= 100)
          ++hits;
      EXPECT_EQ(hits, 1) << c.centre << " " << c.angle;
    }
  }

  std::vector<_MYSEARCHDATA> searchBig(const cv::Mat& scene) {
    int count = 0;
    // The search takes the array by reference and leaves count records in it, which the caller
    // then owns. It starts as an empty heap array so that delete[] is valid even if nothing is
    // found. The records are copied out before it is freed.
    _MYSEARCHDATA* records = new _MYSEARCHDATA[0];
    SearchAndDrawBig(scene, templateHeader(), searchSetting.Match_method, searchSetting.SearchLevel,
                     count, records);
    std::vector<_MYSEARCHDATA> out(records, records + count);
    delete[] records;
    return out;
  }

  // The same exchange of records as in searchBig, for the search that works on image files. This
  // one also returns an image, which is handed on when the caller asks for it.
  std::vector<_MYSEARCHDATA> searchFile(const cv::Mat& scene, cv::Mat* image = nullptr) {
    int count = 0;
    _MYSEARCHDATA* records = new _MYSEARCHDATA[0];
    cv::Mat result = SearchAndDraw(scene, templateHeader(), searchSetting.Match_method,
                                   searchSetting.SearchLevel, count, records);
    if (image) *image = result;
    std::vector<_MYSEARCHDATA> out(records, records + count);
    delete[] records;
    return out;
  }

  std::string vars(const std::string& sub) const { return dir.file("TemplateVars/" + sub); }

  cv::Mat templ = texture({56, 48}, 11, 1.0);
};

TEST(RotationAngles, SinglePrecisionGridAndEnds) {
  struct Case {
    float range, step;
    bool includeMax;
    std::vector<float> first;  // leading angles
    size_t count;
    float last;
  };
  // With range 15 and step 2 the first angle is trunc(-15 / 2) * 2 = -14. The later ones are -15 +
  // 2 = -13, then -11 and so on up to 15, which makes 1 + 15 = 16 angles. A range of 0 keeps its
  // single angle even when the maximum is left out.
  const Case cases[] = {
      {15, 1, true, {-15, -14, -13}, 31, 15},
      {15, 1, false, {-15, -14}, 30, 14},
      // The first angle lies on the grid of multiples of the step, the later ones on the grid
      // that starts at -range.
      {15, 2, true, {-14, -13, -11}, 16, 15},
      {0, 1, true, {0}, 1, 0},
      {0, 1, false, {0}, 1, 0},
      // A step that is not positive still ends, with the single angle 0.
      {15, 0, true, {0}, 1, 0},
      {15, -1, true, {0}, 1, 0},
      {15, NAN, true, {0}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range << " " << c.step << " " << c.includeMax);
    const std::vector<float> got = anglesOf(c.range, c.step, c.includeMax);
    ASSERT_EQ(got.size(), c.count);
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(got[i], c.first[i]);
    EXPECT_EQ(got.back(), c.last);
  }
  // The later angles are min + i * step in single precision, not a running sum.
  const std::vector<float> fine = anglesOf(1.5f, 0.1f, true);
  ASSERT_EQ(fine.size(), 31u);
  // In single precision -1.5f / 0.1f rounds to exactly -15. In double precision the quotient of
  // the same two floats is slightly smaller in size and would truncate to -14, so the type used
  // for the division decides the first angle.
  EXPECT_EQ(fine[0], std::trunc(-1.5f / 0.1f) * 0.1f);
  EXPECT_EQ(fine[7], -1.5f + 7.0f * 0.1f);
}

TEST(RotationAngles, FileTextIsPrintfOfTheFloat) {
  EXPECT_EQ(angleText(-15), "-15.000000");
  EXPECT_EQ(angleText(0), "0.000000");
  EXPECT_EQ(angleText(7.5f), "7.500000");
  EXPECT_EQ(angleText(-1.5f + 7.0f * 0.1f), "-0.800000");
  // The integer part of -0.5 is 0: the first file is "0", never "-0".
  std::vector<float> half = anglesOf(0.5f, 1, true);
  ASSERT_FALSE(half.empty());
  // Truncating -0.5 gives a negative zero, which printf shows with its minus sign. The sign has to
  // be dropped before the text is made, or the file name would not be the one for angle 0.
  EXPECT_EQ(angleText(half[0]), "0.000000");
  // The folder may end in a slash or a backslash. Both give a path with forward slashes.
  EXPECT_EQ(rotatedTemplateFile("Data/", -15), "Data/TemplateVars/Template/Template-15.000000.jpg");
  EXPECT_EQ(rotatedMaskFile("Data\\", 3), "Data/TemplateVars/Mask/Mask3.000000.jpg");
}

TEST_F(OlderSearchTest, LoadWritesOnePairPerAngle) {
  struct Case {
    float range, step;
    std::vector<std::string> angles;
  };
  std::vector<std::string> all15;
  for (int a = -15; a <= 15; ++a) all15.push_back(std::to_string(a) + ".000000");
  // Range 3 with step 2 shows the uneven start in file names: trunc(-1.5) * 2 = -2 comes first,
  // then -3 + 2 = -1, 1 and 3.
  const Case cases[] = {
      {15, 1, all15},
      {0, 1, {"0.000000"}},
      {3, 2, {"-2.000000", "-1.000000", "1.000000", "3.000000"}},
      {0.5f, 0.25f, {"-0.500000", "-0.250000", "0.000000", "0.250000", "0.500000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    // Starts each case without a set. The sets of names are compared exactly, so a file left from
    // the 31 angles of the first case would fail the later ones.
    ClearTemplateData(dir.path());
    searchSetting.TMatchAngleMax = c.range;
    searchSetting.TMatchAngleStep = c.step;
    give(templ);
    std::set<std::string> templates, masks;
    for (const auto& a : c.angles) {
      templates.insert("Template" + a + ".jpg");
      masks.insert("Mask" + a + ".jpg");
    }
    EXPECT_EQ(filesIn(vars("Template")), templates);
    EXPECT_EQ(filesIn(vars("Mask")), masks);
    EXPECT_EQ(filesIn(dir.file("TemplateVars")), (std::set<std::string>{"Mask", "Template"}));
  }
  // The unrotated pair is the template itself and a full mask; a rotated mask covers the
  // turned rectangle and leaves the box's corners.
  cv::Mat zeroMask = cv::imread(vars("Mask/Mask0.000000.jpg"), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(zeroMask.size(), cv::Size(56, 48));
  EXPECT_EQ(zeroMask.type(), CV_8UC1);
  // JPEG is lossy, so the full mask is checked by its mean and not for 255 in each pixel. The
  // limits of 200 and 50 further down leave room for the same reason.
  EXPECT_GT(cv::mean(zeroMask)[0], 250);
  searchSetting.TMatchAngleMax = 15;
  searchSetting.TMatchAngleStep = 1;
  give(templ);
  cv::Mat mask = cv::imread(vars("Mask/Mask10.000000.jpg"), cv::IMREAD_GRAYSCALE);
  cv::Mat rotated = cv::imread(vars("Template/Template10.000000.jpg"), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(rotated.type(), CV_8UC1);
  EXPECT_EQ(mask.size(), rotated.size());
  // Turning by 10 degrees widens the box to about 56 * cos 10 + 48 * sin 10 = 63 pixels, so the
  // whole template still fits.
  EXPECT_GT(mask.cols, 56);
  EXPECT_GT(mask.at<uchar>(mask.rows / 2, mask.cols / 2), 200);
  EXPECT_LT(mask.at<uchar>(0, 0), 50);
}

TEST_F(OlderSearchTest, OnlyCrossCorrelationPreparesTheSet) {
  for (int method : {1, 5}) {
    searchSetting.Match_method = method;
    give(templ);
    EXPECT_FALSE(fs::exists(dir.file("TemplateVars"))) << method;
  }
  // With the feature search on the load describes the template instead.
  searchSetting.Match_method = 3;
  searchSetting.FeaturesSearch = true;
  searchSetting.FeaturesDetectType = "FAST";
  searchSetting.FeaturesDescType = "sift";
  give(templ);
  EXPECT_FALSE(fs::exists(dir.file("TemplateVars")));
  {
    // The key points and descriptors are shared and guarded by this lock. The block ends before
    // the template is loaded again.
    velk::platform::ScopedLock lock(Protect_KeyPoints1_search);
    EXPECT_GT(kpts1.size(), 3u);
    EXPECT_FALSE(desc1.empty());
  }
  // AGAST only detects points and computes no descriptors, so asking for it as the descriptor
  // makes the load fail with the printed message.
  searchSetting.FeaturesDescType = "agast";
  testing::internal::CaptureStdout();
  LoadTemplate();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("loadTemplate2() - failed \n"),
            std::string::npos);
}

TEST_F(OlderSearchTest, SetThatCannotBeWrittenKeepsTheDuplicateDistance) {
  give(templ);
  // 48 is the shorter side of the 56 x 48 template.
  EXPECT_EQ(maxDistanse, 48.0f);
  cv::Mat loaded;
  testing::internal::CaptureStdout();
  loadTemple(loaded, dir.file("missing/"), "BRISK", "brisk");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Making Mask Error\n");
  // A failed load still hands back an image, of 50 x 50. The distance must stay at the 48 of the
  // last good template and not follow this size.
  EXPECT_EQ(loaded.size(), cv::Size(50, 50));
  EXPECT_EQ(maxDistanse, 48.0f);
}

// Five copies, as many as SearchCount allows. Their angles stay inside the range of 15 degrees,
// and their centres are much further apart than the duplicate distance of 48.
const std::vector<Copy> kCopies = {
    {{70, 70}, -12}, {{250, 80}, 7}, {{440, 80}, 0}, {{110, 260}, 14}, {{350, 250}, -5}};

TEST_F(OlderSearchTest, CrossCorrelationFindsRotatedCopies) {
  give(templ);
  const cv::Mat scene = sceneWith(kCopies);
  {
    SCOPED_TRACE("host image");
    expectFound(searchBig(scene), kCopies);
  }
  {
    SCOPED_TRACE("image file");
    cv::Mat image;
    expectFound(searchFile(scene, &image), kCopies);
    // The scene comes back in colour and undrawn.
    ASSERT_EQ(image.type(), CV_8UC3);
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    // Grey turned to colour and back gives the same values, so a maximum difference of 0 means
    // that not one pixel was drawn on.
    EXPECT_EQ(cv::norm(grey, scene, cv::NORM_INF), 0);
  }
}

TEST_F(OlderSearchTest, EndAnglesDifferBetweenTheTwoSearches) {
  // Copies at both ends of the range: the host-image search records them at -15 and 15 (the
  // recorded angle is the negated template angle); the image-file search records neither end.
  searchSetting.SearchCount = 1;
  give(templ);
  for (double angle : {15.0, -15.0}) {
    SCOPED_TRACE(angle);
    const cv::Mat scene = sceneWith({{{200, 150}, angle}});
    auto big = searchBig(scene);
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].Angle, angle);
    auto file = searchFile(scene);
    // The number of records is left open for the copy at 15 degrees. What counts is that the end
    // angle itself doesn't appear.
    for (const auto& r : file) EXPECT_NE(r.Angle, 15.0);
    if (angle == -15.0) {
      ASSERT_EQ(file.size(), 1u);
      // The copy at -15 is found one step off: the template turned by 14 is recorded as -14, and
      // its rating is still high enough to pass.
      EXPECT_EQ(file[0].Angle, -14.0);
    }
  }
}

TEST_F(OlderSearchTest, RangeOfZeroSearchesTheUnrotatedTemplateOnce) {
  // Both ends of the range are now the same angle. A search that leaves out an end must still be
  // left with 0.
  searchSetting.TMatchAngleMax = 0;
  give(templ);
  const std::vector<Copy> upright = {{{100, 100}, 0}, {{400, 250}, 0}};
  const cv::Mat scene = sceneWith(upright);
  // Both searches, the image-file one included, record the single angle 0.
  expectFound(searchBig(scene), upright);
  expectFound(searchFile(scene), upright);
}

TEST_F(OlderSearchTest, OtherMethodsFindTheUnrotatedCopy) {
  // The copy turned by 12 degrees is the counter-check: methods 1 and 5 have no rotated set, so
  // only the upright copy may be reported.
  const cv::Mat scene = sceneWith({{{100, 100}, 0}, {{300, 200}, 12}});
  for (int method : {1, 5}) {
    SCOPED_TRACE(method);
    searchSetting.Match_method = method;
    give(templ);
    for (bool big : {true, false}) {
      auto found = big ? searchBig(scene) : searchFile(scene);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_NEAR(found[0].X, 100, 1.5);
      EXPECT_NEAR(found[0].Y, 100, 1.5);
      EXPECT_EQ(found[0].Angle, 0);
      EXPECT_GT(found[0].Quality, 97);
    }
  }
  // Methods 2 and 4 have no percent: every peak rates 100, up to the count.
  searchSetting.Match_method = 2;
  auto unrated = searchBig(scene);
  // With each peak at 100 the level of 97 filters nothing, so SearchCount alone ends the list at
  // 5.
  ASSERT_EQ(unrated.size(), 5u);
  for (const auto& r : unrated) EXPECT_EQ(r.Quality, 100);
}

TEST_F(OlderSearchTest, DeletedFilesSkipOnlyTheirAngle) {
  searchSetting.SearchCount = 1;
  give(templ);
  const cv::Mat scene = sceneWith({{{250, 150}, 7}});
  auto full = searchBig(scene);
  ASSERT_EQ(full.size(), 1u);
  ASSERT_EQ(full[0].Angle, 7);
  // The copy turned by 7 degrees matches the template turned by -7 best.
  ASSERT_TRUE(fs::remove(vars("Mask/Mask-7.000000.jpg")));
  auto without = searchBig(scene);
  ASSERT_EQ(without.size(), 1u);
  EXPECT_NE(without[0].Angle, 7);
  // A neighbouring angle, 6 or 8, takes over and places the copy almost as well.
  EXPECT_NEAR(without[0].Angle, 7, 1.0);
  EXPECT_NEAR(without[0].X, 250, 1.5);
  // A missing template file skips its angle the same way; a garbled one too.
  give(templ);
  dir.write("TemplateVars/Template/Template-7.000000.jpg", "not a jpeg");
  without = searchBig(scene);
  ASSERT_EQ(without.size(), 1u);
  EXPECT_NE(without[0].Angle, 7);
}

TEST_F(OlderSearchTest, SizeWarningIsPrintedOnce) {
  give(templ);
  // With this value each call still returns Ok but finds nothing and meets the size warning. Three
  // rounds of two exports make six chances to print it.
  searchSetting.QualityFrame = 5;
  const cv::Mat scene = sceneWith({{{100, 100}, 0}});
  const std::string path = dir.file("scene.png");
  ASSERT_TRUE(cv::imwrite(path, scene));
  cv::Mat host = scene.clone();
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(TakeMatAndSearch(host.data, host.cols, host.rows), ReturnCode::Ok);
    EXPECT_EQ(FoundObjectsValue(), 0);
    EXPECT_EQ(LoadAndSearch(path.c_str()), ReturnCode::Ok);
    EXPECT_EQ(FoundObjectsValue(), 0);
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  // Counts the occurrences by searching again from one character after each hit.
  size_t warnings = 0;
  for (size_t at = printed.find("ErrorSize\n"); at != std::string::npos;
       at = printed.find("ErrorSize\n", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u);
  EXPECT_NE(printed.find("Start TemplateMatching (Old)\n"), std::string::npos);
  EXPECT_NE(printed.find("Scene[520x340], Template [56x48], MatchAlg[3], Quality[97], "
                         "MaxCount[5], AngleStep[1.000000],AngleRange[15.000000] \n"),
            std::string::npos);
}

// ImageFinished.txt line of a record, as the hand-over writes it.
std::string finishedLine(int i, const _MYSEARCHDATA& r) {
  // Must agree with the file character for character, uneven spacing included. Numbers use the
  // stream's default six significant digits, so two records agree when they print alike.
  std::ostringstream out;
  out << i << ": x =" << r.X << ", y = " << r.Y << ", Angle = " << r.Angle
      << ", Quality = " << r.Quality << "%\n";
  return out.str();
}

TEST_F(OlderSearchTest, OneShotExportsEndToEnd) {
  give(templ);
  const std::vector<Copy> copies = {{{120, 90}, 6}, {{380, 230}, -9}};
  const cv::Mat scene = sceneWith(copies);
  for (bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "LoadAndSearch" : "TakeMatAndSearch");
    // Old text is planted so that the exact comparison below fails if the export appends to the
    // file instead of replacing it.
    dir.write("ImageFinished.txt", "old\n");
    if (fromFile) {
      cv::Mat colour;
      cv::cvtColor(scene, colour, cv::COLOR_GRAY2BGR);
      const std::string path = dir.file("scene.png");
      ASSERT_TRUE(cv::imwrite(path, colour));
      ASSERT_EQ(LoadAndSearch(path.c_str()), ReturnCode::Ok);
      cv::Mat written = cv::imread(dir.file("ImageFinished.jpg"), cv::IMREAD_UNCHANGED);
      EXPECT_EQ(written.size(), scene.size());
      EXPECT_EQ(written.channels(), 3);
    } else {
      cv::Mat host = scene.clone();
      ASSERT_EQ(TakeMatAndSearch(host.data, host.cols, host.rows), ReturnCode::Ok);
    }
    ASSERT_EQ(FoundObjectsValue(), 2);
    // This export fills an array owned by the caller, so there must be room for
    // FoundObjectsValue() records. The count is asserted first for that reason.
    std::vector<_MYSEARCHDATA> found(2);
    ASSERT_EQ(SearchArrayOfStructsC(found.data()), ReturnCode::Ok);
    expectFound(found, copies);
    // The other export sets the pointer and the size itself. Both must give the same records in
    // the same order as the text file.
    _MYSEARCHDATA* array = nullptr;
    int32_t size = -1;
    ASSERT_EQ(SearchArrayOfStructs(&array, &size), ReturnCode::Ok);
    ASSERT_EQ(size, 2);
    EXPECT_EQ(finishedLine(0, array[0]) + finishedLine(1, array[1]), dir.read("ImageFinished.txt"));
    EXPECT_EQ(finishedLine(0, found[0]) + finishedLine(1, found[1]), dir.read("ImageFinished.txt"));
  }
}

TEST_F(OlderSearchTest, ClearRemovesOnlyTheSetAndFollowsNoLink) {
  give(templ);
  TempFolder outside;
  outside.write("keep.txt", "kept");
  fs::create_directory(outside.file("inner"));
  outside.write("inner/deep.txt", "kept too");
  // Links are planted in both subfolders, one to a folder and one to a file. Removing the set must
  // delete the links without descending into the first or touching the target of the second.
  fs::create_directory_symlink(outside.path(), vars("Mask/linked-folder"));
  fs::create_symlink(outside.file("keep.txt"), vars("Template/linked-file.jpg"));
  dir.write("Template.yml", "%YAML:1.0\n---\nQuality: 10\n");

  ClearTemplateData(dir.path());
  // symlink_status looks at the entry itself. A plain exists() would follow a link and report a
  // dangling one as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("TemplateVars"))));
  EXPECT_EQ(outside.read("keep.txt"), "kept");
  EXPECT_EQ(outside.read("inner/deep.txt"), "kept too");
  EXPECT_TRUE(fs::exists(dir.file("Template.jpg")));
  EXPECT_TRUE(fs::exists(dir.file("Template.yml")));
  // Nothing to remove is no failure.
  EXPECT_NO_THROW(ClearTemplateData(dir.path()));

  // "TemplateVars" itself a link: the link goes, what it points to stays.
  fs::create_directory_symlink(outside.path(), dir.file("TemplateVars"));
  ClearTemplateData(dir.path());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("TemplateVars"))));
  EXPECT_EQ(outside.read("keep.txt"), "kept");
  EXPECT_EQ(outside.read("inner/deep.txt"), "kept too");

  // CloseVelk removes the set of the data folder.
  give(templ);
  // Makes sure that there is a set to remove, so the check after CloseVelk can't pass on an empty
  // folder. The saved template itself has to survive the closing.
  ASSERT_TRUE(fs::exists(vars("Mask")));
  EXPECT_EQ(CloseVelk(), ReturnCode::Ok);
  EXPECT_FALSE(fs::exists(dir.file("TemplateVars")));
  EXPECT_TRUE(fs::exists(dir.file("Template.jpg")));
}

}  // namespace
}  // namespace velk::test
