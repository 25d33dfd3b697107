// The search template: give, load, copy and measure.
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>

#include "search/template/older_search.h"
#include "search_fixture.h"

namespace {

using velk::test::SearchTest;

// Follows one template image through its whole life: TakeTemplate saves it to Template.jpg and
// leaves the reloaded image in TemplImg, LoadTemplate rebuilds it from the folder, CopyTemplate
// hands out a separate image, and FSize reports width, then height. The calls share global state
// and the fixture's folder, so each test sets its globals or writes its files before the call that
// reads them. The helper starts from zeros, so the expected -1 values can only come from FSize.
std::array<int32_t, 2> measure(ReturnCode expected = ReturnCode::Ok) {
  std::array<int32_t, 2> size{0, 0};
  EXPECT_EQ(FSize(size.data()), expected);
  return size;
}

TEST_F(SearchTest, MeasureWithoutTemplateFile) {
  // A missing file is not an error here: the call returns Ok and marks both sides with -1. Error
  // is kept for the null buffer.
  EXPECT_EQ(measure(), (std::array<int32_t, 2>{-1, -1}));
  EXPECT_EQ(FSize(nullptr), ReturnCode::Error);
}

TEST_F(SearchTest, GivenTemplateIsSavedLoadedAndMeasured) {
  cv::Mat given = pattern(64, 48);
  ASSERT_EQ(TakeTemplate(given.data, given.cols, given.rows), ReturnCode::Ok);
  EXPECT_TRUE(std::filesystem::exists(dir.file("Template.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("Template.yml")));
  EXPECT_EQ(measure(), (std::array<int32_t, 2>{64, 48}));
  // TemplImg ends as the image read back from the file.
  cv::Mat loaded = templateHeader();
  EXPECT_EQ(loaded.size(), cv::Size(64, 48));
  EXPECT_EQ(loaded.type(), CV_8UC1);
  EXPECT_NE(loaded.data, given.data);
  EXPECT_EQ(maxDistanse, 48.0f);

  // The caller owns the returned Mat and must delete it, hence the unique_ptr; its pixels must not
  // be shared with TemplImg.
  std::unique_ptr<cv::Mat> copy(CopyTemplate());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->size(), cv::Size(64, 48));
  EXPECT_NE(copy->data, loaded.data);
  EXPECT_EQ(cv::norm(*copy, loaded, cv::NORM_INF), 0);
}

TEST_F(SearchTest, CopyBeforeAnyTemplateHasTheFrameSize) {
  cameraSetting.WidthFrame = 320;
  cameraSetting.HeightFrame = 200;
  std::unique_ptr<cv::Mat> copy(CopyTemplate());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->size(), cv::Size(320, 200));
  EXPECT_EQ(copy->type(), CV_8UC1);
  EXPECT_EQ(cv::countNonZero(*copy), 0);
}

TEST_F(SearchTest, ReplacedTemplateLeavesHeaderCopiesTheirPixels) {
  cv::Mat first = pattern(20, 20);
  ASSERT_EQ(TakeTemplate(first.data, first.cols, first.rows), ReturnCode::Ok);
  cv::Mat held = templateHeader();
  // The header shares its pixels with TemplImg, so a deep copy is needed to notice if the second
  // TakeTemplate writes into the old buffer instead of allocating a new one.
  cv::Mat heldPixels = held.clone();
  cv::Mat second(30, 10, CV_8UC1, cv::Scalar(200));
  ASSERT_EQ(TakeTemplate(second.data, second.cols, second.rows), ReturnCode::Ok);
  EXPECT_EQ(templateHeader().size(), cv::Size(10, 30));
  EXPECT_EQ(cv::norm(held, heldPixels, cv::NORM_INF), 0);
}

TEST_F(SearchTest, LoadWithoutFilesGivesAZeroPlaceholder) {
  searchSetting.TemplateQuality = 4;
  ASSERT_EQ(LoadTemplate(), ReturnCode::Ok);
  cv::Mat loaded = templateHeader();
  EXPECT_EQ(loaded.size(), cv::Size(50, 50));
  EXPECT_EQ(loaded.type(), CV_8UC1);
  EXPECT_EQ(cv::countNonZero(loaded), 0);
  EXPECT_EQ(searchSetting.TemplateQuality, 10);
}

TEST_F(SearchTest, LoadReadsTheTemplateQuality) {
  struct Case {
    const char* yml;
    int quality;
  };
  // 5 is kept, while 12 and a missing key both end as 10. Starting from 1 shows that the load
  // itself set the value.
  for (const Case& c :
       {Case{"%YAML:1.0\n---\nQuality: 5\n", 5}, Case{"%YAML:1.0\n---\nQuality: 12\n", 10},
        Case{"%YAML:1.0\n---\nOther: 3\n", 10}}) {
    dir.write("Template.yml", c.yml);
    searchSetting.TemplateQuality = 1;
    ASSERT_EQ(LoadTemplate(), ReturnCode::Ok);
    EXPECT_EQ(searchSetting.TemplateQuality, c.quality) << c.yml;
  }
}

TEST_F(SearchTest, LoadSurvivesAMalformedFile) {
  dir.write("Template.jpg", "not a jpeg");
  dir.write("Template.yml", "Quality: [unterminated");
  searchSetting.TemplateQuality = 3;
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadTemplate(), ReturnCode::Ok);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("loadTemplate() - failed \n"), std::string::npos);
  EXPECT_EQ(templateHeader().size(), cv::Size(50, 50));
}

TEST_F(SearchTest, TemplateThatCannotBeSavedChangesNothing) {
  cv::Mat first = pattern(20, 20);
  ASSERT_EQ(TakeTemplate(first.data, first.cols, first.rows), ReturnCode::Ok);
  // Holding this header keeps the old buffer alive, so its address cannot be reused and equal
  // pointers prove that TemplImg was not replaced.
  cv::Mat before = templateHeader();
  PathToSaveFiles = dir.path() + "missing/";
  cv::Mat given = pattern(64, 48);
  EXPECT_EQ(TakeTemplate(given.data, given.cols, given.rows), ReturnCode::Error);
  EXPECT_EQ(templateHeader().data, before.data);
}

TEST_F(SearchTest, NullOrEmptyTemplateBuffersAreRefused) {
  // One byte is enough, because the sizes must be refused before any pixel is read.
  unsigned char pixel = 0;
  EXPECT_EQ(TakeTemplate(nullptr, 10, 10), ReturnCode::Error);
  EXPECT_EQ(TakeTemplate(&pixel, 0, 1), ReturnCode::Error);
  EXPECT_EQ(TakeTemplate(&pixel, 1, -5), ReturnCode::Error);
  EXPECT_FALSE(std::filesystem::exists(dir.file("Template.jpg")));
  EXPECT_TRUE(templateHeader().empty());
}

}  // namespace
