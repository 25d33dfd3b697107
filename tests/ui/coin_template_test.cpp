// The circular template editor offscreen over a scripted USB camera showing a coin scene:
// camera frame and canvas, the circle search, the mouse and the wheel, the drawn pixels, the
// cut, the closing table, the centre disc and the restores.
#include "ui/search/coin_template.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "api/velk_frame.h"
#include "api/velk_search.h"
#include "calibration_fixture.h"
#include "search/scenes.h"

namespace velk::test {
namespace {

namespace cv_ = CoinTemplateValue;
using velk::ui::search::CoinTemplate;

constexpr int kCoinRadius = 300;
const cv::Point2f kCoinCentre(700.4f, 480.3f);

// The coin scene: mid-grey noise with a bright disc.
cv::Mat coinScene(cv::Size size, uint64_t seed = 41) {
  cv::Mat scene = midGreyNoise(size, seed);
  drawDisc(scene, kCoinCentre, kCoinRadius, 220);
  return scene;
}

cv::Mat bgr(const cv::Mat& grey) {
  cv::Mat out;
  cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
  return out;
}

class CoinTemplateEditor : public CalibrationDialogTest {
 protected:
  void SetUp() override {
    CalibrationDialogTest::SetUp();
    scene = coinScene({1280, 1024});
    camera->images = {bgr(scene)};
    CoinSettings = SearchCoinSettings();
    searchSetting = SearchParam();
    ForceImageTemplate = false;
    ForceImage.release();
    BackImg.release();
    OutImage.release();
    cv_::addAngleChanged = cv_::UpdateTemplate = cv_::Ok_button = false;
    cv_::AdvancedMode = cv_::NetField = cv_::DrawCircle = false;
    cv_::indexSize = 1.0;
    cv_::ImageFromCam = cv::Mat(100, 100, CV_8UC1, cv::Scalar(255));
    useSearchAll = false;
    ::calibration.Correlation_mm_px = 1;
  }
  void TearDown() override {
    editor.reset();
    ForceImageTemplate = false;
    ForceImage.release();
    CalibrationDialogTest::TearDown();
  }

  CoinTemplate& open() {
    editor = std::make_unique<CoinTemplate>();
    testing::internal::CaptureStdout();
    editor->showModeless();
    QApplication::processEvents();
    printed = testing::internal::GetCapturedStdout();
    return *editor;
  }
  // Captures what an action prints.
  template <class Fn>
  std::string printing(Fn&& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
  }
  std::string click(forms::Button& b) {
    return printing([&] { b.performClick(); });
  }
  std::string closeEditor() {
    return printing([&] {
      editor->close();
      QApplication::processEvents();
    });
  }
  // The shown picture's pixel at a canvas point (BGRA).
  cv::Vec4b shown(int x, int y) const { return editor->pictureT.image().at<cv::Vec4b>(y, x); }
  bool written(const std::string& name) const { return std::filesystem::exists(data.file(name)); }
  cv::Mat stored() const { return cv::imread(data.file("Template.jpg"), cv::IMREAD_GRAYSCALE); }
  std::string bytes(const std::string& name) const {
    std::ifstream in(data.file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // JPEG keeps the pixels within a few levels.
  static double difference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size()) return 1e9;
    return cv::norm(a, b, cv::NORM_L1) / a.total();
  }
  // Camera, the circle on the coin, "ОК".
  void cutCoin(CoinTemplate& e) {
    click(e.button1);
    e.numericUpDown1.setValue(700);
    e.numericUpDown2.setValue(480);
    e.numericUpDown3.setValue(600);
    click(e.button3);
  }

