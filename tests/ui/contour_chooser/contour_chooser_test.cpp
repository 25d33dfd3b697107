// The contour chooser offscreen: the host's names, the callback that asks for a contour, the
// answer from inside the callback or from another thread, and "Применить".
#include <chrono>
#include <cmath>
#include <thread>

#include "api/velk_search.h"
#include "ui/contour_fixture.h"

namespace velk::test {
namespace {

using ui::contour::ContourChooseSettings;

// Row indexes the chooser handed to the callback, in call order. It sits at namespace scope
// because the callback is a free function with no fixture at hand; SetUp empties it for each test.
std::vector<int> asked;
bool answerInside = false;

// Four x, y pairs with the first point repeated at the end, so the outline is closed.
// CreateTemplateContour gets the number of points, 4, not the 8 floats.
float triangle[] = {0, 0, 40, 0, 20, 30, 0, 0};

// Stands in for the host. With answerInside set, the contour is delivered before the callback
// returns, so the chooser is re-entered in the middle of its own selection change.
void answer(int index) {
  asked.push_back(index);
  if (answerInside) CreateTemplateContour(4, triangle);
}

class ContourChooser : public ContourDialogTest {
 protected:
  void SetUp() override {
    // Must run first: the base clears the names and the callback that are set below.
    ContourDialogTest::SetUp();
    asked.clear();
    answerInside = false;
    AllContourObject = {"One", "Two", "Three"};
    CallBackFuncForGetContour = &answer;
  }
  void TearDown() override {
    // The base clears the chooser's contour but not this flag, and a test may end with a request
    // still unanswered.
    contoursChooser.waitingForContour = false;
    ContourDialogTest::TearDown();
  }
  static int blackPixels(const cv::Mat& bgra) {
    int n = 0;
    for (int y = 0; y < bgra.rows; ++y)
      for (int x = 0; x < bgra.cols; ++x) n += bgra.at<cv::Vec4b>(y, x) == cv::Vec4b(0, 0, 0, 255);
    return n;
  }
};

TEST_F(ContourChooser, AsksTheHostAndAppliesItsAnswer) {
  // Kept to show that a delivery changes only the preview until the button applies it.
  const std::vector<cv::Point2f> before = ContourTemplate;
  {
    ContourChooseSettings f;
    f.showModeless();
    // The first loading asks nothing; the template is previewed.
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(contoursChooser.chooserOpen);
    ASSERT_EQ(f.listBox1.count(), 3);
    EXPECT_EQ(f.listBox1.selectedIndex(), 0);
    EXPECT_FALSE(f.pictureBox_Contours.image().empty());

    f.listBox1.setSelectedIndex(2);
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_TRUE(contoursChooser.waitingForContour);
    EXPECT_TRUE(f.WaiterToUpdateContour.enabled());

    // Still waiting: a tick does nothing.
    const uchar* shown = f.pictureBox_Contours.image().data;
    EXPECT_TRUE(f.WaiterToUpdateContour.fire());
    EXPECT_TRUE(f.WaiterToUpdateContour.enabled());
    // The same buffer address means the preview was not rebuilt.
    EXPECT_EQ(f.pictureBox_Contours.image().data, shown);

    answerInside = true;
    f.listBox1.setSelectedIndex(1);
    EXPECT_EQ(asked, (std::vector<int>{2, 1}));
    EXPECT_FALSE(contoursChooser.waitingForContour);
    // The delivery has already cleared the waiting flag; this tick replaces the preview and stops
    // the timer.
    EXPECT_TRUE(f.WaiterToUpdateContour.fire());
    EXPECT_FALSE(f.WaiterToUpdateContour.enabled());
    const cv::Mat preview = f.pictureBox_Contours.image();
    EXPECT_NE(preview.data, shown);
    // The triangle's bounding box plus 5 a side, black on white.
    EXPECT_EQ(preview.at<cv::Vec4b>(1, 1), cv::Vec4b(255, 255, 255, 255));
    // The base covers 41 pixels and each slanted side spans 30 rows, about 100 in all, so 60
    // leaves room for how the lines are drawn.
    EXPECT_GT(blackPixels(preview), 60);
    EXPECT_EQ(ContourTemplate, before);

    f.button1.performClick();
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(contoursChooser.chooserOpen);
  }
  const std::vector<cv::Point2f> expected{{0, 0}, {40, 0}, {20, 30}, {0, 0}};
  EXPECT_EQ(ContourTemplate, expected);
  EXPECT_NEAR(TemplateContourSize, 40 + 2 * std::hypot(20.0, 30.0), 1e-4);
  // One update for the one apply: the selections and the delivery sent none.
  EXPECT_EQ(recorder->updates, 1);

  // From the second opening on, the loading's selection already asks.
  answerInside = false;
  ContourChooseSettings f;
  f.showModeless();
  EXPECT_EQ(asked, (std::vector<int>{2, 1, 0}));
  f.button2.performClick();
  EXPECT_EQ(ContourTemplate, expected);
}

TEST_F(ContourChooser, AnswerFromAnotherThreadWhileApplyIsClicked) {
  ContourChooseSettings f;
  f.showModeless();
  f.listBox1.setSelectedIndex(1);
  ASSERT_TRUE(contoursChooser.waitingForContour);
  std::vector<float> square;
  // Each point's x is its own index, so a truncated or shifted copy shows in the last point, (399,
  // 0).
  for (int i = 0; i < 400; ++i) {
    square.push_back(static_cast<float>(i));
    square.push_back(static_cast<float>(i % 7));
  }
  std::thread host([&] {
    // Repeated so that deliveries can still be arriving while the click below copies the contour.
    for (int i = 0; i < 50; ++i) CreateTemplateContour(400, square.data());
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // No events run in this loop, so it is the delivery on the other thread, not a timer tick, that
  // clears the flag.
  while (contoursChooser.waitingForContour && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::yield();
  ASSERT_FALSE(contoursChooser.waitingForContour) << "no delivery reached the chooser";
  f.button1.performClick();
  host.join();
  // Whatever the click took is one whole delivery.
  ASSERT_EQ(ContourTemplate.size(), 400u);
  EXPECT_EQ(ContourTemplate[399], cv::Point2f(399, 399 % 7));
  EXPECT_DOUBLE_EQ(TemplateContourSize, templateContourPerimeter(ContourTemplate));
}

TEST_F(ContourChooser, WithoutACallbackItIsInert) {
  CallBackFuncForGetContour = nullptr;
  ContourTemplate = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
  TemplateContourSize = 1.5;  // anything: the apply sets the template's own perimeter
  ContourChooseSettings f;
  f.showModeless();
  // Set by hand so that the missing callback, not the loading state, is what keeps the selection
  // from asking.
  ui::contour::FormLoad = true;
  f.listBox1.setSelectedIndex(2);
  EXPECT_FALSE(contoursChooser.waitingForContour);
  EXPECT_FALSE(f.WaiterToUpdateContour.enabled());
  f.button1.performClick();
  const std::vector<cv::Point2f> kept{{0, 0}, {10, 0}, {10, 10}, {0, 0}};
  EXPECT_EQ(ContourTemplate, kept);
  EXPECT_DOUBLE_EQ(TemplateContourSize, templateContourPerimeter(kept));
}

TEST_F(ContourChooser, WithoutNamesTheBoxShowsAndTheCallReturns) {
  AllContourObject.clear();
  // Queued beforehand because showModal blocks; the test then relies on the call returning without
  // anyone closing the form.
  forms::scriptMessageBoxAnswer(forms::DialogResult::OK);
  ContourChooseSettings f;
  f.showModal();
  EXPECT_EQ(askedBoxes(), std::vector<std::string>{"Нет объектов для выбора контура!|Внимание"});
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(contoursChooser.chooserOpen);
  EXPECT_TRUE(asked.empty());
}

TEST_F(ContourChooser, NamesShowAsUtf8) {
  // Valid text, a stray byte, a lead byte cut short, a valid three-byte character and an overlong
  // pair. The second literal is split because b is a hex digit and would otherwise join the
  // escape.
  AllContourObject = {"Круг",
                      "a\xff"
                      "b",
                      "\xc3", "\xe2\x82\xac", "\xc0\xaf"};
  ContourChooseSettings f;
  f.showModeless();
  ASSERT_EQ(f.listBox1.count(), 5);
  EXPECT_EQ(f.listBox1.item(0), "Круг");
  EXPECT_EQ(f.listBox1.item(1),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(f.listBox1.item(2), "\xEF\xBF\xBD");
  EXPECT_EQ(f.listBox1.item(3), "\xe2\x82\xac");
  // Each of the two bytes gets its own replacement character.
  EXPECT_EQ(f.listBox1.item(4), "\xEF\xBF\xBD\xEF\xBF\xBD");
  f.close();
}

}  // namespace
}  // namespace velk::test
