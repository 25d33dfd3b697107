// The rotated template search on noise scenes with copies pasted at known places and angles.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "scenes.h"
#include "search/template/rotated_match.h"
#include "search/template/search_templates.h"
#include "search_fixture.h"

namespace velk::test {
namespace {

struct Copy {
  cv::Point2f centre;
  double angle;
};

class TemplateSearchTest : public SearchTest {
 protected:
  cv::Mat templ = texture({56, 48}, 11, 1.0);

  cv::Mat sceneWith(const std::vector<Copy>& copies, cv::Size size = {520, 340}) {
    cv::Mat scene = texture(size, 99, 1.0);
    for (const auto& c : copies) paste(scene, templ, c.centre, c.angle);
    return scene;
  }
  static std::vector<_MYSEARCHDATA> results(SearchTemplates& s) {
    return {s.oldStyleData, s.oldStyleData + s.sizeOfArray};
  }
};

const std::vector<Copy> kCopies = {
    {{70, 70}, -12}, {{250, 80}, 7}, {{440, 80}, 0}, {{110, 260}, 14}, {{350, 250}, -5}};

TEST_F(TemplateSearchTest, RotatedCopiesFoundWithPositionAndAngle) {
  cv::Mat scene = sceneWith(kCopies);
  for (int method : {1, 3}) {
    SCOPED_TRACE(method);
    SearchTemplates s(templ, kCopies.size(), method, 15, 1, 90);
    s.Search(scene);
    auto found = results(s);
    ASSERT_EQ(found.size(), kCopies.size());
    for (const auto& c : kCopies) {
      bool hit = false;
      for (const auto& r : found)
        if (std::hypot(r.X - c.centre.x, r.Y - c.centre.y) <= 1.5 &&
            std::abs(r.Angle - c.angle) <= 1.0 && r.Quality > 90 && r.Quality <= 100)
          hit = true;
      EXPECT_TRUE(hit) << c.centre << " " << c.angle;
    }
    EXPECT_FALSE(s.isSearching);
  }
}

TEST_F(TemplateSearchTest, CorrelationCoefficientTriesOnlyTheUnrotatedTemplate) {
  cv::Mat scene = sceneWith({{{100, 100}, 0}, {{300, 200}, 12}});
  SearchTemplates s(templ, 5, 5, 15, 1, 60);
  s.Search(scene);
  auto found = results(s);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].X, 100, 1.5);
  EXPECT_NEAR(found[0].Y, 100, 1.5);
  EXPECT_EQ(found[0].Angle, 0);
}

TEST_F(TemplateSearchTest, CountLevelAndOversize) {
  cv::Mat scene = sceneWith(kCopies);
  {  // The count keeps the best copies only.
    SearchTemplates s(templ, 2, 1, 15, 1, 90);
    s.Search(scene);
    EXPECT_EQ(s.sizeOfArray, 2u);
  }
  {  // A level above every match finds nothing and replaces the previous result.
    SearchTemplates s(templ, 5, 1, 15, 1, 90);
    s.Search(scene);
    ASSERT_GT(s.sizeOfArray, 0u);
    s.quality = 99;
    s.Search(texture({520, 340}, 5, 1.0));
    EXPECT_EQ(s.sizeOfArray, 0u);
  }
  {  // A template larger than the scene, and an empty one, give nothing and no error.
    SearchTemplates big(texture({600, 50}, 3), 5, 1, 15, 1, 50);
    big.Search(scene);
    EXPECT_EQ(big.sizeOfArray, 0u);
    SearchTemplates empty(cv::Mat(), 5, 1, 15, 1, 50);
    empty.Search(scene);
    EXPECT_EQ(empty.sizeOfArray, 0u);
  }
  {  // A step that is not positive still ends, trying the unrotated template only.
    SearchTemplates s(templ, 5, 1, 15, 0, 90);
    s.Search(scene);
    ASSERT_GE(s.sizeOfArray, 1u);
    for (const auto& r : results(s)) EXPECT_EQ(r.Angle, 0);
  }
}