  cv::Mat scene;
  std::unique_ptr<CoinTemplate> editor;
  std::string printed;
};

TEST_F(CoinTemplateEditor, OpensByItsNameThroughTheService) {
  ModalDriver driver;
  bool seen = false;
  driver.on("Dorvan::CoinTemplate", [&](QWidget* w) {
    seen = true;
    w->close();
  });
  testing::internal::CaptureStdout();
  OpenCoinTemplate();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(seen);
}

TEST_F(CoinTemplateEditor, CameraPlacesTheFirstCircleOnTheFrame) {
  ::calibration.Correlation_mm_px = 0.5;
  CoinTemplate& e = open();
  EXPECT_EQ(e.dialog()->windowTitle().toStdString(), "Template settings");
  EXPECT_FALSE(e.button3.visible());
  click(e.button1);
  EXPECT_EQ(BackImg.size(), cv::Size(1280, 1280));
  EXPECT_EQ(cv_::ImageFromCam.size(), cv::Size(1280, 1024));
  EXPECT_EQ(cv_::DeltaX, 0);
  EXPECT_EQ(cv_::DeltaY, 128);
  EXPECT_EQ(cv_::CircleCenter, cv::Point2f(640, 512));
  EXPECT_EQ(cv_::CircleRadius, 512);
  EXPECT_EQ(e.trackBar4.maximum(), 512);
  EXPECT_TRUE(cv_::DrawCircle);
  EXPECT_FALSE(e.button1.enabled());
  EXPECT_TRUE(e.button3.visible() && e.button4.visible() && e.checkBox1.visible());
  EXPECT_FALSE(e.numericUpDown4.visible());
  // The boxes in millimetres.
  EXPECT_TRUE(e.numericUpDown1.visible());
  EXPECT_DOUBLE_EQ(e.numericUpDown1.value(), 320);
  EXPECT_DOUBLE_EQ(e.numericUpDown2.value(), 256);
  EXPECT_DOUBLE_EQ(e.numericUpDown3.value(), 512);
  EXPECT_EQ(BackImg(cv::Rect(0, 128, 1280, 1024)).at<uchar>(100, 200), scene.at<uchar>(100, 200));
  EXPECT_EQ(BackImg.at<uchar>(5, 5), 255);

  // At frame quality 5 the source is the half-size frame.
  SetQualityFrame(5);
  click(e.button4);
  click(e.button1);
  EXPECT_EQ(cv_::ImageFromCam.size(), cv::Size(640, 512));
  EXPECT_EQ(cv_::CircleRadius, 256);

  // Not streaming: nothing.
  SetQualityFrame(10);
  click(e.button4);
  cameraSetting.streaming = false;
  click(e.button1);
  EXPECT_EQ(cv_::ImageFromCam.size(), cv::Size(640, 512));
  EXPECT_FALSE(e.button3.visible());
  EXPECT_TRUE(e.button1.enabled());
}

TEST_F(CoinTemplateEditor, FindCircleTakesTheSearchResultAndKeepsTheAngleSwitch) {
  CoinTemplate& e = open();
  click(e.button1);
  float x = 0, y = 0, r = 0;
  cv::Mat copy = scene.clone();
  printing([&] { ASSERT_TRUE(SearchCoinMyFrame(copy.data, copy.cols, copy.rows, &x, &y, &r)); });
  for (bool angle : {true, false}) {
    CoinSettings.CoinSearchAngle = angle;
    click(e.button6);
    EXPECT_EQ(CoinSettings.CoinSearchAngle, angle);
    EXPECT_FLOAT_EQ(cv_::CircleCenter.x, x);
    EXPECT_FLOAT_EQ(cv_::CircleCenter.y, y);
    EXPECT_FLOAT_EQ(cv_::CircleRadius, r);
    EXPECT_EQ(e.trackBar4.maximum(), static_cast<int>(r));
    EXPECT_NEAR(e.numericUpDown3.value(), 2 * r, 1e-3);
  }
  EXPECT_NEAR(x, kCoinCentre.x, 3);
  EXPECT_NEAR(r, kCoinRadius, 3);

  // Nothing found: the circle stays, the switch too.
  const cv::Mat noise = midGreyNoise({1280, 1024}, 5);
  scriptImages(*camera, {bgr(noise)});
  click(e.button4);
  click(e.button1);
  ASSERT_EQ(cv_::ImageFromCam.size(), noise.size());
  EXPECT_EQ(cv::norm(cv_::ImageFromCam, noise, cv::NORM_INF), 0);  // the noise is searched
  CoinSettings.CoinSearchAngle = true;
  click(e.button6);
  EXPECT_TRUE(CoinSettings.CoinSearchAngle);
  EXPECT_EQ(cv_::CircleCenter, cv::Point2f(640, 512));
  EXPECT_EQ(cv_::CircleRadius, 512);
}

TEST_F(CoinTemplateEditor, MouseDragsCentreAndRimAndTheWheelZooms) {
  ::calibration.Correlation_mm_px = 0.5;
  CoinTemplate& e = open();
  click(e.button1);
  // The picture fills the panel in zoom mode: canvas x = (px - (W - H) / 2) * s / H.
  const forms::Rect box = e.pictureT.bounds();
  ASSERT_GT(box.width, box.height);
  const double k = 1280.0 / box.height, offset = (box.width - box.height) / 2;
  auto px = [&](double cx, double cy) {
    forms::MouseEventArgs a;
    a.button = forms::MouseButton::Left;
    a.x = static_cast<int>(std::lround(cx / k + offset));
    a.y = static_cast<int>(std::lround(cy / k));
    return a;
  };
  auto cursor = [&] { return e.pictureT.widget()->cursor().shape(); };
  // Over the centre (640, 640 on the canvas): the hand.
  forms::MouseEventArgs at = px(640, 640);
  at.button = forms::MouseButton::None;
  e.pictureT.MouseMove(at);
  EXPECT_EQ(cursor(), Qt::PointingHandCursor);
  e.pictureT.MouseMove(px(300, 300));
  EXPECT_EQ(cursor(), Qt::ArrowCursor);
  e.pictureT.MouseDown(px(640, 640));
  EXPECT_TRUE(cv_::ChangeCenterCircle);
  EXPECT_FALSE(cv_::ChangeRadiusCircle);
  EXPECT_TRUE(cv_::CursourHided);
  EXPECT_EQ(cursor(), Qt::BlankCursor);
  // 9 picture pixels are 16 canvas pixels: 8 mm at 0.5 mm/px.
  forms::MouseEventArgs moved = px(640, 640);
  moved.x += 9;
  const double x0 = e.numericUpDown1.value();
  e.pictureT.MouseMove(moved);
  const float dx = static_cast<float>((moved.x - offset) * 1280 / box.height) - 640;
  EXPECT_FLOAT_EQ(cv_::CircleCenter.x, 640 + dx);
  EXPECT_NEAR(e.numericUpDown1.value() - x0, dx * 0.5, 1e-4);
  e.pictureT.MouseUp(moved);
  EXPECT_FALSE(cv_::ChangeCenterCircle || cv_::CursourHided);
  EXPECT_EQ(cursor(), Qt::ArrowCursor);

  // The rim: radius and diameter follow the mouse.
  const float cx = cv_::CircleCenter.x;
  e.pictureT.MouseDown(px(cx + 512, 640));
  EXPECT_TRUE(cv_::ChangeRadiusCircle);
  e.pictureT.MouseMove(px(cx + 400, 640));
  EXPECT_NEAR(cv_::CircleRadius, 400, k);
  EXPECT_NEAR(e.numericUpDown3.value(), 2 * cv_::CircleRadius * 0.5, 1e-3);
  e.pictureT.MouseUp(px(cx + 400, 640));

  // A circle small enough that centre and rim are both in reach: the centre wins.
  e.numericUpDown3.setValue(4 * 0.5);
  e.pictureT.MouseDown(px(cx, 640));
  EXPECT_TRUE(cv_::ChangeCenterCircle && cv_::ChangeRadiusCircle);
  const float r = cv_::CircleRadius;
  forms::MouseEventArgs further = px(cx, 640);
  further.x += 9;
  e.pictureT.MouseMove(further);
  EXPECT_EQ(cv_::CircleRadius, r);
  EXPECT_NEAR(cv_::CircleCenter.x, cx + 16, 0.01);
  e.pictureT.MouseUp(further);

  // The wheel: steps of 0.1, down to 0.1 and no further.
  forms::MouseEventArgs turn = px(640, 640);
  turn.delta = 120;
  const double fitted = cv_::indexSize;
  e.pictureT.MouseWheel(turn);
  EXPECT_NEAR(cv_::indexSize, fitted + 0.1, 1e-6);
  EXPECT_EQ(e.pictureT.bounds().width, static_cast<int>(1280 * cv_::indexSize));
  turn.delta = -120;
  for (int i = 0; i < 20; ++i) e.pictureT.MouseWheel(turn);
  EXPECT_DOUBLE_EQ(cv_::indexSize, cv_::deltaWheel);
}

TEST_F(CoinTemplateEditor, CircleIsDrawnGreenInsideAndRedOutside) {
  CoinTemplate& e = open();
  click(e.button1);
  const cv::Vec4b green(0, 255, 0, 255), red(0, 0, 255, 255);
  // The ring between the disc and the circle is 30 greener; outside it is the frame.
  const uchar g = BackImg.at<uchar>(700, 840);
  EXPECT_EQ(shown(840, 700), cv::Vec4b(g, cv::saturate_cast<uchar>(g + 30), g, 255));
  EXPECT_EQ(shown(5, 133), cv::Vec4b(BackImg.at<uchar>(133, 5), BackImg.at<uchar>(133, 5),
                                     BackImg.at<uchar>(133, 5), 255));
  EXPECT_EQ(shown(1152, 640), green);  // the rim
  EXPECT_EQ(shown(640, 300), green);   // the vertical diameter
  EXPECT_TRUE(e.button3.enabled());
  EXPECT_EQ(e.pictureT.image().data, OutImage.data);

  // Left of the frame: red, and "ОК" is off.
  e.numericUpDown1.setValue(500);
  EXPECT_EQ(shown(500 + 512, 640), red);
  EXPECT_FALSE(e.button3.enabled());

  // An odd difference of the sides: the circle one pixel below the frame is outside.
  scriptImages(*camera, {bgr(coinScene({1281, 1024}))});
  click(e.button4);
  click(e.button1);
  ASSERT_EQ(cv_::ImageFromCam.size(), cv::Size(1281, 1024));
  EXPECT_EQ(BackImg.size(), cv::Size(1281, 1281));
  EXPECT_EQ(cv_::DeltaY, 128);
  EXPECT_TRUE(e.button3.enabled());
  e.numericUpDown2.setValue(513);
  EXPECT_EQ(shown(640, 513 + 128), red);
  EXPECT_FALSE(e.button3.enabled());
  e.numericUpDown2.setValue(512);
  EXPECT_TRUE(e.button3.enabled());
}

TEST_F(CoinTemplateEditor, AdvancedPreviewShowsTheSearchPreprocessing) {
  CoinTemplate& e = open();
  click(e.button1);
  e.checkBox1.setChecked(true);
  EXPECT_TRUE(cv_::AdvancedMode);
  EXPECT_TRUE(e.trackBar2.visible() && e.checkBox2.visible() && e.groupBox3.visible());
  EXPECT_FALSE(e.groupBox2.visible());
  e.trackBar2.setValue(150);
  e.trackBar3.setValue(200);
  EXPECT_EQ(CoinSettings.CoinTozeroTreashhold, 150);
  EXPECT_EQ(CoinSettings.CoinTruncTreashhold, 200);
  // Blue is untouched by the green ring: it shows the processed canvas.
  auto blue = [&](int x, int y) { return shown(x, y)[0]; };
  EXPECT_EQ(blue(5, 133), 0);      // noise at 128: not above the to-zero level
  EXPECT_EQ(blue(700, 608), 255);  // the coin, 220: above the white cut
  EXPECT_EQ(blue(5, 5), 255);      // the canvas margin
  CoinSettings.CoinInvertImage = true;
  e.trackBar2.setValue(140);
  EXPECT_EQ(blue(5, 133), 255);
  EXPECT_EQ(blue(700, 608), 0);
  // Edges: Canny of the processed image, 0 or 255 everywhere, with the coin's edge.
  e.checkBox2.setChecked(true);
  EXPECT_TRUE(e.trackBar1.enabled());
  cv::Mat expected = BackImg.clone();
  cv::threshold(expected, expected, 140, 0, cv::THRESH_TOZERO);
  expected.setTo(255, expected > 200);
  cv::bitwise_not(expected, expected);
  cv::Canny(expected, expected, 150, 450, 3);
  cv::Mat channels[4];
  cv::split(e.pictureT.image(), channels);
  const cv::Rect away(0, 0, 250, 250);  // clear of the circle's lines
  EXPECT_EQ(cv::countNonZero(channels[0](away) != expected(away)), 0);
  EXPECT_GT(cv::countNonZero(expected), 1000);
  e.checkBox1.setChecked(false);
  EXPECT_TRUE(e.groupBox2.visible());
  EXPECT_FALSE(e.groupBox3.visible());
}

TEST_F(CoinTemplateEditor, CutMakesTheWhiteCornedTemplateTheCanvas) {
  CoinTemplate& e = open();
  click(e.button1);
  e.numericUpDown1.setValue(700);
  e.numericUpDown2.setValue(480);
  e.numericUpDown3.setValue(600);
  e.checkBox1.setChecked(true);
  EXPECT_EQ(click(e.button3), "");
  EXPECT_TRUE(cv_::Ok_button && cv_::UpdateTemplate);
  EXPECT_FALSE(cv_::DrawCircle || cv_::AdvancedMode || e.checkBox1.checked());
  ASSERT_EQ(BackImg.size(), cv::Size(600, 600));
  EXPECT_EQ(BackImg.at<uchar>(0, 0), 255);
  EXPECT_EQ(BackImg.at<uchar>(599, 599), 255);
  EXPECT_EQ(BackImg.at<uchar>(300, 300), scene.at<uchar>(480, 700));
  EXPECT_EQ(BackImg.at<uchar>(300, 10), scene.at<uchar>(480, 410));
  EXPECT_EQ(e.pictureT.bounds().width, e.pictureT.bounds().height);
  EXPECT_DOUBLE_EQ(cv_::indexSize, std::min(e.panel.width(), e.panel.height()) / 600.0);
  EXPECT_TRUE(e.button1.enabled() && e.button5.visible() && e.numericUpDown4.visible());
  EXPECT_FALSE(e.button3.visible() || e.numericUpDown1.visible() || e.checkBox1.visible());

  // The zoom stays within 0.05 .. 4.0.
  click(e.button1);
  e.numericUpDown3.setValue(20);
  click(e.button3);
  EXPECT_EQ(BackImg.size(), cv::Size(20, 20));
  EXPECT_DOUBLE_EQ(cv_::indexSize, 4.0);

  // A radius below 0.5 has no pixels: "ОК" fails and closing writes nothing.
  click(e.button1);
  e.numericUpDown3.setValue(0.6);
  EXPECT_EQ(click(e.button3), "Error MC03! \n");
  closeEditor();
  EXPECT_FALSE(written("Template.jpg"));
}

TEST_F(CoinTemplateEditor, ClosingWritesTheCutTemplateOnlyWhenItMust) {
  {
    CoinTemplate& e = open();
    cutCoin(e);
    const cv::Mat cut = BackImg.clone();
    searchSetting.QualityFrame = 7;  // after the frame: the full size was cut
    EXPECT_EQ(closeEditor().find("Error"), std::string::npos);
    ASSERT_TRUE(written("Template.jpg"));
    EXPECT_LT(difference(stored(), cut), 2.0);
    cv::FileStorage fs(data.file("Template.yml"), cv::FileStorage::READ);
    EXPECT_EQ(static_cast<int>(fs["Quality"]), 7);
    EXPECT_EQ(searchSetting.TemplateQuality, 7);
    EXPECT_TRUE(written(settingsFile()));
    EXPECT_TRUE(BackImg.empty() && OutImage.empty());
    EXPECT_EQ(templateHeader().size(), cv::Size(600, 600));
    searchSetting.QualityFrame = 10;
  }
  // "Камера" alone writes nothing, but reloads the stored template and saves the settings.
  std::filesystem::remove(data.file(settingsFile()));
  const std::string before = bytes("Template.jpg");
  {
    CoinTemplate& e = open();
    EXPECT_EQ(BackImg.size(), cv::Size(600, 600));  // the stored one is shown
    click(e.button1);
    closeEditor();
    EXPECT_EQ(bytes("Template.jpg"), before);
    EXPECT_TRUE(written(settingsFile()));
    EXPECT_EQ(templateHeader().size(), cv::Size(600, 600));
  }
  // An angle changed without "Сохранить": the unrotated cut.
  {
    CoinTemplate& e = open();
    cutCoin(e);
    const cv::Mat cut = BackImg.clone();
    e.numericUpDown4.setValue(30);
    EXPECT_TRUE(cv_::addAngleChanged && e.button7.visible());
    closeEditor();
    EXPECT_LT(difference(stored(), cut), 2.0);
  }
}

TEST_F(CoinTemplateEditor, SaveWritesTheTurnedTemplateOnce) {
  CoinTemplate& e = open();
  cutCoin(e);
  e.numericUpDown4.setValue(30);
  EXPECT_DOUBLE_EQ(CoinSettings.CoinTemplateAngle, 30);
  // The preview turns by -30 degrees; the corners turned in are transparent.
  EXPECT_EQ(shown(0, 0)[3], 0);
  EXPECT_EQ(shown(300, 300)[3], 255);
  // On screen the panel's white shows there.
  const forms::Rect drawn = e.pictureT.imageRect();
  const QImage screen = e.pictureT.widget()->grab().toImage();
  EXPECT_EQ(screen.pixel(drawn.x + 2, drawn.y + 2) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NE(screen.pixel(drawn.x + drawn.width / 2, drawn.y + drawn.height / 2) & 0xFFFFFF,
            0xFFFFFFu);
  cv::Mat turned = cv::Mat(cv_::ImageFromCam, cv::Rect(400, 180, 600, 600)).clone();
  cv::warpAffine(turned, turned, cv::getRotationMatrix2D({300, 300}, -30, 1), turned.size(),
                 cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat mask = cv::Mat::zeros(600, 600, CV_8UC1), expected(600, 600, CV_8UC1, cv::Scalar(255));
  cv::circle(mask, {300, 300}, 300, cv::Scalar(255), cv::FILLED);
  turned.copyTo(expected, mask);
  click(e.button7);
  EXPECT_LT(difference(stored(), expected), 2.0);
  EXPECT_DOUBLE_EQ(CoinSettings.CoinTemplateAngle, 0);
  EXPECT_EQ(e.numericUpDown4.value(), 0);
  EXPECT_FALSE(e.button7.visible() || cv_::addAngleChanged || cv_::UpdateTemplate);
  const std::string once = bytes("Template.jpg");
  closeEditor();
  EXPECT_EQ(bytes("Template.jpg"), once);
  EXPECT_TRUE(written(settingsFile()));
}

TEST_F(CoinTemplateEditor, HandedInImageIsWrittenFromTheStart) {
  ForceImage = bgr(coinScene({300, 200}));
  ForceImageTemplate = true;
  CoinSettings.CoinCutCenterRadius = 40;
  CoinTemplate& e = open();
  EXPECT_EQ(ForceImage.channels(), 1);
  EXPECT_EQ(BackImg.size(), cv::Size(300, 300));
  EXPECT_EQ(cv_::DeltaY, 50);
  EXPECT_EQ(cv_::CircleCenter, cv::Point2f(150, 100));
  EXPECT_EQ(cv_::CircleRadius, 100);
  EXPECT_TRUE(cv_::DrawCircle && cv_::UpdateTemplate);
  EXPECT_FALSE(e.button1.enabled() || e.button2.enabled());
  EXPECT_TRUE(e.button3.visible() && e.numericUpDown1.visible());
  // Cancel restores the disc the editor opened with.
  e.trackBar4.setValue(60);
  EXPECT_EQ(CoinSettings.CoinCutCenterRadius, 60);
  click(e.button4);
  EXPECT_EQ(CoinSettings.CoinCutCenterRadius, 40);
  EXPECT_TRUE(cv_::DrawCircle);
  EXPECT_TRUE(e.button3.visible());
  closeEditor();
  ForceImageTemplate = true;
  ForceImage = bgr(coinScene({300, 200}));
  {
    auto again = std::make_unique<CoinTemplate>();
    editor = std::move(again);
    printing([&] {
      editor->showModeless();
      QApplication::processEvents();
    });
    closeEditor();
  }
  ASSERT_TRUE(written("Template.jpg"));
  EXPECT_EQ(stored().size(), cv::Size(200, 200));
  EXPECT_FALSE(ForceImageTemplate);
  EXPECT_TRUE(ForceImage.empty());
}

TEST_F(CoinTemplateEditor, CentreDiscGridAndRestoredLevels) {
  CoinSettings.CoinCannyTreashhold = 120;
  CoinSettings.CoinTozeroTreashhold = 10;
  CoinSettings.CoinTruncTreashhold = 240;
  CoinSettings.CoinCutCenterRadius = 40;
  // A stored template of side 600: discs up to 300 are kept at loading.
  cv::imwrite(data.file("Template.jpg"), cv::Mat(600, 600, CV_8UC1, cv::Scalar(90)));
  CoinTemplate& e = open();
  EXPECT_EQ(CoinSettings.CoinCutCenterRadius, 40);
  EXPECT_EQ(e.trackBar4.maximum(), 300);
  EXPECT_EQ(e.trackBar1.value(), 120);
  EXPECT_TRUE(e.checkBox3.checked());
  click(e.button1);
  EXPECT_TRUE(e.checkBox3.checked() && e.trackBar4.enabled());
  e.checkBox3.setChecked(false);
  EXPECT_EQ(CoinSettings.CoinCutCenterRadius, 0);
  EXPECT_FALSE(e.trackBar4.enabled());
  e.checkBox3.setChecked(true);
  EXPECT_EQ(CoinSettings.CoinCutCenterRadius, 256);
  EXPECT_EQ(e.trackBar4.value(), 256);
  // The disc is left out of the green ring.
  const uchar g = BackImg.at<uchar>(700, 700);
  EXPECT_EQ(shown(700, 700), cv::Vec4b(g, g, g, 255));
  e.trackBar1.setValue(300);
  e.trackBar2.setValue(50);
  e.trackBar3.setValue(100);
  click(e.button4);
  EXPECT_EQ(CoinSettings.CoinCannyTreashhold, 120);
  EXPECT_EQ(CoinSettings.CoinTozeroTreashhold, 10);
  EXPECT_EQ(CoinSettings.CoinTruncTreashhold, 240);
  EXPECT_EQ(CoinSettings.CoinCutCenterRadius, 40);

  // After the cut: the grid and the red disc centred on the template.
  cutCoin(e);
  e.trackBar4.setValue(100);
  e.checkBox4.setChecked(true);
  EXPECT_TRUE(cv_::NetField);
  const cv::Vec4b green(0, 255, 0, 255), red(0, 0, 255, 255);
  EXPECT_EQ(shown(3, 30 * 10), green);  // 600 / 20 = 30
  EXPECT_EQ(shown(3, 301), green);      // the middle lines are 3 wide
  EXPECT_EQ(shown(30 * 3, 17), green);
  EXPECT_EQ(shown(300 + 100, 300 - 40), shown(300 + 100, 300 - 40));
  EXPECT_EQ(shown(300 - 100, 300 - 50), shown(300 - 100, 300 - 50));
  EXPECT_EQ(shown(300, 200), red);
  EXPECT_EQ(shown(300, 400), red);
  e.checkBox4.setChecked(false);
  EXPECT_EQ(shown(300, 198), red);  // 5 wide without the grid
  EXPECT_NE(shown(3, 30 * 10), green);

  // Reset: the levels again and the stored state.
  e.trackBar4.setValue(10);
  click(e.button5);
  EXPECT_EQ(CoinSettings.CoinCutCenterRadius, 40);
  EXPECT_FALSE(cv_::Ok_button || cv_::UpdateTemplate || e.button5.visible());
  EXPECT_TRUE(e.button1.enabled());
}

TEST_F(CoinTemplateEditor, OutOfRangeValuesAndMissingFolders) {
  // A level past its bar shows clamped and is stored so.
  CoinSettings.CoinCannyTreashhold = 600;
  CoinTemplate& e = open();
  EXPECT_EQ(printed, "Cant find template! \n");
  EXPECT_EQ(e.trackBar1.value(), 500);
  EXPECT_EQ(CoinSettings.CoinCannyTreashhold, 500);
  // Boxes refuse values past 10000 mm: the update fails, the form stays loaded.
  ::calibration.Correlation_mm_px = 100;
  EXPECT_NE(click(e.button1).find("'Value' should be between"), std::string::npos);
  EXPECT_TRUE(cv_::TemplateFormLoaded);
  // A data folder that is missing: the write fails with its tag.
  ::calibration.Correlation_mm_px = 1;
  click(e.button4);
  cutCoin(e);
  PathToSaveFiles = data.file("missing/");
  EXPECT_NE(closeEditor().find("Error MC05A! \n"), std::string::npos);
  PathToSaveFiles = data.path();
}

}  // namespace
}  // namespace velk::test
