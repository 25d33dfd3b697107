// velk-find on contour scenes written by the test: the class search's "x y angle" lines, the
// older search's code and centre, and exit 1 when nothing is found.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "scenes.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace velk::test {
namespace {

// Runs the velk-find tool as a child process on drawn scenes and judges it only by its exit code
// and printed lines. Each test writes its images into a temporary folder, passes their quoted
// paths through the fixture's command helpers, and turns the output into numbers to compare with
// where the shape was drawn. Exit 0 means found, 1 nothing found, and 2 arguments or files the
// tool cannot use. The parser stops at the first word that is not a number, so a line that starts
// with text gives an empty vector.
std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

class VelkFind : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const cv::Mat& image) {
    const std::string file = folder.file(name);
    EXPECT_TRUE(cv::imwrite(file, image));
    return file;
  }
  // Run in the folder: the older search writes its statistics file there.
  velk::test::CommandOutput find(const std::string& args) {
    // VELK_FIND_TOOL must be a string literal macro, since it is joined to its neighbours at
    // compile time. Dropping stderr leaves only result lines, which lets the tests count them
    // exactly.
    return velk::test::runCommand("cd '" + folder.path() + "' && '" VELK_FIND_TOOL "' contour " + args +
               " 2>/dev/null");
  }
  velk::test::CommandOutput circle(const std::string& args) {
    return velk::test::runCommand("cd '" + folder.path() + "' && '" VELK_FIND_TOOL "' circle " +
                                  args + " 2>/dev/null");
  }
  // With the library's diagnostics, in the order they came.
  velk::test::CommandOutput circleWithChatter(const std::string& args) {
    return velk::test::runCommand("cd '" + folder.path() + "' && '" VELK_FIND_TOOL "' circle " +
                                  args + " 2>&1");
  }
  // googletest builds a new fixture for each test, so names such as c.png and blank.png can be
  // used again without meeting another test's files.
  TempFolder folder;
};

TEST_F(VelkFind, TurnedRectangle) {
  cv::Mat scene = darkNoise({1280, 1024}, 2);
  fillPolygon(scene, placedPolygon(rectangleShape(), {500, 400}, 30), 200);
  const std::string file = write("r.png", scene);

  velk::test::CommandOutput out = find("'" + file + "'");
  ASSERT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.lines.size(), 1u);
  std::vector<double> v = numbers(out.lines[0]);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[0], 500, 1);
  EXPECT_NEAR(v[1], 400, 1);
  EXPECT_NEAR(v[2], 30, 0.5);

  out = find("--older '" + file + "'");
  ASSERT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.lines.size(), 1u);
  // The older line starts with a code word, which numbers() cannot get past, so it is read field
  // by field.
  std::istringstream line(out.lines[0]);
  std::string code;
  double x = 0, y = 0;
  line >> code >> x >> y;
  EXPECT_EQ(code, "Ok");
  // 372 is 500 - 128, and 128 is (1280 - 1024) / 2: x matches a count from the left edge of a
  // centred square as wide as the image is high. y needs no such shift and stays 400.
  EXPECT_NEAR(x, 372, 1);
  EXPECT_NEAR(y, 400, 1);

  // Its own template and scale: the same rectangle given as 90 x 125 at 0.5 mm per pixel.
  out = find("--template 0,0,0,125,90,125,90,0 --mm-per-px 0.5 '" + file + "'");
  // 90 x 125 mm at 0.5 mm per pixel is 180 x 250 pixels. The scale has to reach the search, or the
  // template would be half the size of the drawn shape.
  ASSERT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_NEAR(numbers(out.lines[0])[0], 500, 1);
}

TEST_F(VelkFind, NothingFoundExitsWithOne) {
  cv::Mat blank(1024, 1280, CV_8UC1, cv::Scalar(0));
  cv::Mat disc = darkNoise({1280, 1024}, 3);
  // The second scene is not empty: it holds a shape that the rectangle search must reject, not
  // just a lack of contours.
  drawDistractor(disc, 0, {640, 512}, 0);
  for (const std::string& file : {write("blank.png", blank), write("disc.png", disc)}) {
    SCOPED_TRACE(file);
    velk::test::CommandOutput out = find("'" + file + "'");
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_TRUE(out.lines.empty());
    out = find("--older '" + file + "'");
    EXPECT_EQ(out.exitCode, 1);
  }
  // An odd count of template coordinates cannot form points. Bad arguments and a missing image
  // give 2, so a script can tell them from a search that found nothing.
  EXPECT_EQ(find("--template 1,2,3 x.png").exitCode, 2);
  EXPECT_EQ(find("'" + folder.file("missing.png") + "'").exitCode, 2);
}

