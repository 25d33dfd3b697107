// The lens parameters and camera axis dialogs offscreen: loading, refusals, applies, the
// maps they build, and the wizard's redraw.
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <opencv2/calib3d.hpp>

#include "calibration/calibration.h"
#include "calibration_fixture.h"

namespace velk::test {
namespace {

using calib::CameraAPI_Coordinates;
using calib::CameraAPI_DistSetParams;

// Runs the lens form and the camera axis form against the global calibration and camera settings,
// changing their boxes and pressing their buttons by name. The forms show the globals when opened,
// so a test fills those first. In both forms button3 applies and stays open while button1 applies
// and closes. Values whose boxes were not edited keep their stored form, even where the box shows
// something else. Applying lens values can also build new undistortion maps and, under the wizard,
// makes it read the camera again.
class LensDialogTest : public CalibrationDialogTest {
 protected:
  // showModeless() returns at once, so the caller has to hold the form for as long as it works
  // with it.
  std::unique_ptr<CameraAPI_DistSetParams> open(forms::Form* owner = nullptr) {
    auto d = std::make_unique<CameraAPI_DistSetParams>(owner);
    d->showModeless();
    return d;
  }
  // The 4x4 zero maps only make the correction look installed; their contents are not compared.
  // The types are the fixed-point pair that OpenCV's initUndistortRectifyMap() produces for
  // CV_16SC2.
  void lensOn(const cv::Mat& coeffs) {
    ::calibration.DistCoeffs = coeffs;
    ::calibration.UndistortMap1 = cv::Mat(4, 4, CV_16SC2, cv::Scalar::all(0));
    ::calibration.UndistortMap2 = cv::Mat(4, 4, CV_16UC1, cv::Scalar::all(0));
    ::calibration.Dist_enable = true;
  }
  // Returns the values in OpenCV's order k1, k2, p1, p2, k3, k4, k5, k6. The two tangential terms
  // sit in boxes 9 and 10, which is why the box numbers jump.
  std::vector<double> coefficientsShown(CameraAPI_DistSetParams& d) {
    return {d.numericUpDown3.value(),  d.numericUpDown4.value(), d.numericUpDown9.value(),
            d.numericUpDown10.value(), d.numericUpDown5.value(), d.numericUpDown6.value(),
            d.numericUpDown7.value(),  d.numericUpDown8.value()};
  }
  // Goes through the line edit inside the spin box, because setValue() could not leave the text
  // empty.
  static void clearText(forms::Form& form, const char* box) {
    auto* spin = form.dialog()->findChild<QDoubleSpinBox*>(box);
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
  }
};

TEST_F(LensDialogTest, CoefficientsShowZeroWithoutUndistortionAndForMissingElements) {
  // All eight elements differ from zero, so the zeros expected below can only come from the
  // disabled correction.
  lensOn((cv::Mat_<double>(8, 1) << 1, 2, 3, 4, 5, 6, 7, 8));
  ::calibration.Dist_enable = false;
  auto off = open();
  EXPECT_EQ(coefficientsShown(*off), std::vector<double>(8, 0.0));
  EXPECT_FALSE(off->numericUpDown3.enabled());
  // Five elements after a calibration without the rational model.
  lensOn((cv::Mat_<double>(1, 5) << -0.2, 0.05, 0.001, -0.002, 0.3));
  auto five = open();
  EXPECT_EQ(coefficientsShown(*five),
            (std::vector<double>{-0.2, 0.05, 0.001, -0.002, 0.3, 0, 0, 0}));
  EXPECT_TRUE(five->KoefChanged);  // loading counts as a change
  // Enabled but with an empty matrix: there is no element to read, and the boxes must still show
  // zeros.
  lensOn(cv::Mat());
  auto none = open();
  EXPECT_EQ(coefficientsShown(*none), std::vector<double>(8, 0.0));
}

TEST_F(LensDialogTest, OkKeepsTheStoredValuesThatTheBoxesRound) {
  ::calibration.Focus_mm = 8.5;
  ::calibration.PxsSize_mm = 0.00345;
  auto d = open();
  EXPECT_EQ(d->numericUpDown1.value(), 8.5);
  // The box shows four decimals, too few for 0.00345, so writing its text back would change the
  // stored size. Both the box's value and the global have to keep the fifth decimal.
  EXPECT_EQ(d->numericUpDown2.value(), 0.00345);
  press(*d, "button1");
  EXPECT_EQ(::calibration.Focus_mm, 8.5);
  EXPECT_EQ(::calibration.PxsSize_mm, 0.00345);
  EXPECT_NEAR(::calibration.FocusPx, 8.5 / 0.00345, 1e-9);
  EXPECT_FALSE(d->isOpen());
}

TEST_F(LensDialogTest, AStoredValueOutsideItsBoxShowsTheLimitAndStaysUntilEdited) {
  ::calibration.Focus_mm = 250;
  ::calibration.PxsSize_mm = 0.0055;
  testing::internal::CaptureStdout();
  auto d = open();
  const std::string out = testing::internal::GetCapturedStdout();
  // Exactly one line is printed: the focal length is reported, and the pixel size, which fits its
  // box, is not.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("Focus_mm 250"), std::string::npos) << out;
  EXPECT_EQ(d->numericUpDown1.value(), 200);
  EXPECT_EQ(d->numericUpDown2.value(), 0.0055);
  // Applies without an edit. The box shows its limit of 200, but the stored 250 must survive; only
  // after the 12 is entered does the global change.
  press(*d, "button3");
  EXPECT_EQ(::calibration.Focus_mm, 250);
  EXPECT_FALSE(d->button3.enabled());
  d->numericUpDown1.setValue(12);
  press(*d, "button3");
  EXPECT_EQ(::calibration.Focus_mm, 12);
}

TEST_F(LensDialogTest, ClearedTextsGetTheirValuesBack) {
  auto d = open();
  // Neither Enter nor a focus change follows the Backspace, so the value has to return without the
  // box being left.
  clearText(*d, "numericUpDown2");
  EXPECT_EQ(d->numericUpDown2.value(), 0.01);
  EXPECT_EQ(d->numericUpDown2.text(), "0.0100");
  clearText(*d, "numericUpDown1");
  EXPECT_EQ(d->numericUpDown1.value(), 1);
  EXPECT_TRUE(d->button3.enabled());
}

// Maps built by hand with OpenCV from the same model: the dialog's must be the same.
TEST_F(LensDialogTest, ManualCoefficientsBuildTheMapsOfAGigECamera) {
  cameraSetting.cameraType = CameraType::GigE;
  gige.cameras = {{"G0", ""}};
  cameraSetting.cameraIndex = 0;
  cameraSetting.WidthFrame = 640;
  cameraSetting.HeightFrame = 480;
  ::calibration.Focus_mm = 8;
  ::calibration.PxsSize_mm = 0.0049;
  auto d = open();
  // The click is aimed near the left edge because the default, the widget's centre, can miss the
  // indicator and text of a wide check box.
  QTest::mouseClick(d->dialog()->findChild<QWidget*>("checkBox1"), Qt::LeftButton, {},
                    QPoint(5, 10));
  ASSERT_TRUE(d->checkBox1.checked());
  EXPECT_TRUE(d->numericUpDown3.enabled());
  d->numericUpDown3.setValue(-0.2);
  press(*d, "button3");
  const velk::calibration::LensCorrection lens = velk::calibration::lensCorrection();
  ASSERT_TRUE(lens.enabled);
  // 8 mm / 0.0049 mm gives 1632.65 pixels of focal length, and the centre is half the frame, 640 /
  // 2 = 320.
  EXPECT_NEAR(lens.cameraMatrix.at<double>(0, 0), 1632.65, 0.01);
  EXPECT_NEAR(lens.cameraMatrix.at<double>(1, 1), 1632.65, 0.01);
  EXPECT_EQ(lens.cameraMatrix.at<double>(0, 2), 320);
  EXPECT_EQ(lens.distCoeffs.at<double>(0), -0.2);
  cv::Mat k = (cv::Mat_<double>(3, 3) << 8 / 0.0049, 0, 320, 0, 8 / 0.0049, 240, 0, 0, 1);
  cv::Mat c = (cv::Mat_<double>(8, 1) << -0.2, 0, 0, 0, 0, 0, 0, 0);
  cv::Mat fresh = cv::getOptimalNewCameraMatrix(k, c, {640, 480}, 1.0, {640, 480});
  cv::Mat m1, m2;
  cv::initUndistortRectifyMap(k, c, cv::Mat(), fresh, {640, 480}, CV_16SC2, m1, m2);
  // A largest difference of 0 means that every entry is equal. reshape(1) lays the two channels of
  // the first map out as one.
  EXPECT_EQ(cv::norm(lens.map1.reshape(1), m1.reshape(1), cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(lens.map2, m2, cv::NORM_INF), 0);
}

TEST_F(LensDialogTest, AZeroFocalLengthInstallsNoMaps) {
  cameraSetting.cameraType = CameraType::GigE;
  gige.cameras = {{"G0", ""}};
  cameraSetting.cameraIndex = 0;
  ::calibration.Focus_mm = 0;
  auto d = open();
  // The box is checked and a coefficient entered, so the zero focal length is the only thing that
  // prevents the maps.
  d->checkBox1.setChecked(true);
  d->numericUpDown3.setValue(-0.1);
  testing::internal::CaptureStdout();
  press(*d, "button3");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("undistortion unchanged"), std::string::npos) << out;
  EXPECT_FALSE(::calibration.Dist_enable);
  EXPECT_TRUE(::calibration.UndistortMap1.empty());
}

TEST_F(LensDialogTest, OnlyTheWizardsLensDialogRedrawsIt) {
  auto alone = open();
  // No wizard is open, so applying must not cause a single camera read.
  const int reads = camera->reads;
  press(*alone, "button3");
  EXPECT_EQ(camera->reads, reads);
  alone->close();

  calib::CameraAPI_PerspectiveSet wizard;
  wizard.showModeless();
  ModalDriver driver;
  // Starting both at 0 makes the later check fail if the handler never runs, since 0 is not 0 + 1.
  int readsBefore = 0, readsAfter = 0;
  // Registered before the press because button23 returns only after the lens dialog has closed.
  // Flag and counters are therefore taken in here, while the dialog is open.
  driver.on("Dorvan::CameraAPI_DistSetParams", [&](QWidget* lens) {
    EXPECT_TRUE(calib::PerspectiveAddSet);
    readsBefore = camera->reads;
    lens->findChild<QDoubleSpinBox*>("numericUpDown1")->setValue(9);
    QTest::mouseClick(lens->findChild<QPushButton*>("button1"), Qt::LeftButton);
    readsAfter = camera->reads;
  });
  press(wizard, "button23");
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(readsAfter, readsBefore + 1);
  EXPECT_FALSE(calib::PerspectiveAddSet);
  EXPECT_EQ(::calibration.Focus_mm, 9);
}

class AxisDialogTest : public CalibrationDialogTest {};

TEST_F(AxisDialogTest, SaveWaitsForAnEditThenSavesOkClosesCancelLeaves) {
  cameraSetting.PosL = 12.5;
  cameraSetting.PosB = -3;
  CameraAPI_Coordinates d;
  d.showModeless();
  EXPECT_EQ(d.numericUpDown1.value(), 12.5);
  EXPECT_EQ(d.numericUpDown6.value(), -3);
  EXPECT_FALSE(d.button3.enabled());
  EXPECT_EQ(d.dialog()->windowTitle().toStdString(), "Camera coordinates");
  d.numericUpDown3.setValue(90);
  EXPECT_TRUE(d.button3.enabled());
  // An edit alone does not reach the settings; the value arrives with the press on button3, which
  // also writes the settings file.
  EXPECT_EQ(cameraSetting.PosF, 0);
  press(d, "button3");
  EXPECT_EQ(cameraSetting.PosF, 90);
  EXPECT_FALSE(d.button3.enabled());
  EXPECT_TRUE(std::filesystem::exists(data.file(settingsFile())));
  d.numericUpDown4.setValue(7);
  // Pressed with an unsaved edit pending, so button1 has to save by itself before closing.
  press(d, "button1");
  EXPECT_EQ(cameraSetting.PosZ, 7);
  EXPECT_FALSE(d.isOpen());

  CameraAPI_Coordinates cancelled;
  cancelled.showModeless();
  cancelled.numericUpDown2.setValue(5);
  press(cancelled, "button2");
  EXPECT_EQ(cameraSetting.PosH, 0);
  EXPECT_FALSE(cancelled.isOpen());
}

TEST_F(AxisDialogTest, ARefusedPositionLetsTheOthersLoadAndStaysUntilEdited) {
  cameraSetting.PosL = 20000;
  cameraSetting.PosH = 4;
  cameraSetting.PosA = 6;
  CameraAPI_Coordinates d;
  d.showModeless();
  EXPECT_EQ(d.numericUpDown2.value(), 4);
  EXPECT_EQ(d.numericUpDown5.value(), 6);
  // This edit gives the form something to save. PosL must come through as 20000, not as the limit
  // its box shows.
  d.numericUpDown2.setValue(5);
  press(d, "button3");
  EXPECT_EQ(cameraSetting.PosL, 20000);
  EXPECT_EQ(cameraSetting.PosH, 5);
  EXPECT_EQ(cameraSetting.PosA, 6);
  d.numericUpDown1.setValue(100);
  press(d, "button3");
  EXPECT_EQ(cameraSetting.PosL, 100);
}

TEST_F(AxisDialogTest, AClearedBoxGetsZero) {
  // Starts from 4 so that the 0 below is a result of clearing and not the initial state.
  cameraSetting.PosH = 4;
  CameraAPI_Coordinates d;
  d.showModeless();
  auto* spin = d.dialog()->findChild<QDoubleSpinBox*>("numericUpDown2");
  QLineEdit* edit = spin->findChild<QLineEdit*>();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(d.numericUpDown2.value(), 0);
  EXPECT_EQ(d.numericUpDown2.text(), "0.000");
  EXPECT_TRUE(d.button3.enabled());
}

TEST_F(AxisDialogTest, CameraCoordinatesOpensItWhileTheCameraIsOpen) {
  cameraSetting.opened = false;
  CameraCoordinates();
  EXPECT_EQ(forms::openFormCount(), 0);
  cameraSetting.opened = true;
  CameraCoordinates();
  EXPECT_EQ(forms::openFormCount(), 1);
  // CameraCoordinates() hands back no form, so the test finds the window by its object name and
  // closes it; otherwise it would stay counted as open.
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->isVisible() && t->objectName() == "CameraAPI_Coordinates") t->close();
  QApplication::processEvents();
  EXPECT_EQ(forms::openFormCount(), 0);
}

}  // namespace
}  // namespace velk::test
