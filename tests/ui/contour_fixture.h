// The contour dialogs offscreen: a temporary data folder, the contour settings and template
// saved and restored, a stream search object that records what the dialogs ask of it, and
// the message boxes they asked.
#pragma once

#include <QApplication>
#include <QSlider>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "api/velk_search.h"
#include "core/core.h"
#include "forms_fixture.h"
#include "platform/forms/message_boxes.h"
#include "search/contour/older_contour.h"
#include "search/search.h"
#include "support/temp_folder.h"
#include "ui/search/contour_dialogs.h"

namespace velk::test {

namespace forms = platform::forms;

// Counts the configuration updates the dialogs send to the stream search.
class RecordingSearch : public SearchCommon {
 public:
  std::atomic<int> updates{0};
  void Search(cv::Mat) override {}
  void Search() override {}
  void UpdateConfig() override { ++updates; }
  void printInfo() override {}
  void makeOldStyle() override {}
  void useGPU(bool) override {}
};

// "text|caption" of every message box asked since the last call.
inline std::vector<std::string> askedBoxes() {
  std::vector<std::string> asked;
  for (const forms::AskedMessage& m : forms::takeAskedMessages())
    asked.push_back(m.text + "|" + m.caption);
  return asked;
}

class ContourDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    savedSetting_ = contourSetting;
    savedTemplate_ = ContourTemplate;
    savedPath_ = PathToSaveFiles;
    savedScale_ = calibration.Correlation_mm_px;
    PathToSaveFiles = data.path();
    useSearchAll = true;
    SearchAlgType = searchAlg::Contour;
    // On already: the dialogs leave the recorder in place.
    ShowSearch = true;
    SearchforShow.store(recorder);
    calibration.Correlation_mm_px = 1;
    AllContourObject.clear();
    CallBackFuncForGetContour = nullptr;
    forms::takeAskedMessages();
  }
  void TearDown() override {
    ShowSearch = false;
    ShowContour = false;
    ShowAdvancedContour = false;
    contourSetting = savedSetting_;
    ContourTemplate = savedTemplate_;
    TemplateContourSize = templateContourPerimeter(ContourTemplate);
    PathToSaveFiles = savedPath_;
    calibration.Correlation_mm_px = savedScale_;
    AllContourObject.clear();
    CallBackFuncForGetContour = nullptr;
    contoursChooser.contour.clear();
    forms::processEvents(0);
  }

  // As a user's move of the slider.
  static void drag(forms::TrackBar& bar, int to) {
    static_cast<QSlider*>(bar.widget())->setValue(to);
  }
  // Runs the events until done() holds or 30 seconds have passed (sanitizer builds are slow).
  template <class Done>
  static bool waitFor(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      forms::processEvents(10);
    }
    return true;
  }

  TempFolder data;
  std::shared_ptr<RecordingSearch> recorder = std::make_shared<RecordingSearch>();

 private:
  SearchContourSetting savedSetting_;
  std::vector<cv::Point2f> savedTemplate_;
  std::string savedPath_;
  double savedScale_ = 1;
};

}  // namespace velk::test