TEST_F(VelkFind, CircleAndItsTurn) {
  cv::Mat disc = midGreyNoise({1280, 1024}, 31);
  // A little off the pixel grid: a disc symmetric to the pixel makes OpenCV's gradient Hough
  // pick among tied centres a few pixels apart.
  drawDisc(disc, {600.4f, 500.3f}, 200, 220);
  velk::test::CommandOutput out = circle("'" + write("c.png", disc) + "'");
  ASSERT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.lines.size(), 1u);
  std::vector<double> v = numbers(out.lines[0]);
  // Without a template the line is x, y and radius; with one it grows to five values, the turn in
  // degrees at index 3 and a score at index 4.
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[0], 600, 1.5);
  EXPECT_NEAR(v[1], 500, 1.5);
  EXPECT_NEAR(v[2], 200, 2);
  out = circle("--algorithm 3 '" + folder.file("c.png") + "'");
  ASSERT_EQ(out.exitCode, 0);
  // at() throws on a missing line or value, which fails the test instead of reading past the end.
  EXPECT_NEAR(numbers(out.lines.at(0)).at(0), 600, 1.5);

  const cv::Mat face = coinFace(199, 32);  // 400 x 400
  // Cutting 30 pixels from each side of the 400 x 400 face leaves 340 x 340 around the same centre
  // (30 + 170 = 200), so the template is smaller than the coin but still concentric with it.
  write("t.png", face(cv::Rect(30, 30, 340, 340)));
  cv::Mat turned = midGreyNoise({1280, 1024}, 33);
  placeCoin(turned, face, {640.4f, 512.3f}, 25);
  out = circle("--template '" + folder.file("t.png") + "' '" + write("c25.png", turned) + "'");
  ASSERT_EQ(out.exitCode, 0);
  ASSERT_EQ(out.lines.size(), 1u);
  v = numbers(out.lines[0]);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_NEAR(v[3], 25, 0.3);
  EXPECT_GT(v[4], 95);
}

TEST_F(VelkFind, NoCircleExitsWithOne) {
  const cv::Mat blank(1024, 1280, CV_8UC1, cv::Scalar(128));
  velk::test::CommandOutput out = circle("'" + write("blank.png", blank) + "'");
  EXPECT_EQ(out.exitCode, 1);
  EXPECT_TRUE(out.lines.empty());
  EXPECT_EQ(circle("--algorithm x '" + folder.file("blank.png") + "'").exitCode, 2);
  // A template that cannot be read is an error of its own, not a reason to search without the
  // turn.
  EXPECT_EQ(
      circle("--template '" + folder.file("none.png") + "' '" + folder.file("blank.png") + "'")
          .exitCode,
      2);
}

TEST_F(VelkFind, CoinExportsInBothGenerations) {
  cv::Mat disc = midGreyNoise({1280, 1024}, 31);
  drawDisc(disc, {600.4f, 500.3f}, 200, 220);
  const std::string c = write("c.png", disc);
  // The trailing space in "--older " separates it from the next argument; the empty string selects
  // the other generation with the same command.
  for (const char* generation : {"", "--older "}) {
    SCOPED_TRACE(generation);
    velk::test::CommandOutput out = circle(std::string("--exports ") + generation + "'" + c + "'");
    ASSERT_EQ(out.exitCode, 0);
    ASSERT_EQ(out.lines.size(), 1u);
    const std::vector<double> v = numbers(out.lines[0]);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 600, 1.5);
    EXPECT_NEAR(v[1], 500, 1.5);
    EXPECT_NEAR(v[2], 200, 2);
  }
  // The older wrapper's line comes before the result.
  velk::test::CommandOutput out = circleWithChatter("--exports --older '" + c + "'");
  ASSERT_EQ(out.exitCode, 0);
  ASSERT_GE(out.lines.size(), 2u);
  // Starts at the line count as the mark for "not found", which the check below then rejects. That
  // check also demands a line after the match, and the earlier minimum of two lines keeps size() -
  // 1 meaningful.
  size_t found = out.lines.size();
  for (size_t i = 0; i < out.lines.size(); ++i)
    if (out.lines[i].rfind("Hough :: Found coin info: ", 0) == 0) found = i;
  ASSERT_LT(found, out.lines.size() - 1);
  EXPECT_NEAR(numbers(out.lines.back()).at(0), 600, 1.5);

  const cv::Mat face = coinFace(199, 32);
  write("t.png", face(cv::Rect(30, 30, 340, 340)));
  cv::Mat turned = midGreyNoise({1280, 1024}, 33);
  placeCoin(turned, face, {640.4f, 512.3f}, 25);
  const std::string c25 = write("c25.png", turned);
  for (const char* generation : {"", "--older "}) {
    SCOPED_TRACE(generation);
    // Both generations must report the same 25 degree turn in the same five-value format, so
    // callers can switch between them without changing how they parse the output.
    out = circle(std::string("--exports ") + generation + "--template '" + folder.file("t.png") +
                 "' '" + c25 + "'");
    ASSERT_EQ(out.exitCode, 0);
    ASSERT_EQ(out.lines.size(), 1u);
    const std::vector<double> v = numbers(out.lines[0]);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_NEAR(v[3], 25, 0.3);
  }

  const cv::Mat blank(1024, 1280, CV_8UC1, cv::Scalar(128));
  const std::string b = write("blank.png", blank);
  for (const char* generation : {"", "--older "}) {
    out = circle(std::string("--exports ") + generation + "'" + b + "'");
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_TRUE(out.lines.empty());
  }
  // For circles, --older is accepted only together with --exports; alone it is a usage error,
  // unlike in contour mode, where it stands by itself.
  EXPECT_EQ(circle("--older '" + b + "'").exitCode, 2);
}

}  // namespace
}  // namespace velk::test