TEST_F(TemplateSearchTest, NearCandidatesAtOtherAnglesMergeIntoTheBest) {
  // One copy is matched at many angles; all of them merge into one record at its angle.
  cv::Mat scene = sceneWith({{{150, 120}, 9}});
  SearchTemplates s(templ, 5, 1, 15, 1, 90);
  s.Search(scene);
  auto found = results(s);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].Angle, 9, 1.0);
}

TEST_F(TemplateSearchTest, UnnormalisedQualityStaysAPercent) {
  cv::Mat scene = sceneWith({{{150, 120}, 0}});
  for (int method : {2, 4}) {
    SearchTemplates s(templ, 3, method, 0, 1, 10);
    s.Search(scene);
    for (const auto& r : results(s)) {
      EXPECT_GE(r.Quality, 0);
      EXPECT_LE(r.Quality, 100);
    }
  }
}

TEST_F(TemplateSearchTest, DrawOutlinesCrossAndTint) {
  cv::Mat scene = sceneWith({{{150, 120}, 0}});
  SearchTemplates s(templ, 1, 1, 0, 1, 50);
  s.Search(scene);
  ASSERT_EQ(s.sizeOfArray, 1u);
  s.oldStyleData[0] = {150, 120, 0, 80};
  cv::Mat canvas(240, 300, CV_8UC3, cv::Scalar(10, 10, 10));
  EXPECT_EQ(s.Draw(canvas), 0);
  // Tint inside: + (0, 40, 40).
  EXPECT_EQ(canvas.at<cv::Vec3b>(112, 143), cv::Vec3b(10, 50, 50));
  // The cross's horizontal arm reaches 50 px out, beyond the outline.
  EXPECT_EQ(canvas.at<cv::Vec3b>(120, 195), cv::Vec3b(0, 255, 255));
  EXPECT_EQ(canvas.at<cv::Vec3b>(120, 105), cv::Vec3b(0, 255, 255));
  EXPECT_EQ(canvas.at<cv::Vec3b>(170, 150), cv::Vec3b(0, 255, 255));
  // The outline's top edge, tinted on top of its green.
  EXPECT_EQ(canvas.at<cv::Vec3b>(96, 140), cv::Vec3b(0, 255, 40));
  // Outside everything the image is untouched.
  EXPECT_EQ(canvas.at<cv::Vec3b>(20, 20), cv::Vec3b(10, 10, 10));
}

TEST_F(TemplateSearchTest, DrawDoesNotWaitForTheResultsLock) {
  SearchTemplates s(templ, 1, 1, 0, 1, 50);
  s.Search(sceneWith({{{150, 120}, 0}}));
  cv::Mat canvas(240, 300, CV_8UC3, cv::Scalar::all(0));
  s.Draw(canvas);  // snapshot of one record
  cv::Mat before = canvas.clone();
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    velk::platform::ScopedLock lock(s.resultsLock);
    delete[] s.oldStyleData;
    s.oldStyleData = new _MYSEARCHDATA[0];
    s.sizeOfArray = 0;
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  cv::Mat again(240, 300, CV_8UC3, cv::Scalar::all(0));
  EXPECT_EQ(s.Draw(again), 0);  // returns while the lock is held, drawing the old snapshot
  EXPECT_EQ(cv::norm(before, again, cv::NORM_INF), 0);
  release = true;
  holder.join();
  cv::Mat after(240, 300, CV_8UC3, cv::Scalar::all(0));
  s.Draw(after);
  EXPECT_EQ(cv::countNonZero(after.reshape(1)), 0);
}

TEST_F(TemplateSearchTest, StreamWorkerPublishesAndClearsBusy) {
  auto s = std::make_shared<SearchTemplates>(templ, 5, 1, 15, 1, 90);
  cv::Mat frame;
  cv::cvtColor(sceneWith(kCopies), frame, cv::COLOR_GRAY2BGR);
  s->ShowSearch(frame);
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(10)));
  EXPECT_FALSE(s->isSearching);
  EXPECT_EQ(s->sizeOfArray, kCopies.size());
}

