// The template contour's hand-over, the older one-shot contour search with "CStat.yml", the
// older stream overlay and the shared smoothing codes.
#include <filesystem>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <regex>

#include "camera/camera.h"
#include "contour_fixture.h"
#include "search/smoothing.h"

namespace {

using namespace velk::test;

// "CStat.yml" goes to the current directory: each test works in its own.
class OlderContourTest : public ContourTest {
 protected:
  // The previous directory is noted before the change so that TearDown can go back to it. From
  // here on a relative name such as "CStat.yml" resolves inside the fixture's folder.
  void SetUp() override {
    ContourTest::SetUp();
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  // The current directory belongs to the whole process, so it is put back before the base class
  // tears down. Otherwise later tests would start in this test's folder.
  void TearDown() override {
    std::filesystem::current_path(cwd_);
    ContourTest::TearDown();
  }

  // Runs the one-shot search and hands back its code, with x and y filled by reference. The
  // printed text is captured and dropped. GoogleTest allows one stdout capture at a time, so don't
  // call this while another capture is open.
  static int search(cv::Mat image, float& x, float& y) {
    testing::internal::CaptureStdout();
    const int code = ContourSearchXY(image, x, y);
    testing::internal::GetCapturedStdout();
    return code;
  }

 private:
  std::filesystem::path cwd_;
};

// One scene and its expected result. The centre is given in the central 1024 x 1024 square of the
// 1280 x 1024 frame, whose left edge is at column (1280 - 1024) / 2 = 128. A rectangle at x = 500
// is therefore expected at 372, while y stays the same.
struct CodeCase {
  const char* name;
  std::vector<cv::Point2f> rectangles;  // centres in the frame, scales 1, 1.2, ...
  bool disc;
  int code;
  cv::Point2f centre;  // in the central square
};

// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class OlderCodes : public OlderContourTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(OlderCodes, CodeAndCentreOnTheCentralSquare) {
  const CodeCase& c = GetParam();
  cv::Mat scene = darkNoise({1280, 1024}, 4);
  // The scale grows with the index, so in the case "Two" the second rectangle is 1.2 times the
  // first. That makes the expected centre unambiguous: the larger one at (800, 500), which is
  // (672, 500) in the square.
  for (size_t i = 0; i < c.rectangles.size(); ++i)
    fillPolygon(scene, placedPolygon(rectangleShape(), c.rectangles[i], 30, 1, 1 + 0.2 * i), 200);
  if (c.disc) drawDistractor(scene, 0, {640, 800}, 0);
  cv::Mat bgr;
  cv::cvtColor(scene, bgr, cv::COLOR_GRAY2BGR);
  // Starting at -1 shows that the search writes its outputs even when it finds nothing: the cases
  // with codes 20 and 21 expect 0, 0.
  float x = -1, y = -1;
  EXPECT_EQ(search(bgr, x, y), c.code);
  EXPECT_NEAR(x, c.centre.x, 0.5);
  EXPECT_NEAR(y, c.centre.y, 0.5);
  // Code 20, the blank scene, ends without a statistics file. The other codes leave one, including
  // 21, where a contour was seen but none was accepted.
  EXPECT_EQ(std::filesystem::exists("CStat.yml"), c.code != 20);
}

// The codes tell the outcomes apart: 0 for one accepted contour, 20 for no contour, 21 for
// contours of which none fits, and 22 for more than one that fits. "FrameCentre" adds a disc to
// show that a contour that doesn't fit leaves the code at 0.
INSTANTIATE_TEST_SUITE_P(
    Scenes, OlderCodes,
    ::testing::Values(CodeCase{"Blank", {}, false, 20, {0, 0}},
                      CodeCase{"One", {{500, 400}}, false, 0, {372, 400}},
                      CodeCase{"FrameCentre", {{640, 512}}, true, 0, {512, 512}},
                      CodeCase{"Two", {{400, 400}, {800, 500}}, false, 22, {672, 500}},
                      CodeCase{"OnlyADisc", {}, true, 21, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OlderContourTest, NothingWithoutTheMatchingPerimeter) {
  // Correlation 0.3: the rectangle's 860 pixels are 258 mm, outside the window.
  const cv::Mat scene = sceneWith(rectangleShape(), {640, 512}, 0);
  calibration.Correlation_mm_px = 0.3;
  float x = -1, y = -1;
  EXPECT_EQ(search(scene, x, y), 21);
}

// Lists the top-level nodes in file order. Lookup by name would not do, because the same three
// names repeat for each contour. A node that is neither a string nor an integer, such as the
// template's point list, gets an empty value.
std::vector<std::pair<std::string, std::string>> topLevel(const std::string& path) {
  cv::FileStorage fs(path, cv::FileStorage::READ);
  std::vector<std::pair<std::string, std::string>> nodes;
  for (cv::FileNode n : fs.root()) {
    std::string value;
    if (n.isString())
      value = n.string();
    else if (n.isInt())
      value = std::to_string(static_cast<int>(n));
    nodes.emplace_back(n.name(), value);
  }
  return nodes;
}

TEST_F(OlderContourTest, StatisticsFileReadsBack) {
  cv::Mat scene = darkNoise({1280, 1024}, 4);
  fillPolygon(scene, placedPolygon(rectangleShape(), {500, 500}, 0), 200);
  fillPolygon(scene, placedPolygon(rectangleShape(), {780, 512}, 0, 1, 1.8), 200);
  drawDistractor(scene, 0, {300, 880}, 0);
  float x = 0, y = 0;
  ASSERT_EQ(search(scene, x, y), 0);
  const auto nodes = topLevel("CStat.yml");
  // Two nodes describe the template and three follow for each of the three contours, 11 in all.
  // Contour i thus starts at index 2 + 3 * i.
  ASSERT_EQ(nodes.size(), 2u + 3 * 3);
  EXPECT_EQ(nodes[0].first, "TemplateContour");
  EXPECT_EQ(nodes[1], (std::pair<std::string, std::string>{"TemplateLenght_mm", "860.00"}));
  const std::regex twoDecimals("[0-9]+\\.[0-9]{2}");
  // Expected flags, largest contour first. The rectangle scaled by 1.8 has the right shape but
  // about 1.8 * 860 = 1548 mm of perimeter, so it matches and still fails the final test. The
  // unscaled one passes both, the disc neither.
  const std::vector<std::pair<int, int>> tests = {{1, 0}, {1, 1}, {0, 0}};  // Match, Final
  double previous = 1e9;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& length = nodes[2 + 3 * i];
    EXPECT_EQ(length.first, "Lenght_mm");
    EXPECT_TRUE(std::regex_match(length.second, twoDecimals)) << length.second;
    const double mm = std::stod(length.second);
    EXPECT_LT(mm, previous);  // largest first
    previous = mm;
    EXPECT_EQ(nodes[3 + 3 * i],
              (std::pair<std::string, std::string>{"Match", std::to_string(tests[i].first)}));
    EXPECT_EQ(nodes[4 + 3 * i], (std::pair<std::string, std::string>{
                                    "Final_Status", std::to_string(tests[i].second)}));
  }
  // Index 5 is 2 + 3 * 1, the length of the second contour, which is the unscaled rectangle. The
  // tolerance leaves room for tracing the outline on pixels.
  EXPECT_NEAR(std::stod(nodes[5].second), 860, 20);
  cv::FileStorage fs("CStat.yml", cv::FileStorage::READ);
  std::vector<cv::Point2f> templ;
  fs["TemplateContour"] >> templ;
  EXPECT_EQ(templ, rectangleShape());
  // The comments are there too.
  std::ifstream in("CStat.yml");
  // FileStorage skips comments when it parses, so the file is read as plain text to find them.
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("# Template"), std::string::npos);
  EXPECT_NE(text.find("Countours:"), std::string::npos);
}

TEST_F(OlderContourTest, TemplateSentWithTheChooserClosedAndOpen) {
  cameraSetting.cameraType = CameraType::USB;
  CurrentCameraNameUSB = "Cam";
  auto stream = classSearch();
  SearchforShow.store(stream);
  // Flat x, y pairs: the count passed to CreateTemplateContour is in points, so these 8 floats go
  // with a 4. The closed outline measures 4 * 100 = 400.
  std::vector<float> square = {0, 0, 0, 100, 100, 100, 100, 0};
  testing::internal::CaptureStdout();
  EXPECT_EQ(CreateTemplateContour(4, square.data()), ReturnCode::Ok);
  testing::internal::GetCapturedStdout();
  const std::vector<cv::Point2f> want = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  EXPECT_EQ(ContourTemplate, want);
  EXPECT_EQ(TemplateContourSize, 400);
  EXPECT_EQ(stream->TemplateContour, want);  // UpdateConfig of the stream object
  EXPECT_EQ(stream->templatePerimeter, 400);
  std::string file;
  // The settings file is looked up by its ending, so the test doesn't depend on how the rest of
  // the name is built. Its text is kept to show later that the chooser branch leaves it alone.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().string().ends_with("_setting.yml")) file = e.path().string();
  ASSERT_FALSE(file.empty());
  const std::string saved = dir.read(std::filesystem::path(file).filename().string());
  EXPECT_NE(saved.find("ContourSize: 4"), std::string::npos);

  // Open chooser: the points go to the chooser; the template and the file stay.
  contoursChooser.chooserOpen = true;
  contoursChooser.waitingForContour = true;
  std::vector<float> triangle = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(CreateTemplateContour(3, triangle.data()), ReturnCode::Ok);
  EXPECT_FALSE(contoursChooser.waitingForContour);
  EXPECT_EQ(contoursChooser.contour, (std::vector<cv::Point2f>{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(ContourTemplate, want);
  EXPECT_EQ(dir.read(std::filesystem::path(file).filename().string()), saved);
  // While this flag is set, points go to the chooser, so it has to be cleared before the calls
  // below can reach the template again.
  contoursChooser.chooserOpen = false;

  // A null pointer with points to read changes nothing; no points empties the template.
  testing::internal::CaptureStdout();
  EXPECT_EQ(CreateTemplateContour(2, nullptr), ReturnCode::Error);
  EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
  EXPECT_EQ(ContourTemplate, want);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CreateTemplateContour(0, nullptr), ReturnCode::Ok);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ContourTemplate.empty());
  // An empty template gets the size 10, not 0. The stream object is emptied along with the global
  // template.
  EXPECT_EQ(TemplateContourSize, 10.0);
  EXPECT_TRUE(stream->TemplateContour.empty());
}

TEST_F(OlderContourTest, FrameSearchRefusesNullOutputs) {
  float x = 0;
  EXPECT_EQ(ContourSearchXY_Frame(nullptr, &x), ReturnCode::Error);
  EXPECT_EQ(ContourSearchXY_Frame(&x, nullptr), ReturnCode::Error);
}

// A loaded "Contour" sets the perimeter the older search compares against.
TEST_F(OlderContourTest, LoadedContourSetsItsPerimeter) {
  // Starts from a value other than the expected one, so the 860 below has to come from the load: 2
  // * (180 + 250) for the rectangle in the file.
  TemplateContourSize = 10.0;
  dir.write(
      "cam_setting.yml",
      "%YAML:1.0\n---\nversion: 1.01\nContourSize: 4\nContour: [0, 0, 0, 250, 180, 250, 180, 0]\n");
  testing::internal::CaptureStdout();
  LoadParam(dir.file("cam_setting.yml"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(TemplateContourSize, 860);
  // The file held no other search keys: back to the defaults for the search.
  contourSetting.resetSettings();
  calibration.Correlation_mm_px = 1;
  float x = 0, y = 0;
  EXPECT_EQ(search(sceneWith(rectangleShape(), {640, 512}, 10), x, y), 0);
  // "ContourSize" still says 4, but the list is empty. The size has to go back to 10 instead of
  // keeping the 860 of the previous load.
  dir.write("cam_setting.yml", "%YAML:1.0\n---\nversion: 1.01\nContourSize: 4\nContour: []\n");
  testing::internal::CaptureStdout();
  LoadParam(dir.file("cam_setting.yml"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(TemplateContourSize, 10.0);
}

// The overlay draws what its last worker found; a running worker (flag set) starts no other.
class OverlayTest : public OlderContourTest {
 protected:
  // The flag and the contour list are globals that outlive the fixture. Both are reset so that the
  // next test starts with no worker marked as running and nothing to draw.
  void TearDown() override {
    isContourSearchNow = false;
    velk::platform::ScopedLock lock(CS_ContoursData);
    ContoursForDraw.clear();
    OlderContourTest::TearDown();
  }
  // Draws the given contours on a black frame without a search: the raised flag stops the overlay
  // from starting a worker that would replace them. The inner block releases the lock before the
  // overlay is called.
  static cv::Mat drawn(ContourList contours) {
    isContourSearchNow = true;
    {
      velk::platform::ScopedLock lock(CS_ContoursData);
      ContoursForDraw = std::move(contours);
    }
    cv::Mat frame(300, 300, CV_8UC3, cv::Scalar(0, 0, 0));
    Search_and_draw_contours(frame);
    return frame;
  }
};

// OpenCV stores colours as blue, green, red, so yellow is (0, 255, 255).
const cv::Vec3b kGreen(0, 255, 0), kYellow(0, 255, 255), kBlack(0, 0, 0);

TEST_F(OverlayTest, ColoursThicknessAndTheTenPixelRule) {
  setTemplate({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
  calibration.Correlation_mm_px = 5;  // a 20 pixel square is 400 mm round
  cv::Mat frame = drawn({{{100, 100}, {100, 120}, {120, 120}, {120, 100}}});
  // The left edge lies on column 100 and is three pixels wide, covering 99 to 101. at() takes the
  // row first, so 110 is the row halfway down the edge.
  for (int x : {99, 100, 101}) EXPECT_EQ(frame.at<cv::Vec3b>(110, x), kGreen) << x;
  EXPECT_EQ(frame.at<cv::Vec3b>(110, 103), kBlack);
  EXPECT_EQ(frame.at<cv::Vec3b>(110, 110), kGreen);  // the centre dot
  EXPECT_EQ(frame.at<cv::Vec3b>(110, 112), kBlack);
  // A shape that does not match, in yellow.
  frame = drawn({{{50, 50}, {50, 60}, {150, 60}, {150, 50}}});
  // The shape is 100 wide and 10 high, 220 pixels round or 1100 mm, so it differs from the square
  // template in proportions and in length. The pixel tested is on its top edge.
  EXPECT_EQ(frame.at<cv::Vec3b>(50, 100), kYellow);
  // A matching square of 8 pixels round is yellow and has no dot.
  calibration.Correlation_mm_px = 50;
  // The 8 pixels make 8 * 50 = 400 mm, the template's own perimeter. Shape and length both fit,
  // which leaves the pixel count as the reason for yellow.
  frame = drawn({{{100, 100}, {100, 102}, {102, 102}, {102, 100}}});
  EXPECT_EQ(frame.at<cv::Vec3b>(100, 100), kYellow);
  // countNonZero accepts one channel only, hence the view of the frame as a single-channel image.
  EXPECT_EQ(cv::countNonZero(frame.reshape(1) == 255) > 0, true);
  EXPECT_EQ(frame.at<cv::Vec3b>(101, 101), kYellow);  // inside the thick line, no green dot
}

TEST_F(OverlayTest, PositionMethodPlacesTheDot) {
  setTemplate(lShape());
  const std::vector<cv::Point2f> l = placedPolygon(lShape(), {150, 150}, 0);
  ContourPoints contour;
  for (const cv::Point2f& p : l) contour.emplace_back(cvRound(p.x), cvRound(p.y));
  contourSetting.ContourAlgorithm = 201;  // Gaussian smoothing, rectangle centre
  cv::Mat frame = drawn({contour});
  EXPECT_EQ(frame.at<cv::Vec3b>(150, 150), kGreen);
  contourSetting.ContourAlgorithm = 200;
  const cv::Point2f mass = velk::search::contourCentre(contour, 0);
  frame = drawn({contour});
  EXPECT_EQ(frame.at<cv::Vec3b>(static_cast<int>(mass.y), static_cast<int>(mass.x)), kGreen);
  // The mass centre of an L lies away from the middle of its bounding rectangle, so a black pixel
  // there proves that the dot has moved.
  EXPECT_EQ(frame.at<cv::Vec3b>(150, 150), kBlack);
}

TEST_F(OverlayTest, WorkerSmoothsAndTheAdvancedViewIsTheProcessedFrame) {
  contourSetting.ContourAlgorithm = 201;
  contourSetting.ContourTozeroTreashhold = 60;
  cv::Mat grey = sceneWith(rectangleShape(), {640, 512}, 20);
  cv::Mat frame;
  cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
  cv::Mat first = frame.clone();
  Search_and_draw_contours(first);
  // The worker fills ContoursForDraw and clears the flag on another thread, so neither can be
  // checked until it has finished.
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(20)));
  EXPECT_FALSE(isContourSearchNow);
  cv::Mat expected = grey.clone();
  // The worker's steps are repeated by hand: 201 stands for the 3 x 3 Gaussian blur, then the
  // contour search runs on the result. The lists are compared exactly, so the blur parameters must
  // be the same in both places.
  cv::GaussianBlur(expected, expected, cv::Size(3, 3), 0, 0);
  const ContourList want = ContourSearch(expected, contourSetting);
  {
    velk::platform::ScopedLock lock(CS_ContoursData);
    EXPECT_EQ(ContoursForDraw, want);
  }
  ShowAdvancedContour = true;
  isContourSearchNow = true;  // draw only
  cv::Mat view = frame.clone();
  Search_and_draw_contours(view);
  cv::Mat processed = grey.clone();
  cv::GaussianBlur(processed, processed, cv::Size(3, 3), 0, 0);
  olderCutAndMorph(processed, contourSetting);
  cv::Mat viewGrey;
  cv::extractChannel(view, viewGrey, 0);
  // Away from the drawn contour the view is the processed grey image.
  EXPECT_EQ(viewGrey.at<uchar>(20, 20), processed.at<uchar>(20, 20));
  // Row 540 is 28 rows below the rectangle's centre: inside the shape, but clear of the centre dot
  // and the outline.
  EXPECT_EQ(viewGrey.at<uchar>(540, 640), processed.at<uchar>(540, 640));
  EXPECT_EQ(processed.at<uchar>(540, 640), 200);
  EXPECT_EQ(cv::norm(viewGrey(cv::Rect(0, 0, 300, 300)), processed(cv::Rect(0, 0, 300, 300)),
                     cv::NORM_INF),
            0);
}

TEST_F(OverlayTest, ThrowingWorkerClearsItsFlagAndKeepsContours) {
  ContourList kept = {{{1, 1}, {1, 5}, {5, 5}}};
  {
    velk::platform::ScopedLock lock(CS_ContoursData);
    ContoursForDraw = kept;
  }
  // The flag has to be down for the call to start a worker. If a failed worker left it raised,
  // later frames would start no search.
  isContourSearchNow = false;
  cv::Mat empty;  // the worker's conversion of an empty frame throws
  testing::internal::CaptureStdout();
  // The call may throw on the empty frame itself. The test accepts that and checks only what the
  // worker leaves behind.
  try {
    Search_and_draw_contours(empty);
  } catch (...) {
  }
  ASSERT_TRUE(velk::platform::waitWorkersIdle(std::chrono::seconds(20)));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(isContourSearchNow);
  velk::platform::ScopedLock lock(CS_ContoursData);
  EXPECT_EQ(ContoursForDraw, kept);
}

struct SmoothCase {
  int code;
  std::function<void(const cv::Mat&, cv::Mat&)> reference;
};

TEST(SmoothImage, EachCodeInPlace) {
  cv::Mat source = texture({97, 61}, 21, 0.5);
  // Codes 1 to 4 each select a filter. 0 and the values outside that range, here 5 and -1, must
  // leave the image as it was.
  const std::vector<SmoothCase> cases = {
      {0, [](const cv::Mat& s, cv::Mat& d) { d = s.clone(); }},
      {5, [](const cv::Mat& s, cv::Mat& d) { d = s.clone(); }},
      {-1, [](const cv::Mat& s, cv::Mat& d) { d = s.clone(); }},
      {1,
       [](const cv::Mat& s, cv::Mat& d) {
         cv::blur(s, d, {3, 3});
       }},
      {2,
       [](const cv::Mat& s, cv::Mat& d) {
         cv::GaussianBlur(s, d, {3, 3}, 0, 0);
       }},
      {3, [](const cv::Mat& s, cv::Mat& d) { cv::medianBlur(s, d, 3); }},
      {4, [](const cv::Mat& s, cv::Mat& d) { cv::bilateralFilter(s, d, 2, 6.0, 1.0); }},
  };
  for (const SmoothCase& c : cases) {
    SCOPED_TRACE(c.code);
    cv::Mat image = source.clone(), want;
    const uchar* pixels = image.data;
    c.reference(source, want);
    SmoothImage(image, c.code);
    // The result has to end up in the caller's own buffer. OpenCV's bilateral filter can't work in
    // place, so that code needs a separate image and a copy back.
    EXPECT_EQ(image.data, pixels);
    EXPECT_EQ(cv::norm(image, want, cv::NORM_INF), 0);
  }
  cv::Mat smoothed = source.clone();
  // Guards against an empty comparison: with such mild parameters the filter might change nothing,
  // and the check for code 4 would then pass without any smoothing. It also covers the call with
  // the enum.
  SmoothImage(smoothed, CoinSmoothAlgorithm::Bilateral);
  EXPECT_GT(cv::norm(smoothed, source, cv::NORM_INF), 0);
}

}  // namespace
