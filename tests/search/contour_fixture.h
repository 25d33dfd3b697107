// The contour search state as the library loads it, on a fresh data folder.
#pragma once

#include "scenes.h"
#include "search/contour/older_contour.h"
#include "search/contour/search_contour.h"
#include "search_fixture.h"

namespace velk::test {

class ContourTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    contourSetting.resetSettings();
    calibration.Correlation_mm_px = 1;
    setTemplate(rectangleShape());
    contoursChooser.chooserOpen = false;
    contoursChooser.waitingForContour = false;
    ShowAdvancedContour = false;
  }
  void TearDown() override {
    EXPECT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(20)));
    calibration.Correlation_mm_px = 1;
    SearchTest::TearDown();
  }

  static void setTemplate(std::vector<cv::Point2f> shape) {
    velk::platform::ScopedLock lock(CS_ContoursTemplate);
    ContourTemplate = std::move(shape);
    TemplateContourSize = templateContourPerimeter(ContourTemplate);
  }

  // A class object built from the current template and settings.
  static std::shared_ptr<SearchContour> classSearch() {
    std::vector<cv::Point2f> shape;
    {
      velk::platform::ScopedLock lock(CS_ContoursTemplate);
      shape = ContourTemplate;
    }
    return std::make_shared<SearchContour>(shape, contourSetting);
  }

  // A dark 1280 x 1024 scene with the shape placed at centre, turned and scaled, in the
  // pixels of the current Correlation_mm_px.
  static cv::Mat sceneWith(const std::vector<cv::Point2f>& shape, cv::Point2f centre, double angle,
                           double scale = 1.0, uint64_t seed = 5) {
    cv::Mat scene = darkNoise({1280, 1024}, seed);
    fillPolygon(scene, placedPolygon(shape, centre, angle, pxPerMm(), scale), 200);
    return scene;
  }
  static double pxPerMm() { return 1.0 / calibration.Correlation_mm_px; }
};

// The turn the angle rule reports for a symmetric rectangle: folded into (-90, 90].
inline double foldedTurn(double turn) {
  while (turn > 90) turn -= 180;
  while (turn <= -90) turn += 180;
  return turn;
}

}  // namespace velk::test
