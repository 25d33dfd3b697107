// Reading the per-camera settings file: round trip, read rules, version gates, the maps, the
// template contour and the locks the reader takes.
#include <atomic>
#include <chrono>
#include <functional>
#include <opencv2/calib3d.hpp>
#include <thread>

#include "settings_fixture.h"

namespace settings_test {
namespace {

// Drives LoadParam() through real files in a temporary folder and then inspects the global records
// it fills. Most tests follow one path: the fixture resets the records, the test presets values
// that must change or survive, writes a body, loads it and compares. Parameter tables cover
// repaired values, older file versions and malformed contours, while single tests cover the
// undistortion maps and missing files. The last test holds the locks from its own thread while
// another loads, so it needs the critical sections created first.
TEST_F(SettingsFileTest, RoundTripKeepsEveryKeyedField) {
  setEverything();
  const CamSeting s = cameraSetting;
  const CalibCam c = calibration;
  const PerspectiveParam p = calibrationPerspective;
  const SearchParam q = searchSetting;
  const SearchCoinSettings coin = CoinSettings;
  const SearchContourSetting k = contourSetting;
  const std::vector<cv::Point2f> contour = ContourTemplate;

  EXPECT_EQ(save(), " - Save " + path() + "\n");
  resetRecords();
  cameraSetting.WidthFrame = 1;  // the file decides the frame size again
  EXPECT_EQ(load(), " - load " + path() + "\n");

  const CamSeting& r = cameraSetting;
  EXPECT_EQ(r.WidthFrame, s.WidthFrame);
  EXPECT_EQ(r.HeightFrame, s.HeightFrame);
  EXPECT_EQ(r.OffsetX, s.OffsetX);
  EXPECT_EQ(r.OffsetY, s.OffsetY);
  EXPECT_EQ(r.Exposition, s.Exposition);
  EXPECT_EQ(r.AutoExposition, s.AutoExposition);
  EXPECT_EQ(r.AutoExpositionTarget, s.AutoExpositionTarget);
  EXPECT_EQ(r.Gain, s.Gain);
  EXPECT_EQ(r.FrameRateCam, s.FrameRateCam);
  EXPECT_EQ(r.FrameRateOut, s.FrameRateOut);
  EXPECT_EQ(r.ReverseX, s.ReverseX);
  EXPECT_EQ(r.ReverseY, s.ReverseY);
  EXPECT_EQ(r.rotateCam, s.rotateCam);
  EXPECT_EQ(r.InvertFrame, s.InvertFrame);
  EXPECT_EQ(r.TypeSmoth, s.TypeSmoth);
  EXPECT_EQ(r.BufferSize, s.BufferSize);
  EXPECT_EQ(r.CoaxMount, s.CoaxMount);
  EXPECT_EQ(r.BalanceWhiteMode, s.BalanceWhiteMode);
  EXPECT_EQ(r.BalanceWhiteRed, s.BalanceWhiteRed);
  EXPECT_EQ(r.BalanceWhiteGreen, s.BalanceWhiteGreen);
  EXPECT_EQ(r.BalanceWhiteBlue, s.BalanceWhiteBlue);
  EXPECT_EQ(r.USBAutofocus, s.USBAutofocus);
  EXPECT_EQ(r.USBfocusposition, s.USBfocusposition);
  EXPECT_EQ(r.USBAutoExposure, s.USBAutoExposure);
  EXPECT_EQ(r.PosL, s.PosL);
  EXPECT_EQ(r.PosH, s.PosH);
  EXPECT_EQ(r.PosZ, s.PosZ);
  EXPECT_EQ(r.PosF, s.PosF);
  EXPECT_EQ(r.PosA, s.PosA);
  EXPECT_EQ(r.PosB, s.PosB);
  EXPECT_EQ(r.TriggerMode, s.TriggerMode);
  EXPECT_EQ(r.TriggerSource, s.TriggerSource);
  EXPECT_EQ(r.TriggerSelector, s.TriggerSelector);
  EXPECT_EQ(r.TriggerActivation, s.TriggerActivation);
  EXPECT_EQ(r.TriggerDelay, s.TriggerDelay);
  EXPECT_EQ(varColor, 1);
  EXPECT_EQ(PixelFormatCam, "Mono8");
  EXPECT_EQ(USBCameraAPI, 700);
  EXPECT_EQ(ResolutionCam, (std::vector<std::string>{"320x240", "640x480"}));

  const PerspectiveParam& rp = calibrationPerspective;
  EXPECT_TRUE(rp.Homograph_enable);
  EXPECT_TRUE(sameMatrix(rp.Homograph, p.Homograph));
  EXPECT_EQ(rp.PointA, p.PointA);
  EXPECT_EQ(rp.PointB, p.PointB);
  EXPECT_EQ(rp.PointC, p.PointC);
  EXPECT_EQ(rp.PointD, p.PointD);
  EXPECT_EQ(rp.visible_area_width_mm, p.visible_area_width_mm);
  EXPECT_EQ(rp.visible_area_height_mm, p.visible_area_height_mm);
  EXPECT_EQ(rp.square_width_mm, p.square_width_mm);
  EXPECT_EQ(rp.square_height_mm, p.square_height_mm);
  EXPECT_EQ(rp.oversize_width_mm, p.oversize_width_mm);
  EXPECT_EQ(rp.oversize_height_mm, p.oversize_height_mm);

  const CalibCam& rc = calibration;
  EXPECT_EQ(rc.Correlation_mm_px, c.Correlation_mm_px);
  EXPECT_EQ(rc.SquareLenght, c.SquareLenght);
  EXPECT_TRUE(rc.Dist_enable);
  EXPECT_TRUE(sameMatrix(rc.CameraMatrix, c.CameraMatrix));
  EXPECT_TRUE(sameMatrix(rc.DistCoeffs, c.DistCoeffs));
  EXPECT_EQ(rc.Nunber_X, c.Nunber_X);
  EXPECT_EQ(rc.Nunber_Y, c.Nunber_Y);
  EXPECT_EQ(rc.N_Frame, c.N_Frame);
  EXPECT_EQ(rc.Error, c.Error);
  EXPECT_EQ(rc.Focus_mm, c.Focus_mm);
  EXPECT_EQ(rc.PxsSize_mm, c.PxsSize_mm);
  EXPECT_DOUBLE_EQ(rc.FocusPx, 12 / 0.003);
  EXPECT_EQ(rc.UndistortMap1.size(), cv::Size(320, 240));

  const SearchParam& rq = searchSetting;
  EXPECT_EQ(rq.QualityFrame, q.QualityFrame);
  EXPECT_EQ(rq.SearchLevel, q.SearchLevel);
  EXPECT_EQ(rq.SearchCount, q.SearchCount);
  EXPECT_EQ(rq.Match_method, q.Match_method);
  EXPECT_EQ(rq.FeaturesSearch, q.FeaturesSearch);
  EXPECT_EQ(rq.FeaturesDetectType, q.FeaturesDetectType);
  EXPECT_EQ(rq.FeaturesDescType, q.FeaturesDescType);
  EXPECT_EQ(rq.FeaturesMatchType, q.FeaturesMatchType);
  EXPECT_EQ(rq.TMatchAngleStep, q.TMatchAngleStep);
  EXPECT_EQ(rq.TMatchAngleMax, q.TMatchAngleMax);
  EXPECT_EQ(rq.MaxSizeSearchFrame, q.MaxSizeSearchFrame);

  EXPECT_EQ(CoinSettings.CoinAlgorithm, coin.CoinAlgorithm);
  EXPECT_EQ(CoinSettings.CoinSmooth, coin.CoinSmooth);
  EXPECT_EQ(CoinSettings.CoinSearchAngle, coin.CoinSearchAngle);
  EXPECT_EQ(CoinSettings.CoinCheckMiddle, coin.CoinCheckMiddle);
  EXPECT_EQ(CoinSettings.CoinInvertAngle, coin.CoinInvertAngle);
  EXPECT_EQ(CoinSettings.CoinCannyTreashhold, coin.CoinCannyTreashhold);
  EXPECT_EQ(CoinSettings.CoinTozeroTreashhold, coin.CoinTozeroTreashhold);
  EXPECT_EQ(CoinSettings.CoinTruncTreashhold, coin.CoinTruncTreashhold);
  EXPECT_EQ(CoinSettings.CoinCutCenterRadius, coin.CoinCutCenterRadius);

  const SearchContourSetting& rk = contourSetting;
  EXPECT_EQ(rk.ContourAlgorithm, k.ContourAlgorithm);
  EXPECT_EQ(rk.ContourMatchError, k.ContourMatchError);
  EXPECT_EQ(rk.ContourCannyTreashhold, k.ContourCannyTreashhold);
  EXPECT_EQ(rk.ContourTozeroTreashhold, k.ContourTozeroTreashhold);
  EXPECT_EQ(rk.ContourTruncTreashhold, k.ContourTruncTreashhold);
  EXPECT_EQ(rk.ContourQualityApprx, k.ContourQualityApprx);
  EXPECT_EQ(rk.ContourOpeningKsize, k.ContourOpeningKsize);
  EXPECT_EQ(rk.ContourOpeningIter, k.ContourOpeningIter);
  EXPECT_EQ(rk.ContourClosingKsize, k.ContourClosingKsize);
  EXPECT_EQ(rk.ContourClosingIter, k.ContourClosingIter);
  EXPECT_EQ(rk.ContourKernelType, k.ContourKernelType);
  EXPECT_EQ(rk.ContourOffsetX_mm, k.ContourOffsetX_mm);
  EXPECT_EQ(rk.ContourOffsetY_mm, k.ContourOffsetY_mm);
  EXPECT_EQ(rk.ExtraAngle180, k.ExtraAngle180);
  EXPECT_EQ(ContourTemplate, contour);
}

// One row per key group: a file body and what the records must hold after reading it.
struct ReadRuleCase {
  // Becomes part of the test name, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  // Holds the keys only; writeFile() puts the YAML header in front.
  std::string body;
  // Runs after the load and captures nothing: it reads the global records directly.
  std::function<void()> check;
};

// Every body states version 1.01, which keeps the rules for older files out of these rows. The
// records start from resetRecords(), apart from the two values the test body presets.
std::vector<ReadRuleCase> readRuleCases() {
  return {
      {"General",
       "version: 1.01\nWidthFrame: 1\nHeightFrame: -3\nOffsetX: -5\nOffsetY: 7\n"
       "AutoExpositionTarget: 101\nFrameRateOut: 61\nrotateCam: 4\nTypeSmoth: -1\n"
       "BufferSize: 17\nChoosenColor: 3\nAutoExposition: 5\n",
       [] {
         // A bad size does not fall back to the start values 1280 and 1024 but to 640 and 480,
         // each dimension on its own.
         EXPECT_EQ(cameraSetting.WidthFrame, 640);
         EXPECT_EQ(cameraSetting.HeightFrame, 480);
         // A negative offset becomes 0, while the 7 beside it is kept.
         EXPECT_EQ(cameraSetting.OffsetX, 0);
         EXPECT_EQ(cameraSetting.OffsetY, 7);
         // 101 is just past the upper end and gives the default 50; FrameRateOut 61 and BufferSize
         // 17 probe their upper ends in the same way.
         EXPECT_EQ(cameraSetting.AutoExpositionTarget, 50);
         EXPECT_EQ(cameraSetting.FrameRateOut, 30);
         EXPECT_EQ(cameraSetting.rotateCam, 0);
         EXPECT_EQ(cameraSetting.TypeSmoth, 0);
         EXPECT_EQ(cameraSetting.BufferSize, 4);
         // The file counts one higher than the variable: 3 reads as 2 here, and 0 reads as -1 in
         // the next row.
         EXPECT_EQ(varColor, 2);
         // A flag is true for a number other than 1 too.
         EXPECT_TRUE(cameraSetting.AutoExposition);
       }},
      {"GeneralLowEnds",
       "version: 1.01\nFrameRateOut: 0.5\nBufferSize: 1\nChoosenColor: 0\nrotateCam: 3\n",
       [] {
         // The lower ends: 0.5 and 1 are too small and give the same defaults as values that are
         // too large.
         EXPECT_EQ(cameraSetting.FrameRateOut, 30);
         EXPECT_EQ(cameraSetting.BufferSize, 4);
         EXPECT_EQ(varColor, -1);
         // 3 is still accepted, whereas 4 in the row above turned into 0.
         EXPECT_EQ(cameraSetting.rotateCam, 3);
       }},
      {"Colour", "version: 1.01\nPixelFormat: 2\nBalanceWhiteMode: 3\n",
       [] {
         // The format is a number in the file and a name in memory: 2 stands for "Mono8", and 1
         // for "BGR8" in the next row.
         EXPECT_EQ(PixelFormatCam, "Mono8");
         // Out-of-range modes end at 2 from either side, 3 here and -1 in the next row.
         EXPECT_EQ(cameraSetting.BalanceWhiteMode, 2);
       }},
      {"ColourBgr", "version: 1.01\nPixelFormat: 1\nBalanceWhiteMode: -1\n",
       [] {
         EXPECT_EQ(PixelFormatCam, "BGR8");
         EXPECT_EQ(cameraSetting.BalanceWhiteMode, 2);
       }},
      {"Usb", "version: 1.01\nUSBfocusposition: 0\nUSB_Camera_SDK: 700\nUSBResolutions: []\n",
       [] {
         // Zero is not accepted as a focus position and is raised to 1.
         EXPECT_EQ(cameraSetting.USBfocusposition, 1.0);
         EXPECT_EQ(USBCameraAPI, 700);
         EXPECT_TRUE(ResolutionCam.empty());
       }},
      {"Perspective",
       "version: 1.01\nHomograph_enable: 1\nSquareLenght: -1\nCorrelation_mm_px: 0\n"
       "visible_area_width_mm: 0\nsquare_height_mm: 12.5\n",
       [] {
         EXPECT_TRUE(calibrationPerspective.Homograph_enable);
         // Each length has its own fallback: 100 for the square, 1 for the correlation and -1 for
         // an area size, while the valid 12.5 stays.
         EXPECT_EQ(calibration.SquareLenght, 100);
         EXPECT_EQ(calibration.Correlation_mm_px, 1);
         EXPECT_EQ(calibrationPerspective.visible_area_width_mm, -1);
         EXPECT_EQ(calibrationPerspective.square_height_mm, 12.5);
       }},
      {"PerspectiveError",
       "version: 1.01\nHomograph_enable: 1\nHomograph: {a: 1}\nSquareLenght: 5\n",
       [] {
         // A map where a matrix belongs makes the read fail, and the failure switches the
         // correction off although the file asks for it.
         EXPECT_FALSE(calibrationPerspective.Homograph_enable);
         EXPECT_EQ(calibrationPerspective.visible_area_width_mm, -1);
         EXPECT_EQ(calibrationPerspective.visible_area_height_mm, -1);
         // Neither the 5 in the file nor the -7 preset by the test survives, so the load itself
         // must have written 100.
         EXPECT_EQ(calibration.SquareLenght, 100);  // reset by the test set-up below
       }},
      {"DistortionError", "version: 1.01\nDist_enable: 1\nCameraMatrix: {a: 1}\nNunber_X: 4\n",
       [] {
         EXPECT_FALSE(calibration.Dist_enable);
         // 7 is neither the 4 in the file nor the 9 that replaces a bad count, which shows that
         // the key was never reached.
         EXPECT_EQ(calibration.Nunber_X, 7);  // after the failure: not read
         EXPECT_EQ(calibration.N_Frame, 10);
       }},
      {"DistortionWithoutCoefficients",
       "version: 1.01\nDist_enable: 1\nNunber_X: 0\nNunber_Y: 5\nN_Frame: 0\nError: 0.5\n" +
           matrixYaml("CameraMatrix", cameraMatrix(640, 480)),
       [] {
         // Missing coefficients switch the correction off without stopping the read: Nunber_Y and
         // Error still arrive, and the two zero counts are replaced by 9 and 10.
         EXPECT_FALSE(calibration.Dist_enable);
         EXPECT_EQ(calibration.Nunber_X, 9);
         EXPECT_EQ(calibration.Nunber_Y, 5);
         EXPECT_EQ(calibration.N_Frame, 10);
         EXPECT_EQ(calibration.Error, 0.5);
         EXPECT_TRUE(calibration.DistCoeffs.empty());  // as read
       }},
      {"Lens", "version: 1.01\nFocus_mm: 16\nPxsSize_mm: 0\n",
       [] {
         // The valid 16 is dropped as well, because the zero pixel size makes the pair unusable.
         // FocusPx is then the whole number 1632, not the quotient 8 / 0.0049, which is about
         // 1632.65.
         EXPECT_EQ(calibration.Focus_mm, 8);
         EXPECT_EQ(calibration.PxsSize_mm, 0.0049);
         EXPECT_EQ(calibration.FocusPx, 1632);
       }},
      {"Search",
       "version: 1.01\nSearchLevel: 0\nSearchCount: 101\nMatch_method: 6\nTMatchAngleStep: 0\n"
       "TMatchAngleMax: 100\nFeaturesDetectType: \"\"\nFeaturesMatchType: bf\n"
       "QualityFrame: 11\nMaxSizeSearchFrame: 77\n",
       [] {
         // A value out of range gives a default, not the nearest limit: level 0 becomes 90 and
         // count 101 becomes 1.
         EXPECT_EQ(searchSetting.SearchLevel, 90);
         EXPECT_EQ(searchSetting.SearchCount, 1);
         EXPECT_EQ(searchSetting.Match_method, 1);
         // The 0.1 has no exact binary form, so this compares with a float tolerance.
         EXPECT_FLOAT_EQ(searchSetting.TMatchAngleStep, 0.1f);
         EXPECT_EQ(searchSetting.TMatchAngleMax, 90);
         EXPECT_EQ(searchSetting.FeaturesDetectType, "BRISK");
         EXPECT_EQ(searchSetting.FeaturesDescType, "brisk");
         EXPECT_EQ(searchSetting.FeaturesMatchType, "bf");
         EXPECT_EQ(searchSetting.QualityFrame, 10);
         // This size is taken as it stands, even one as small as 77.
         EXPECT_EQ(searchSetting.MaxSizeSearchFrame, 77);
       }},
      {"Coin",
       "version: 1.01\nCoinAlgorithm: 200\nCoinCannyTreashhold: 501\nCoinTozeroTreashhold: 256\n"
       "CoinTruncTreashhold: -1\nCoinCutCenterRadius: -4\n",
       [] {
         // 200 is translated to 2. The next two rows show the edges: 450 becomes 0, and -5 passes
         // through unchanged.
         EXPECT_EQ(CoinSettings.CoinAlgorithm, 2);
         // The three thresholds have different fallbacks: 150 for 501, 0 for 256 and 255 for -1.
         EXPECT_EQ(CoinSettings.CoinCannyTreashhold, 150);
         EXPECT_EQ(CoinSettings.CoinTozeroTreashhold, 0);
         EXPECT_EQ(CoinSettings.CoinTruncTreashhold, 255);
         EXPECT_EQ(CoinSettings.CoinCutCenterRadius, 0);
       }},
      {"CoinAlgorithmTooLarge", "version: 1.01\nCoinAlgorithm: 450\n",
       [] { EXPECT_EQ(CoinSettings.CoinAlgorithm, 0); }},
      {"CoinAlgorithmNegative", "version: 1.01\nCoinAlgorithm: -5\n",
       [] { EXPECT_EQ(CoinSettings.CoinAlgorithm, -5); }},
      {"Contour",
       "version: 1.01\nContourCannyTreashhold: -1\nContourTozeroTreashhold: 300\n"
       "ContourTruncTreashhold: 0\nContourOpeningKsize: 1\nContourClosingKsize: 2\n"
       "ContourMatchError: 0.2\n",
       [] {
         // The replacement is 150, although resetSettings() gives 155; the two defaults are
         // separate.
         EXPECT_EQ(contourSetting.ContourCannyTreashhold, 150);
         EXPECT_EQ(contourSetting.ContourTozeroTreashhold, 0);
         EXPECT_EQ(contourSetting.ContourTruncTreashhold, 255);
         // Kernel sizes 1 and 2 both become 3.
         EXPECT_EQ(contourSetting.ContourOpeningKsize, 3);
         EXPECT_EQ(contourSetting.ContourClosingKsize, 3);
         EXPECT_EQ(contourSetting.ContourMatchError, 0.2);
       }},
      {"SearchError",
       "version: 1.01\nSearchLevel: 50\nSearchCount: 5\nFeaturesDescType: orb\n"
       "CoinCannyTreashhold: 300\nContourQualityApprx: 4\nContourSize: 2\n"
       "Contour: [1, abc, 3, 4]\nQualityFrame: 3\n",
       [] {
         // The word "abc" among the contour numbers makes the read fail, and most search, coin and
         // contour values then go to defaults, even those read correctly before it. The level 50
         // is lost in this way.
         EXPECT_EQ(searchSetting.SearchLevel, 90);
         EXPECT_EQ(searchSetting.SearchCount, 5);  // kept as read
         EXPECT_EQ(searchSetting.FeaturesDescType, "brisk");
         EXPECT_EQ(CoinSettings.CoinCannyTreashhold, 150);
         EXPECT_EQ(contourSetting.ContourQualityApprx, 0);
         EXPECT_EQ(contourSetting.ContourOpeningIter, 1);
         EXPECT_EQ(ContourTemplate.size(), 1u);  // the template before the file
         // Read independently of the failed group, so the 3 in the file still arrives.
         EXPECT_EQ(searchSetting.QualityFrame, 3);
       }},
      {"Trigger", "version: 1.01\nTriggerMode: 7\nTriggerSource: 9\nTriggerDelay: 1.5\n",
       [] {
         EXPECT_TRUE(cameraSetting.TriggerMode);
         // Trigger numbers are stored without a range check, unlike most numbers in the rows
         // above.
         EXPECT_EQ(cameraSetting.TriggerSource, 9);
         EXPECT_EQ(cameraSetting.TriggerDelay, 1.5);
       }},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it, a failure would print the raw bytes of the row.
void PrintTo(const ReadRuleCase& c, std::ostream* os) { *os << c.name; }

// SettingsFileTest has no parameter of its own; WithParamInterface adds GetParam() while the
// set-up and helpers stay shared.
class ReadRules : public SettingsFileTest, public ::testing::WithParamInterface<ReadRuleCase> {};

// One body serves all rows: preset, write, load, then the row's own check.
TEST_P(ReadRules, RepairValuesAsTheyAreRead) {
  // A recognisable point shows whether a failed read keeps the template or clears it.
  ContourTemplate = {{9, 9}};
  // An impossible length, so that a default found afterwards can only come from the load.
  calibration.SquareLenght = -7;
  writeFile(GetParam().body);
  load();
  GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(KeyGroups, ReadRules, ::testing::ValuesIn(readRuleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Absent keys are not left alone: the reader assigns its own default for each. These defaults
// often differ from the start values, so a record after loading a nearly empty file is not the
// same as a fresh one.
TEST_F(SettingsFileTest, VersionOnlyFileGivesDocumentedValues) {
  writeFile("version: 1.01\n");
  load();
  EXPECT_EQ(cameraSetting.WidthFrame, 640);
  EXPECT_EQ(cameraSetting.HeightFrame, 480);
  // The start value is 20000, so the 0 shows that the missing key was read as zero.
  EXPECT_EQ(cameraSetting.Exposition, 0);
  EXPECT_EQ(cameraSetting.FrameRateOut, 30);
  EXPECT_EQ(cameraSetting.BufferSize, 4);
  // resetRecords() had put "BGR8" here; a missing format counts as mono.
  EXPECT_EQ(PixelFormatCam, "Mono8");
  EXPECT_EQ(varColor, -1);
  EXPECT_EQ(cameraSetting.USBfocusposition, 1.0);
  EXPECT_EQ(searchSetting.QualityFrame, 10);
  EXPECT_EQ(searchSetting.MaxSizeSearchFrame, 0);
  EXPECT_EQ(searchSetting.SearchLevel, 90);
  EXPECT_EQ(searchSetting.FeaturesDetectType, "BRISK");
  const PerspectiveParam& p = calibrationPerspective;
  for (double area : {p.visible_area_width_mm, p.visible_area_height_mm, p.square_width_mm,
                      p.square_height_mm, p.oversize_width_mm, p.oversize_height_mm})
    EXPECT_EQ(area, -1);
  EXPECT_EQ(calibration.SquareLenght, 100);
  EXPECT_EQ(calibration.Correlation_mm_px, 1);
  EXPECT_EQ(calibration.Focus_mm, 8);
  EXPECT_FALSE(calibration.Dist_enable);
  // A new record holds 7, while the reader's fallback is 9.
  EXPECT_EQ(calibration.Nunber_X, 9);
  EXPECT_EQ(calibration.Nunber_Y, 9);
  EXPECT_EQ(calibration.N_Frame, 10);
}

struct GateCase {
  const char* name;
  const char* version;  // the "version" line, or empty for none
  // Expected after reading "OffsetX: 32": either 32, or 0 where the version is too old for the key
  // to count.
  int offsetX;
  // Expected for both correction flags, although the file sets both to 0.
  bool correctionsForcedOn;
  double areaWidth;  // 5 from the old key names, 50 from the new ones
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class VersionGates : public SettingsFileTest, public ::testing::WithParamInterface<GateCase> {};

// The same body carries the old and the new area keys with values ten times apart, so the result
// tells which set was read. Only the version line changes between cases.
TEST_P(VersionGates, OlderFilesKeepWorking) {
  const GateCase& g = GetParam();
  // The matrices must be usable for 320 x 240: where the version forces undistortion on, a failed
  // read would switch it off again and hide the gate.
  writeFile(std::string(g.version) +
            "WidthFrame: 320\nHeightFrame: 240\nOffsetX: 32\nHomograph_enable: 0\n"
            "Dist_enable: 0\n" +
            matrixYaml("CameraMatrix", cameraMatrix(320, 240)) +
            matrixYaml("DistCoeffs", distCoeffs()) +
            "FrameSizeX: 5\nFrameSizeY: 6\nSizeX: 7\nSizeY: 8\nOverSizeX: 9\nOverSizeY: 10\n"
            "visible_area_width_mm: 50\nvisible_area_height_mm: 60\nsquare_width_mm: 70\n"
            "square_height_mm: 80\noversize_width_mm: 90\noversize_height_mm: 100\n");
  load();
  EXPECT_EQ(cameraSetting.OffsetX, g.offsetX);
  EXPECT_EQ(calibrationPerspective.Homograph_enable, g.correctionsForcedOn);
  EXPECT_EQ(calibration.Dist_enable, g.correctionsForcedOn);
  const PerspectiveParam& p = calibrationPerspective;
  EXPECT_EQ(p.visible_area_width_mm, g.areaWidth);
  // Scales from the width: 5 + 1 = 6 for the old keys and 50 + 10 = 60 for the new ones. The
  // checks below do the same, for example 5 * 7 / 5 = 7 and 50 * 7 / 5 = 70.
  EXPECT_EQ(p.visible_area_height_mm, g.areaWidth + 1 * (g.areaWidth / 5));
  EXPECT_EQ(p.square_width_mm, g.areaWidth * 7 / 5);
  EXPECT_EQ(p.square_height_mm, g.areaWidth * 8 / 5);
  EXPECT_EQ(p.oversize_width_mm, g.areaWidth * 9 / 5);
  EXPECT_EQ(p.oversize_height_mm, g.areaWidth * 10 / 5);
}

// Each row lies between two gates. Before 1.003 the offset is ignored, before 1.006 both
// corrections are forced on, and before 1.01 the old area names are used. Versions compare as
// numbers, so 1.009 is older than 1.01. A file without a version behaves like the oldest.
INSTANTIATE_TEST_SUITE_P(Files, VersionGates,
                         ::testing::Values(GateCase{"NoVersion", "", 0, true, 5},
                                           GateCase{"Before1003", "version: 1.002\n", 0, true, 5},
                                           GateCase{"Before1006", "version: 1.005\n", 32, true, 5},
                                           GateCase{"Before101", "version: 1.009\n", 32, false, 5},
                                           GateCase{"Current", "version: 1.01\n", 32, false, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 2 x 2 matrix reads without error, unlike the map in the table above, so the failure comes
// later, once the board counts have been read.
TEST_F(SettingsFileTest, WrongSizeCameraMatrixSwitchesUndistortionOff) {
  calibration.Dist_enable = true;
  writeFile("version: 1.01\nWidthFrame: 320\nHeightFrame: 240\nDist_enable: 1\n" +
            matrixYaml("CameraMatrix", cv::Mat::eye(2, 2, CV_64F)) + "Nunber_X: 6\n");
  load();
  EXPECT_FALSE(calibration.Dist_enable);
  // No maps may remain from a matrix that could not be used.
  EXPECT_TRUE(calibration.UndistortMap1.empty());
  EXPECT_EQ(calibration.Nunber_X, 6);  // read before the failure
  // The key is absent, so 9 is the reader's default and shows that reading went on past Nunber_X.
  EXPECT_EQ(calibration.Nunber_Y, 9);
}

// Repeats the OpenCV calls outside the loader and demands identical maps. A change to the loader's
// scaling, map type or frame size has to be made here too.
TEST_F(SettingsFileTest, MapsMatchAnIndependentBuild) {
  const cv::Mat k = cameraMatrix(320, 240), d = distCoeffs();
  writeFile("version: 1.01\nWidthFrame: 320\nHeightFrame: 240\nDist_enable: 1\n" +
            matrixYaml("CameraMatrix", k) + matrixYaml("DistCoeffs", d));
  load();
  const cv::Size size(320, 240);
  // Alpha 1.0 keeps all source pixels in view, and the new image size equals the old one.
  const cv::Mat newK = cv::getOptimalNewCameraMatrix(k, d, size, 1.0, size, nullptr, false);
  cv::Mat map1, map2;
  // The empty matrix means no rectifying rotation. CV_16SC2 gives fixed-point maps: whole
  // coordinates in the first and interpolation indices in the second.
  cv::initUndistortRectifyMap(k, d, cv::Mat(), newK, size, CV_16SC2, map1, map2);
  EXPECT_TRUE(calibration.Dist_enable);
  ASSERT_EQ(calibration.UndistortMap1.type(), CV_16SC2);
  EXPECT_TRUE(sameMatrix(calibration.UndistortMap1, map1));
  EXPECT_TRUE(sameMatrix(calibration.UndistortMap2, map2));
}

// The first pass finds no file and the second finds one that cannot be parsed. Both must behave
// alike, in contrast to a readable file with missing keys.
TEST_F(SettingsFileTest, MissingOrUnreadableFileOnlySwitchesCorrectionsOff) {
  for (bool unreadable : {false, true}) {
    // Set again in each pass, since the pass before has cleared both flags.
    calibration.Dist_enable = true;
    calibrationPerspective.Homograph_enable = true;
    cameraSetting.WidthFrame = 333;
    if (unreadable) dir.write("cam_setting.yml", "not a settings file: [");
    load();
    EXPECT_FALSE(calibration.Dist_enable);
    EXPECT_FALSE(calibrationPerspective.Homograph_enable);
    // 333 would have become 640 if the default for a missing key had been applied.
    EXPECT_EQ(cameraSetting.WidthFrame, 333);
  }
}

struct ContourCase {
  const char* name;
  // Follows a version line that the test adds, so it has to hold complete lines.
  const char* keys;
  std::vector<cv::Point2f> expected;
};

void PrintTo(const ContourCase& c, std::ostream* os) { *os << c.name; }

class MalformedContour : public SettingsFileTest,
                         public ::testing::WithParamInterface<ContourCase> {};

// The length of the sequence decides how many points are read, and ContourSize only whether any
// are. A size of 1000 with two numbers therefore gives one point and never reads past the end.
TEST_P(MalformedContour, ReadByItsOwnLength) {
  // Lets the cases tell a cleared template from an untouched one.
  ContourTemplate = {{9, 9}};
  writeFile(std::string("version: 1.01\n") + GetParam().keys);
  load();
  EXPECT_EQ(ContourTemplate, GetParam().expected);
}

// An odd last number has no partner and is dropped: five numbers give two points. A positive size
// without a sequence empties the template, while size 0 leaves the old one in place even though
// numbers follow.
INSTANTIATE_TEST_SUITE_P(
    Sequences, MalformedContour,
    ::testing::Values(
        ContourCase{"OddLength", "ContourSize: 3\nContour: [1, 2, 3, 4, 5]\n", {{1, 2}, {3, 4}}},
        ContourCase{"LongerThanSize",
                    "ContourSize: 1\nContour: [1, 2, 3, 4, 5, 6]\n",
                    {{1, 2}, {3, 4}, {5, 6}}},
        ContourCase{"ShorterThanSize", "ContourSize: 1000\nContour: [1, 2]\n", {{1, 2}}},
        ContourCase{"MissingSequence", "ContourSize: 4\n", {}},
        ContourCase{"NoSize", "ContourSize: 0\nContour: [1, 2]\n", {{9, 9}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The correction matrices change only between frame passes and the template contour only
// outside a contour search: while a thread holds the lock, the load cannot finish.
TEST_F(SettingsFileTest, LoadWaitsForThePassAndTheContourSearch) {
  // The locks must exist before ScopedLock or the loader uses them; TearDown() deletes them again.
  InitAllCriticalSection();
  // The loader has to respect both locks, so each is held in turn with the records preset afresh.
  for (CriticalSection* held : {&All_Pello, &CS_ContoursTemplate}) {
    calibration.Dist_enable = true;
    ContourTemplate = {{9, 9}};
    writeFile("version: 1.01\nContourSize: 1\nContour: [1, 2]\n");
    std::atomic<bool> done{false};
    // Declared outside the locked scope, because the join must come after the lock is released;
    // joining inside would wait forever.
    std::thread loader;
    {
      velk::platform::ScopedLock lock(*held);
      loader = std::thread([&] {
        LoadParam(path());
        done = true;
      });
      // Gives the loader up to 50 * 2 = 100 ms to finish wrongly, and stops early if it does.
      for (int i = 0; i < 50 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      EXPECT_FALSE(done);
      // Only the data behind the held lock is checked. With the contour lock held, the loader may
      // already have changed Dist_enable, so the flag says nothing there.
      if (held == &All_Pello) {
        EXPECT_TRUE(calibration.Dist_enable);
      } else {
        EXPECT_EQ(ContourTemplate, (std::vector<cv::Point2f>{{9, 9}}));
      }
    }
    loader.join();
    // The file has no Dist_enable key, so a finished load leaves the flag off; together with the
    // new point this shows that the load completed once the lock was free.
    EXPECT_FALSE(calibration.Dist_enable);
    EXPECT_EQ(ContourTemplate, (std::vector<cv::Point2f>{{1, 2}}));
  }
}

}  // namespace
}  // namespace settings_test
