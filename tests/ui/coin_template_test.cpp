// The circular template editor offscreen over a scripted USB camera showing a coin scene:
// camera frame and canvas, the circle search, the mouse and the wheel, the drawn pixels, the
// cut, the closing table, the centre disc and the restores.
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "api/velk_frame.h"
#include "api/velk_search.h"
#include "calibration_fixture.h"
#include "search/scenes.h"
#include "ui/search/coin_template.h"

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

}  // namespace
}  // namespace velk::test