// The sweep one angle after the other, as the search is defined: the reference for the
// parallel sweep.
std::vector<_MYSEARCHDATA> serialSweep(const cv::Mat& scene, const cv::Mat& templ, int method,
                                       double level, size_t count, double range, double step) {
  std::vector<_MYSEARCHDATA> found;
  const bool lowest = method == 0 || method == 1;
  auto quality = [](int m, double v) { return m == 1 ? (1 - v) * 100 : v * 100; };
  const float minSide = static_cast<float>(std::min(templ.cols, templ.rows));
  double a = std::trunc(-range / step) * step;
  for (long k = 1; a <= range; a = -range + k * step, ++k) {
    cv::Mat rotated, mask;
    if (!rotatedTemplate(templ, a, rotated, mask)) continue;
    const PeakRule rule{method, lowest, level, count, quality, k > 1, minSide};
    collectPeaks(scene, rotated, mask, -a, rule, found);
  }
  return found;
}

TEST_F(TemplateSearchTest, ParallelSweepGivesTheSerialSweepExactly) {
  // Copies at the same sub-pixel offset and angle match with exactly equal quality; with
  // fewer places than copies, which of the ties stays depends on the order of the merge.
  cv::Mat scene = sceneWith({{{70.5f, 70.5f}, 6},
                             {{250.5f, 70.5f}, 6},
                             {{430.5f, 70.5f}, 6},
                             {{110, 250}, -9},
                             {{300, 260}, -8},
                             {{450, 250}, 3}});
  const struct {
    int method;
    double level, range, step;
    size_t count;
  } cases[] = {{1, 60, 15, 1, 3}, {3, 70, 15, 2, 4}, {1, 40, 6, 0.5, 8}};
  for (const auto& c : cases) {
    const auto expected = serialSweep(scene, templ, c.method, c.level, c.count, c.range, c.step);
    ASSERT_FALSE(expected.empty());
    SearchTemplates search(templ, c.count, c.method, c.range, c.step, static_cast<int>(c.level));
    // Several runs: the angles finish in a different order each time.
    for (int run = 0; run < 2; ++run) {
      search.Search(scene);
      const auto got = results(search);
      ASSERT_EQ(got.size(), expected.size()) << "method " << c.method << " run " << run;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].X, expected[i].X) << i;
        EXPECT_EQ(got[i].Y, expected[i].Y) << i;
        EXPECT_EQ(got[i].Angle, expected[i].Angle) << i;
        EXPECT_EQ(got[i].Quality, expected[i].Quality) << i;
      }
    }
  }
}

// The sweep's masks are shared by every search made from one template: matching must not
// write them (the masked match would binarise an 8-bit mask in place).
TEST_F(TemplateSearchTest, SweepLeavesTheMasksAsTheyAre) {
  const cv::Mat scene = sceneWith({{{200, 200}, 5}});
  std::vector<cv::Mat> templs(7), masks(7);
  for (size_t i = 0; i < masks.size(); ++i)
    ASSERT_TRUE(rotatedTemplate(templ, -6.0 + 2.0 * i, templs[i], masks[i]));
  const PeakRule rule{1, true, 50, 2, [](int, double v) { return (1 - v) * 100; }, true, 40.0f};
  for (size_t count : {masks.size(), size_t{1}}) {  // the float path and the one-angle path
    std::vector<_MYSEARCHDATA> found;
    sweepInParallel(
        scene, count,
        [&](size_t i, AngleMatch& m) {
          m.templ = templs[i], m.mask = masks[i];
          return true;
        },
        rule, found);
    EXPECT_FALSE(found.empty()) << count;
    for (const cv::Mat& mask : masks) {
      if (mask.empty()) continue;  // the unturned template has none
      double low, high;
      cv::minMaxLoc(mask, &low, &high);
      EXPECT_EQ(high, 255.0) << count;
      EXPECT_EQ(cv::countNonZero(mask == 1), 0) << count;
    }
  }
}

}  // namespace
}  // namespace velk::test
