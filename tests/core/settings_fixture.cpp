// Helpers of the settings-file tests.
#include "settings_fixture.h"

#include <sstream>

namespace settings_test {

// Brings the global settings records to a known state and inspects the text written from them. The
// first defaultCamera() call captures cameraSetting and later calls return that same copy, so it
// has to run before anything changes the record; resetRecords() then assigns from it.
// setEverything() fills the same globals with other values, so that a save, reset and load shows
// which fields were lost. The remaining helpers build matrix fragments for input files, pick keys
// out of written text and compare matrices exactly.
const CamSeting& defaultCamera() {
  // Taken before any test body runs in this process.
  static const CamSeting kDefault = cameraSetting;
  return kDefault;
}

// The camera record comes from the captured copy and most others from newly constructed objects.
// contourSetting goes through resetSettings(), which keeps ContourSmooth, so a test that changes
// that field has to restore it itself.
void resetRecords() {
  cameraSetting = defaultCamera();
  calibration = CalibCam();
  calibrationPerspective = PerspectiveParam();
  searchSetting = SearchParam();
  CoinSettings = SearchCoinSettings();
  contourSetting.resetSettings();
  ContourTemplate.clear();
  // These settings live outside the records, so each needs its own reset or its value leaks into
  // the next test.
  varColor = -1;
  PixelFormatCam = "BGR8";
  USBCameraAPI = 1400;
  ResolutionCam.clear();
}

// Works on single lines without parsing YAML. The text "%YAML:1.0", "---", "version: 1.01",
// "Homograph: !!opencv-matrix", "   rows: 3" gives "version" and "Homograph".
std::vector<std::string> topLevelKeys(const std::string& text) {
  std::vector<std::string> keys;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Drops the YAML directive, the document marker, comments and indented lines; the indented
    // ones carry the rows, cols and data of a matrix, which are not keys of their own.
    if (line.empty() || line[0] == ' ' || line[0] == '#' || line[0] == '%' || line[0] == '-')
      continue;
    // A line without a colon is kept whole, because find() then returns npos and substr() takes
    // everything.
    keys.push_back(line.substr(0, line.find(':')));
  }
  return keys;
}

// Returns the first match without its line break, or an empty string when the key is absent. For a
// value that spans several lines, only the first comes back.
std::string lineOf(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  // rfind() from position 0 is a prefix test. The added colon keeps "Contour" from matching
  // "ContourSize: 3", and indented keys cannot match at all.
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return line;
  return {};
}

// The order counts, since topLevelKeys() returns keys as they stand in the text. Some keys differ
// from the variable they fill: ChoosenColor goes to varColor, USB_Camera_SDK to USBCameraAPI and
// USBResolutions to ResolutionCam. ContourSmooth has no key, and the older names such as
// FrameSizeX are not listed.
const std::vector<std::string> kFileKeys = {"version",
                                            "WidthFrame",
                                            "HeightFrame",
                                            "OffsetX",
                                            "OffsetY",
                                            "Exposition",
                                            "AutoExposition",
                                            "AutoExpositionTarget",
                                            "Gain",
                                            "FrameRateCam",
                                            "FrameRateOut",
                                            "ReverseX",
                                            "ReverseY",
                                            "rotateCam",
                                            "InvertFrame",
                                            "TypeSmoth",
                                            "BufferSize",
                                            "CoaxMount",
                                            "ChoosenColor",
                                            "PixelFormat",
                                            "BalanceWhiteMode",
                                            "BalanceWhiteRed",
                                            "BalanceWhiteGreen",
                                            "BalanceWhiteBlue",
                                            "USB_Camera_SDK",
                                            "USBAutofocus",
                                            "USBfocusposition",
                                            "USBAutoExposure",
                                            "USBResolutions",
                                            "QualityFrame",
                                            "PosL",
                                            "PosH",
                                            "PosF",
                                            "PosZ",
                                            "PosA",
                                            "PosB",
                                            "Homograph_enable",
                                            "Homograph",
                                            "Ax",
                                            "Ay",
                                            "Bx",
                                            "By",
                                            "Cx",
                                            "Cy",
                                            "Dx",
                                            "Dy",
                                            "Correlation_mm_px",
                                            "SquareLenght",
                                            "visible_area_width_mm",
                                            "visible_area_height_mm",
                                            "square_width_mm",
                                            "square_height_mm",
                                            "oversize_width_mm",
                                            "oversize_height_mm",
                                            "Dist_enable",
                                            "CameraMatrix",
                                            "DistCoeffs",
                                            "Nunber_X",
                                            "Nunber_Y",
                                            "N_Frame",
                                            "Error",
                                            "Focus_mm",
                                            "PxsSize_mm",
                                            "SearchLevel",
                                            "SearchCount",
                                            "Match_method",
                                            "FeaturesSearch",
                                            "FeaturesDetectType",
                                            "FeaturesDescType",
                                            "FeaturesMatchType",
                                            "TMatchAngleStep",
                                            "TMatchAngleMax",
                                            "MaxSizeSearchFrame",
                                            "CoinAlgorithm",
                                            "CoinSmooth",
                                            "CoinSearchAngle",
                                            "CoinCheckMiddle",
                                            "CoinInvertAngle",
                                            "CoinCannyTreashhold",
                                            "CoinTozeroTreashhold",
                                            "CoinTruncTreashhold",
                                            "CoinCutCenterRadius",
                                            "ContourAlgorithm",
                                            "ContourMatchError",
                                            "ContourCannyTreashhold",
                                            "ContourTozeroTreashhold",
                                            "ContourTruncTreashhold",
                                            "ContourQualityApprx",
                                            "ContourOpeningKsize",
                                            "ContourOpeningIter",
                                            "ContourClosingKsize",
                                            "ContourClosingIter",
                                            "ContourKernelType",
                                            "ContourOffsetX_mm",
                                            "ContourOffsetY_mm",
                                            "ExtraAngle180",
                                            "ContourSize",
                                            "Contour",
                                            "TriggerMode",
                                            "TriggerSource",
                                            "TriggerSelector",
                                            "TriggerActivation",
                                            "TriggerDelay"};

