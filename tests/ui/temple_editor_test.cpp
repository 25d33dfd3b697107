// The rectangular template editor: canvas, box handles, zoom, cut, the template made current
// and the failures that must leave everything as it was.
#include <QPushButton>

#include "api/velk_search.h"
#include "search_dialogs_fixture.h"

namespace velk::test {
namespace {

using namespace sd::TempleValue;

// A grey image whose pixels tell their place.
cv::Mat pattern(int cols, int rows) {
  // Mat takes rows first while the arguments come as columns, rows, so pattern(300, 200) is 300
  // wide and 200 high. Values stay below 200, so no image pixel can be mistaken for the white
  // margin that the tests look for around it.
  cv::Mat image(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      image.at<uchar>(y, x) = static_cast<uchar>((x * 3 + y * 7) % 200);
  return image;
}

// The channels are in BGRA order, so this is pure opaque red. The match is exact: a blended line
// pixel does not count as red.
bool red(const cv::Mat& bgra, int x, int y) {
  return bgra.at<cv::Vec4b>(y, x) == cv::Vec4b(0, 0, 255, 255);
}

// The box, the zoom, the flags and the images are globals that the editor and the tests both use.
// A test can therefore change them directly between two events, but it must do so after openOn,
// because opening sets the default box.
class TempleEditor : public SearchDialogTest {
 protected:
  // The editor on a handed-in image, shown; the picture is 708 x 640, so canvas pixels of a
  // 300-pixel canvas are 640/300 picture pixels, 34 pixels right of its left side.
  std::unique_ptr<sd::Temple> openOn(const cv::Mat& image) {
    // Both globals must be set before the editor is built and shown. An empty image leaves the
    // flag false, and the editor then opens without a handed-in image.
    ForceImage = image.clone();
    ForceImageTemplate = !image.empty();
    auto editor = std::make_unique<sd::Temple>();
    editor->showModeless();
    return editor;
  }
  // Turns canvas pixels into picture pixels. With a 300-pixel canvas, 75 * 640 / 300 = 160, so
  // at(75, 75) is (194, 160): 34 is the side gap (708 - 640) / 2 and the added 0.5 rounds positive
  // values to the nearest pixel.
  static QPoint at(double cx, double cy, double side = 300) {
    return QPoint(static_cast<int>(cx * 640 / side + 34 + 0.5),
                  static_cast<int>(cy * 640 / side + 0.5));
  }
  // The press chooses the handle, the single move carries it the whole way and the release lets it
  // go, so the three events must come in this order.
  static void drag(sd::Temple& t, QPoint from, QPoint to) {
    mouse(t.pictureT, QEvent::MouseButtonPress, from);
    mouse(t.pictureT, QEvent::MouseMove, to);
    mouse(t.pictureT, QEvent::MouseButtonRelease, to);
  }
};

TEST_F(TempleEditor, AHandedInImageIsCentredOnASquareCanvasWithTheDefaultBox) {
  const cv::Mat image = pattern(300, 200);
  auto t = openOn(image);
  ASSERT_EQ(BackImg.size(), cv::Size(300, 300));
  // The canvas side is the longer image side, 300, so the 200 rows start at (300 - 200) / 2 = 50.
  // The pixel checked next lies in the margin above them.
  EXPECT_EQ(cv::norm(BackImg(cv::Rect(0, 50, 300, 200)), image, cv::NORM_INF), 0);
  EXPECT_EQ(BackImg.at<uchar>(10, 10), 255);
  // The default box starts at a quarter of the canvas and is half as large: 300 / 4 = 75 and 300 /
  // 2 = 150.
  EXPECT_EQ(cv::Rect2d(Xbox, YBox, WidthBox, HeightBox), cv::Rect2d(75, 75, 150, 150));
  EXPECT_TRUE(DrawSQ && PFormReady);
  EXPECT_FALSE(t->button1.enabled());
  EXPECT_FALSE(t->button2.enabled());
  EXPECT_TRUE(t->button3.visible() && t->button4.visible());
  // The red box with its two centre lines, drawn on the shown image.
  ASSERT_EQ(OutImage.size(), cv::Size(300, 300));
  // Both sides at x 75 and 225 and the top at y 75 are red. The centre lines run at 75 + 150 / 2 =
  // 150, and (100, 100) is inside the box but on none of the lines.
  EXPECT_TRUE(red(OutImage, 75, 100) && red(OutImage, 225, 100) && red(OutImage, 100, 75));
  EXPECT_TRUE(red(OutImage, 150, 100) && red(OutImage, 100, 150));
  EXPECT_FALSE(red(OutImage, 100, 100));
  // On screen too: the panel's grab shows red where the box's left side is.
  const QImage shown = t->view.panel.widget()->grab().toImage();
  // Canvas point (75, 120) is picture point (194, 256). The canvas is stretched from 300 to 640
  // pixels here, so limits on the colour are used instead of the exact match above.
  const QColor edge = shown.pixelColor(at(75, 120));
  EXPECT_GT(edge.red(), 150);
  EXPECT_LT(edge.green(), 100);
}

// One drag on the default box, with all points in canvas pixels.
struct HandleCase {
  const char* name;
  cv::Point2d press, to;
  cv::Rect2d box;  // after the drag
};

class TempleHandles : public TempleEditor, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(TempleHandles, PressMoveReleaseMovesThatHandle) {
  auto t = openOn(pattern(300, 200));
  zoom.indexSize = 1.0;  // tolerance 5 canvas pixels
  const HandleCase& c = GetParam();
  // The points of the moving cases are multiples of 15, and 15 canvas pixels are exactly 32
  // picture pixels. Nothing is lost to rounding in at(), which is why 0.01 is enough below.
  drag(*t, at(c.press.x, c.press.y), at(c.to.x, c.to.y));
  EXPECT_NEAR(Xbox, c.box.x, 0.01);
  EXPECT_NEAR(YBox, c.box.y, 0.01);
  EXPECT_NEAR(WidthBox, c.box.width, 0.01);
  EXPECT_NEAR(HeightBox, c.box.height, 0.01);
  // The release must clear the handle flags, or a later move without a button would go on changing
  // the box.
  EXPECT_FALSE(NW || NE || SW || SE || UP || DOWN || LEFT || RIGHT || CENTER);
}

// The default box spans 75 to 225. NW pulled to (90, 90) keeps the opposite corner, leaving 225 -
// 90 = 135 both ways. A side handle follows one axis: LEFT is also pulled down by 15, yet y and
// height stay. CENTER is gripped on the vertical centre line, 30 pixels above the middle, and
// shifts the box without resizing it. (100, 100) is inside the box but too far from all lines, so
// nothing moves.
INSTANTIATE_TEST_SUITE_P(
    TempleEditor, TempleHandles,
    ::testing::Values(HandleCase{"NW", {75, 75}, {90, 90}, {90, 90, 135, 135}},
                      HandleCase{"SE", {225, 225}, {240, 240}, {75, 75, 165, 165}},
                      HandleCase{"NE", {225, 75}, {240, 90}, {75, 90, 165, 135}},
                      HandleCase{"SW", {75, 225}, {90, 240}, {90, 75, 135, 165}},
                      HandleCase{"LEFT", {75, 150}, {90, 165}, {90, 75, 135, 150}},
                      HandleCase{"RIGHT", {225, 150}, {240, 165}, {75, 75, 165, 150}},
                      HandleCase{"UP", {150, 75}, {165, 90}, {75, 90, 150, 135}},
                      HandleCase{"DOWN", {150, 225}, {165, 240}, {75, 75, 150, 165}},
                      HandleCase{"CENTER", {150, 120}, {165, 135}, {90, 90, 150, 150}},
                      HandleCase{"none", {100, 100}, {120, 120}, {75, 75, 150, 150}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TempleEditor, OnASmallBoxTheFirstHandleInOrderWins) {
  auto t = openOn(pattern(300, 200));
  zoom.indexSize = 1.0;
  Xbox = YBox = 75;
  WidthBox = HeightBox = 6;
  // 3 pixels from both the left and the right side, at the top: NW before NE.
  mouse(t->pictureT, QEvent::MouseButtonPress, at(78, 75));
  // x 78 is also the middle of the top side, so UP is hit as well, but one press may hold just one
  // handle.
  EXPECT_TRUE(NW);
  EXPECT_FALSE(NE || UP);
  EXPECT_EQ(t->pictureT.widget()->cursor().shape(), Qt::ArrowCursor);
  // A move to the same point leaves the box alone but updates the cursor, which the press did not
  // change.
  mouse(t->pictureT, QEvent::MouseMove, at(78, 75));
  EXPECT_EQ(t->pictureT.widget()->cursor().shape(), Qt::SizeFDiagCursor);
  // Leaving the picture drops the held handle even though no release arrived.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(t->pictureT.widget(), &leave);
  EXPECT_FALSE(NW);
}

TEST_F(TempleEditor, TheZoomStopsAtItsLimitsWithoutResizingAndKeepsTheMousePoint) {
  auto t = openOn(pattern(300, 200));
  forms::Rect before = t->pictureT.bounds();
  // The zoom index is picture width over canvas columns, so the limits are widths of 10000 and
  // 100. Starting 0.01 beyond a limit, one turn sets the index back to that limit and leaves the
  // picture size alone.
  zoom.indexSize = 10000.0 / 300 + 0.01;
  wheel(t->pictureT, {100, 100}, 120);
  EXPECT_DOUBLE_EQ(zoom.indexSize, 10000.0 / 300);
  EXPECT_EQ(t->pictureT.bounds().width, before.width);
  zoom.indexSize = 100.0 / 300 - 0.01;
  wheel(t->pictureT, {100, 100}, -120);
  EXPECT_DOUBLE_EQ(zoom.indexSize, 100.0 / 300);
  EXPECT_EQ(t->pictureT.bounds().width, before.width);
  // Two turns forward from 3.0 at (100, 100): 914 then 929 pixels (truncated), the point held in place
  // by whole pixels, the bar following from the second turn (the first one found it off).
  zoom.indexSize = 3.0;
  // A turn adds 0.05, and 3.05 * 300 and 3.1 * 300 fall just short of 915 and 930 in floating
  // point. The offset is cut to whole pixels at each turn: (1 - 3.05 / 3) * 100 = -1.67 gives -1,
  // then (1 - 3.1 / 3.05) * 100 - 1 = -2.64 gives -2.
  wheel(t->pictureT, {100, 100}, 120);
  wheel(t->pictureT, {100, 100}, 120);
  const forms::Rect now = t->pictureT.bounds();
  EXPECT_EQ(now.width, 929);
  EXPECT_EQ(now.x, -2);
  EXPECT_EQ(now.y, -2);
  EXPECT_TRUE(t->view.hScrollBar.visible());
  EXPECT_EQ(t->view.hScrollBar.value(), 2);
  // The range of the bar is the part of the picture that does not fit into the 708 pixels, and its
  // value is the picture's x with the sign turned.
  EXPECT_EQ(t->view.hScrollBar.maximum(), 929 - 708);
  // At the far corner: (1 - 3.15 / 3.1) * 900 - 2, truncated.
  wheel(t->pictureT, {900, 600}, 120);
  EXPECT_EQ(t->pictureT.bounds().x, -16);
  // The bar moves the picture.
  t->view.hScrollBar.setValue(100);
  EXPECT_EQ(t->pictureT.bounds().x, -100);
}

TEST_F(TempleEditor, ThePenIsOnePixelUpTo1999ColumnsAndTwoAt2000) {
  for (auto [cols, width] : {std::pair{1999, 1}, std::pair{2000, 2}}) {
    auto t = openOn(pattern(cols, 10));
    zoom.indexSize = 1.0;
    // Setting the zoom global draws nothing by itself, so the image is redrawn before its pixels
    // are counted.
    t->DrawNewImage();
    int reds = 0;
    // The scan crosses the left side of the box, 3 pixels either way. For 2000 columns that is x
    // 497 to 503 in row 1100, which is inside the box's height and 100 rows below the centre line,
    // so only the left side can add red pixels.
    for (int x = static_cast<int>(Xbox) - 3; x <= static_cast<int>(Xbox) + 3; ++x)
      reds += red(OutImage, x, cols / 2 + 100);
    EXPECT_EQ(reds, width) << cols;
    t->close();
  }
}

TEST_F(TempleEditor, OkCutsTheBoxCentredOnASquareAndABoxOffTheCanvasFails) {
  auto t = openOn(pattern(300, 200));
  // A box of 150 x 100 makes the centring visible: the cut lies on a 150 square with (150 - 100) /
  // 2 = 25 white rows above it.
  HeightBox = 100;
  t->button3.performClick();
  ASSERT_EQ(OutImage.size(), cv::Size(150, 150));
  cv::Mat shown;
  // The shown cut has four channels and the canvas one, so it is turned to grey before the two are
  // compared.
  cv::cvtColor(OutImage, shown, cv::COLOR_BGRA2GRAY);
  EXPECT_EQ(
      cv::norm(shown(cv::Rect(0, 25, 150, 100)), BackImg(cv::Rect(75, 75, 150, 100)), cv::NORM_INF),
      0);
  EXPECT_EQ(shown.at<uchar>(10, 10), 255);
  EXPECT_TRUE(Ok_button && newtempl && t->button5.enabled());
  EXPECT_EQ(t->pictureT.bounds().width, 640);
  // Mend: the hidden box no longer takes a drag on the preview.
  drag(*t, at(75, 75), at(100, 100));
  EXPECT_EQ(Xbox, 75);
  // Back to the box, then a box that leaves the canvas.
  t->button4.performClick();
  EXPECT_FALSE(Ok_button || t->button5.enabled());
  // A left side at -5 lies off the canvas. The cut must fail with its message and leave button5
  // disabled, so there is no template to accept.
  Xbox = -5;
  testing::internal::CaptureStdout();
  t->button3.performClick();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error MC03! \n");
  EXPECT_FALSE(t->button5.enabled());
}

// One way through the question that button5 asks. An empty saveAnswer means that the save dialog
// appears and is cancelled.
struct UseCase {
  const char* name;
  std::vector<forms::DialogResult> answers;
  const char* saveAnswer;  // nullptr: no save dialog
  bool stored;
  const char* savedCopy;  // the file the save dialog wrote, or nullptr
};

class TempleUse : public TempleEditor, public ::testing::WithParamInterface<UseCase> {};

TEST_P(TempleUse, TheAnswerDecidesWhatIsStored) {
  const UseCase& c = GetParam();
  searchSetting.QualityFrame = 7;
  auto t = openOn(pattern(300, 200));
  t->button3.performClick();
  // The answers must be queued before the click, because the question and the save dialog are
  // worked through inside it.
  for (auto a : c.answers) forms::scriptMessageBoxAnswer(a);
  if (c.saveAnswer) forms::scriptFileDialogAnswer(c.saveAnswer[0] ? dataFile(c.saveAnswer) : "");
  t->button5.performClick();
  EXPECT_FALSE(t->isOpen());
  auto asked = forms::takeAskedMessages();
  // The question comes once whatever the answer, and the editor closes in all four cases; the
  // answer decides about the files.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].question);
  const bool stored = std::filesystem::exists(dataFile("Template.jpg"));
  EXPECT_EQ(stored, c.stored);
  if (stored) {
    // IMREAD_UNCHANGED keeps the stored channel count. The default mode would turn the file into
    // three channels and hide whether it was written as grey.
    const cv::Mat file = cv::imread(dataFile("Template.jpg"), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(file.size(), cv::Size(150, 150));
    EXPECT_EQ(file.channels(), 1);
    EXPECT_EQ(templateHeader().size(), cv::Size(150, 150));
    cv::FileStorage yml(dataFile("Template.yml"), cv::FileStorage::READ);
    EXPECT_EQ(static_cast<int>(yml["Quality"]), 7);
  }
  if (c.savedCopy) EXPECT_TRUE(std::filesystem::exists(dataFile(c.savedCopy)));
}

// Yes and No both store the template; Yes also offers a copy elsewhere, and cancelling that copy
// does not undo the storing. "mine" gets .jpg added. Cancel stores nothing.
INSTANTIATE_TEST_SUITE_P(
    TempleEditor, TempleUse,
    ::testing::Values(
        UseCase{"No", {forms::DialogResult::No}, nullptr, true, nullptr},
        UseCase{"YesSaveCancelled", {forms::DialogResult::Yes}, "", true, nullptr},
        UseCase{"YesSavedWithoutExtension", {forms::DialogResult::Yes}, "mine", true, "mine.jpg"},
        UseCase{"Cancel", {forms::DialogResult::Cancel}, nullptr, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TempleEditor, ALoadedFileIsStoredAsItsGreyImage) {
  cv::Mat colour(20, 40, CV_8UC3, cv::Scalar(10, 120, 240));
  ASSERT_TRUE(cv::imwrite(dataFile("chosen.jpg"), colour));
  // A template of another size is already there, so finding 40 x 20 at the end proves that it was
  // replaced.
  cv::imwrite(dataFile("Template.jpg"), pattern(30, 30));
  auto t = openOn(cv::Mat());
  EXPECT_FALSE(DrawSQ);
  forms::scriptFileDialogAnswer(dataFile("chosen.jpg"));
  t->button2.performClick();
  // The 40 x 20 picture is shown on a 40 square, and its margin is 254 here, not the 255 around a
  // handed-in image. The stored file has the picture's own size, without the margin.
  EXPECT_EQ(BackImg.size(), cv::Size(40, 40));
  EXPECT_EQ(BackImg.at<uchar>(0, 0), 254);
  ASSERT_TRUE(t->button5.enabled());
  t->button5.performClick();
  EXPECT_FALSE(t->isOpen());
  const cv::Mat file = cv::imread(dataFile("Template.jpg"), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(file.size(), cv::Size(40, 20));
  EXPECT_EQ(file.channels(), 1);
}

TEST_F(TempleEditor, WithoutImageOrFileNothingShowsAndNewStillBuildsACanvas) {
  testing::internal::CaptureStdout();
  auto t = openOn(cv::Mat());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cant find template! \nError LF01! \n");
  EXPECT_FALSE(PFormReady);
  // The empty canvas ignores the wheel and the mouse.
  wheel(t->pictureT, {100, 100}, 120);
  mouse(t->pictureT, QEvent::MouseButtonPress, {100, 100});
  EXPECT_DOUBLE_EQ(zoom.indexSize, 1.0);
  t->button1.performClick();
  // With no camera frame to take, New falls back to a 640 square, and the default box follows the
  // same rule: 640 / 4 = 160 and 640 / 2 = 320.
  EXPECT_EQ(BackImg.size(), cv::Size(640, 640));
  EXPECT_TRUE(DrawSQ && newtempl);
  EXPECT_EQ(cv::Rect2d(Xbox, YBox, WidthBox, HeightBox), cv::Rect2d(160, 160, 320, 320));
}

TEST_F(TempleEditor, NewOnAStreamingCameraCentresTheGreyFrame) {
  FakeUsbCapture& camera = installScriptedCamera();
  cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(30, 60, 90));
  camera.images = {frame};
  cameraSetting.WidthFrame = 64;
  cameraSetting.HeightFrame = 48;
  // With both corrections off the frame reaches the canvas unchanged, so it can be compared pixel
  // by pixel.
  calibrationPerspective.Homograph_enable = false;
  ::calibration.Dist_enable = false;
  auto t = openOn(cv::Mat());
  t->button1.performClick();
  ASSERT_EQ(BackImg.size(), cv::Size(64, 64));
  cv::Mat expected;
  cv::cvtColor(frame, expected, cv::COLOR_BGR2GRAY);
  // The longer side 64 sets the canvas, so the 48 rows start at (64 - 48) / 2 = 8.
  EXPECT_EQ(cv::norm(BackImg(cv::Rect(0, 8, 64, 48)), expected, cv::NORM_INF), 0);
  EXPECT_EQ(BackImg.at<uchar>(2, 2), 255);
}

TEST_F(TempleEditor, AnUnreadableFileOrAMissingDataFolderLeavesEverythingAsItWas) {
  data.write("text.jpg", "not an image");
  auto t = openOn(cv::Mat());
  forms::scriptFileDialogAnswer(dataFile("text.jpg"));
  testing::internal::CaptureStdout();
  t->button2.performClick();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1\nError MC02! \n");
  EXPECT_FALSE(t->button5.enabled());
  t->close();
  // A cut that cannot be stored: the template, the files and the open editor stay.
  auto e = openOn(pattern(300, 200));
  // The 10 x 10 template differs from the 150 x 150 cut, so its size afterwards shows which of the
  // two is current.
  TemplImg = pattern(10, 10);
  // The path is changed to a folder that does not exist, so writing the files fails after the cut
  // itself has worked.
  PathToSaveFiles = data.path() + "missing/";
  e->button3.performClick();
  forms::scriptMessageBoxAnswer(forms::DialogResult::No);
  testing::internal::CaptureStdout();
  e->button5.performClick();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error MC05! \n");
  EXPECT_TRUE(e->isOpen());
  EXPECT_EQ(templateHeader().size(), cv::Size(10, 10));
  EXPECT_FALSE(BackImg.empty());
}

TEST_F(TempleEditor, TheHostsImageOpensTheEditorModally) {
  cv::Mat image = pattern(300, 200);
  // The call below blocks until the editor closes, so the clicks are registered beforehand and run
  // while the dialog is open.
  ModalDriver driver;
  driver.on("Dorvan::Temple", [](QWidget* w) {
    forms::scriptMessageBoxAnswer(forms::DialogResult::No);
    w->findChild<QPushButton*>("button3")->click();
    w->findChild<QPushButton*>("button5")->click();
  });
  EXPECT_EQ(TakeMatAndMakeTemplate(image.data, 300, 200), ReturnCode::Ok);
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(std::filesystem::exists(dataFile("Template.jpg")));
  // The handed-in image and its flag are dropped after use, or the next editor would open on the
  // old picture.
  EXPECT_FALSE(ForceImageTemplate);
  EXPECT_TRUE(ForceImage.empty());
}

}  // namespace
}  // namespace velk::test