// The principal point is the frame centre, so 320 x 240 gives 160 and 120. The focal lengths 400
// and 410 differ, which makes a swap of x and y visible.
cv::Mat cameraMatrix(int width, int height) {
  return (cv::Mat_<double>(3, 3) << 400, 0, width / 2.0, 0, 410, height / 2.0, 0, 0, 1);
}
// OpenCV order: k1, k2, p1, p2, k3, then k4 to k6. With the last three at zero, the denominator of
// the rational model stays 1.
cv::Mat distCoeffs() {
  return (cv::Mat_<double>(8, 1) << -0.2, 0.05, 0.001, -0.002, 0.01, 0, 0, 0);
}

// Lets OpenCV format the matrix, so a test input has the same layout as a file OpenCV wrote.
// Callers add more keys straight after the result and so depend on it ending with a line break.
std::string matrixYaml(const char* key, const cv::Mat& m) {
  // With MEMORY set, the name only selects the YAML format and no file is created.
  cv::FileStorage fs(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
  fs << key << m;
  std::string text = fs.releaseAndGetString();
  // A second header in the middle of a body would start a new YAML document. The search takes the
  // first occurrence, so the key must not be a word that the header itself contains.
  return text.substr(text.find(key));  // without the header
}

// Values have to pass the reader's range rules, or a round trip would return the repaired value:
// BufferSize 9 is kept, while 17 would come back as 4. A new keyed field needs a value here and a
// comparison in the round-trip test, otherwise its loss goes unnoticed.
void setEverything() {
  CamSeting& s = cameraSetting;
  s.WidthFrame = 320;
  s.HeightFrame = 240;
  s.OffsetX = 16;
  s.OffsetY = 8;
  s.Exposition = 1234.5;
  s.AutoExposition = true;
  s.AutoExpositionTarget = 70;
  s.Gain = 2.5;
  s.FrameRateCam = 12.5;
  s.FrameRateOut = 25;
  s.ReverseX = true;
  s.ReverseY = true;
  s.rotateCam = 3;
  s.InvertFrame = true;
  s.TypeSmoth = 2;
  s.BufferSize = 9;
  s.CoaxMount = true;
  s.BalanceWhiteMode = 1;
  s.BalanceWhiteRed = 1.25;
  s.BalanceWhiteGreen = 0.75;
  s.BalanceWhiteBlue = 1.5;
  s.USBAutofocus = true;
  s.USBfocusposition = 42;
  s.USBAutoExposure = false;
  // Six different numbers, so two position keys swapped on writing or reading show up.
  s.PosL = 1;
  s.PosH = 2;
  s.PosZ = 3;
  s.PosF = 4;
  s.PosA = 5;
  s.PosB = 6;
  s.TriggerMode = true;
  s.TriggerSource = 2;
  s.TriggerSelector = 1;
  s.TriggerActivation = 4;
  s.TriggerDelay = 3.25;
  varColor = 1;
  PixelFormatCam = "Mono8";
  USBCameraAPI = 700;
  ResolutionCam = {"320x240", "640x480"};

  PerspectiveParam& p = calibrationPerspective;
  p.Homograph_enable = true;
  // Nine different entries, so a transposed matrix or a misplaced element cannot compare equal.
  p.Homograph = (cv::Mat_<double>(3, 3) << 1.1, 0.01, 3, 0.02, 0.9, 4, 0.0001, 0.0002, 1);
  // No coordinate repeats among the four corners, which exposes a mix-up of points or of x and y.
  p.PointA = {11, 12};
  p.PointB = {300, 13};
  p.PointC = {14, 220};
  p.PointD = {301, 221};
  p.visible_area_width_mm = 120;
  p.visible_area_height_mm = 90;
  p.square_width_mm = 100;
  p.square_height_mm = 70;
  p.oversize_width_mm = 10;
  p.oversize_height_mm = 11;

  CalibCam& c = calibration;
  c.Correlation_mm_px = 0.25;
  c.SquareLenght = 55;
  c.Dist_enable = true;
  // Built for the same 320 x 240 as the frame size set above; the loader makes its undistortion
  // maps at that size.
  c.CameraMatrix = cameraMatrix(320, 240);
  c.DistCoeffs = distCoeffs();
  c.Nunber_X = 11;
  c.Nunber_Y = 8;
  c.N_Frame = 15;
  c.Error = 0.375;
  // Together with the pixel size below this gives a focal length of 12 / 0.003 = 4000 px, well
  // away from the start value 1632.
  c.Focus_mm = 12;
  c.PxsSize_mm = 0.003;

  SearchParam& q = searchSetting;
  q.QualityFrame = 5;
  q.SearchLevel = 75;
  q.SearchCount = 7;
  q.Match_method = 3;
  q.FeaturesSearch = true;
  q.FeaturesDetectType = "ORB";
  q.FeaturesDescType = "orb";
  q.FeaturesMatchType = "bf";
  // Both floats are exact in binary, so they survive the text form and can be compared with
  // EXPECT_EQ.
  q.TMatchAngleStep = 0.5f;
  q.TMatchAngleMax = 45.0f;
  q.MaxSizeSearchFrame = 5000000;

  SearchCoinSettings& coin = CoinSettings;
  coin.CoinAlgorithm = 2;
  coin.CoinSmooth = 3;
  coin.CoinSearchAngle = true;
  coin.CoinCheckMiddle = 1;
  coin.CoinInvertAngle = true;
  coin.CoinCannyTreashhold = 200;
  coin.CoinTozeroTreashhold = 20;
  coin.CoinTruncTreashhold = 200;
  coin.CoinCutCenterRadius = 6;

  SearchContourSetting& k = contourSetting;
  k.ContourAlgorithm = 102;
  k.ContourMatchError = 0.05;
  k.ContourCannyTreashhold = 100;
  k.ContourTozeroTreashhold = 10;
  k.ContourTruncTreashhold = 240;
  k.ContourQualityApprx = 2;
  k.ContourOpeningKsize = 5;
  k.ContourOpeningIter = 2;
  k.ContourClosingKsize = 7;
  k.ContourClosingIter = 3;
  k.ContourKernelType = 2;
  k.ContourOffsetX_mm = 1.5;
  k.ContourOffsetY_mm = -2.5;
  k.ExtraAngle180 = true;
  // The reader takes points as pairs from one flat number sequence, so three points need six
  // numbers; all six differ.
  ContourTemplate = {{1.5f, 2.5f}, {10.25f, 3}, {7, 8.75f}};
}

// Exact equality with no tolerance, suited to values that should come back from text unchanged.
bool sameMatrix(const cv::Mat& a, const cv::Mat& b) {
  // Size and type come first because cv::norm throws on matrices that do not match. NORM_INF is
  // the largest absolute difference, so zero means that every element agrees.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace settings_test
