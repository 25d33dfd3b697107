// The rectangular template editor: a square canvas with a box on nine handles, the cut, and
// the template made current.
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "api/velk_frame.h"
#include "frame/frame.h"
#include "platform/forms/file_dialogs.h"
#include "platform/forms/message_boxes.h"
#include "search/search.h"
#include "ui/search/dialog_parts.h"
#include "ui/search/search_dialogs.h"

namespace velk::ui::search {

namespace TempleValue {
// Box position and size in canvas pixels, kept as doubles so that small drags add up without
// rounding; boxRegion and DrawNewImage cut them to whole pixels. Nothing clamps them during a
// drag, so they may leave the canvas or turn negative until boxRegion checks them.
double Xbox = 0, YBox = 0, WidthBox = 0, HeightBox = 0;
// The handle being dragged. mouseDown raises the flag that hitAt picks and clearHandles drops them
// all; mouseMove tests them in a fixed order, so the first raised one decides the drag.
bool NW = false, NE = false, SW = false, SE = false, UP = false, DOWN = false, LEFT = false,
     RIGHT = false, CENTER = false;
// Last pointer position of a CENTER drag in canvas pixels; mouseMove shifts the box by the
// difference from it.
double MouseX = 0, MouseY = 0;
// indexSize is screen pixels per canvas pixel: a 640 pixel wide picture of a 1280 canvas gives
// 0.5.
forms::CanvasZoomState zoom;
// While set, DrawNewImage draws the box and the mouse handlers act on it.
bool DrawSQ = false;
// Tells use() where the template comes from: the box on the canvas when set, the file in filename
// when not.
bool newtempl = false;
// Set by cut() and dropped by cancel(); while set, the view's Redraw leaves the cut picture in
// place.
bool Ok_button = false;
}  // namespace TempleValue

using namespace TempleValue;

namespace {

constexpr const char* kFilter = "JPG files|*.jpg";
constexpr forms::Text kOpenTitle{"Открыть шаблон", "Open template"};
constexpr forms::Text kSaveTitle{"Сохранить шаблон", "Save template"};

std::string templatePath(const char* name) {
  return velk::platform::joinPath(PathToSaveFiles, name);
}

cv::Mat readGrey(const std::string& path) {
  // imread reports a missing or undecodable file by an empty image instead of an exception, so the
  // check below turns that into one.
  cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
  if (image.empty()) throw std::runtime_error("cannot read " + path);
  return image;
}

void writeImage(const std::string& path, const cv::Mat& image) {
  if (image.empty() || !cv::imwrite(path, image)) throw std::runtime_error("cannot write " + path);
}

void defaultBox() {
  // Integer division, a centred box of half the canvas: 1280 columns give Xbox 320 and WidthBox
  // 640.
  Xbox = BackImg.cols / 4;
  YBox = BackImg.rows / 4;
  WidthBox = BackImg.cols / 2;
  HeightBox = BackImg.rows / 2;
}

void clearHandles() { NW = NE = SW = SE = UP = DOWN = LEFT = RIGHT = CENTER = false; }

bool handedIn() { return ForceImageTemplate && !ForceImage.empty(); }

// The box's region of the canvas; a box not wholly inside it is no template.
cv::Rect boxRegion() {
  // The casts cut towards zero, so a width of 0.9 becomes 0 and is refused below.
  const cv::Rect r(static_cast<int>(Xbox), static_cast<int>(YBox), static_cast<int>(WidthBox),
                   static_cast<int>(HeightBox));
  // An edge dragged past its opposite one leaves a negative size, which ends here. On a 1280
  // canvas, x 700 with width 600 reaches 1300 and is refused too.
  if (r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0 || r.x + r.width > BackImg.cols ||
      r.y + r.height > BackImg.rows)
    throw std::out_of_range("the box is not inside the canvas");
  return r;
}

// "Template.yml" with the frame quality the template was taken at; a failed write is ignored.
void writeQuality() {
  try {
    // Set before the file is opened, so the quality in memory is current even when the write
    // fails.
    searchSetting.TemplateQuality = searchSetting.QualityFrame;
    cv::FileStorage file(templatePath("Template.yml"), cv::FileStorage::WRITE);
    if (file.isOpened()) file << "Quality" << searchSetting.TemplateQuality;
  } catch (...) {
  }
}

enum class Handle { None, NW, SE, NE, SW, Left, Right, Up, Down, Center };

Handle hitAt(cv::Point2f p) {
  // Tolerances of 5 and 10 screen pixels turned into canvas pixels, so the handles feel equally
  // wide at every zoom: at indexSize 0.5 they are 10 and 20.
  const double t = 5 / zoom.indexSize, k = 10 / zoom.indexSize;
  const double x = p.x, y = p.y, r = Xbox + WidthBox, b = YBox + HeightBox;
  const bool atLeft = std::abs(x - Xbox) < t, atRight = std::abs(x - r) < t;
  const bool atTop = std::abs(y - YBox) < t, atBottom = std::abs(y - b) < t;
  const bool inRows = YBox < y && y < b, inColumns = Xbox < x && x < r;
  // Corners go before edges, because a point just inside a corner also meets an edge test and
  // would otherwise resize one side only.
  if (atLeft && atTop) return Handle::NW;
  if (atRight && atBottom) return Handle::SE;
  if (atRight && atTop) return Handle::NE;
  if (atLeft && atBottom) return Handle::SW;
  if (atLeft && inRows) return Handle::Left;
  if (atRight && inRows) return Handle::Right;
  if (inColumns && atTop) return Handle::Up;
  if (inColumns && atBottom) return Handle::Down;
  // The centre handle is the cross drawn through the box, not its whole inside. A point counts
  // within t of either middle line and more than k from that line's ends, which leaves the ends to
  // the edge handles.
  if ((std::abs(x - (Xbox + WidthBox / 2)) < t && YBox < y - k && y + k < b) ||
      (Xbox < x - k && x + k < r && std::abs(y - (YBox + HeightBox / 2)) < t))
    return Handle::Center;
  return Handle::None;
}

forms::Cursor cursorOf(Handle h) {
  switch (h) {
    case Handle::NW:
    case Handle::SE:
      return forms::Cursor::SizeNWSE;
    case Handle::NE:
    case Handle::SW:
      return forms::Cursor::SizeNESW;
    case Handle::Left:
    case Handle::Right:
      return forms::Cursor::SizeWE;
    case Handle::Up:
    case Handle::Down:
      return forms::Cursor::SizeNS;
    case Handle::Center:
      return forms::Cursor::SizeAll;
    default:
      return forms::Cursor::Default;
  }
}

// A stroke of exactly w pixels centred on an axis-parallel line, ends included.
void stroke(cv::Mat& image, int x0, int y0, int x1, int y1, int w) {
  // For w 3 at x 10 the stroke covers columns 9 to 11; an even w puts the extra pixel on the left
  // or upper side.
  const int half = w / 2;
  cv::Rect r = x0 == x1 ? cv::Rect(x0 - half, std::min(y0, y1), w, std::abs(y1 - y0) + 1)
                        : cv::Rect(std::min(x0, x1), y0 - half, std::abs(x1 - x0) + 1, w);
  // Clipped to the image, so a box dragged partly outside still shows its inner part and the
  // region below is valid.
  r &= cv::Rect(0, 0, image.cols, image.rows);
  if (r.area() > 0) image(r).setTo(cv::Scalar(0, 0, 255, 255));
}

}  // namespace

// Builds the dialog and wires its events. The buttons start with empty rectangles because the loop
// below places them, and the view gets references to the shared zoom and ready flag.
Temple::Temple()
    : Form("Dorvan::Temple", {"Настройки шаблона", "Template settings"}, LocalID, {0, 0, 900, 640}),
      splitContainer1_Panel1(
          add<forms::Panel>("splitContainer1_Panel1", forms::Rect{0, 0, 192, 4000})),
      button1(add<forms::Button>("button1", forms::Text{"Новый", "New"}, forms::Rect{})),
      button2(add<forms::Button>("button2", forms::Text{"Загрузить..", "Load.."}, forms::Rect{})),
      button3(add<forms::Button>("button3", forms::Text{"ОК", "OK"}, forms::Rect{})),
      button4(add<forms::Button>("button4", forms::Text{"Отмена", "Cancel"}, forms::Rect{})),
      button5(add<forms::Button>("button5", forms::Text{"Использовать", "Use"}, forms::Rect{})),
      view(*this, "splitContainer1_Panel2", "pictureT", "hScrollBar1", "vScrollBar1",
           {192, 0, 708, 640}, forms::CanvasZoom{}, zoom, &PFormReady),
      pictureT(view.picture) {
  setSizableDialog(500, 400);
  int y = 20;
  // Buttons are 32 high at steps of 44, so they start at y 20, 64, 108, 152 and 196 with gaps of
  // 12.
  for (forms::Button* b : {&button1, &button2, &button3, &button4, &button5}) {
    splitContainer1_Panel1.adopt(*b, {16, y, 160, 32});
    y += 44;
  }
  // OK and Cancel belong to an open box and Use to a finished choice, so none of them is offered
  // at the start.
  button3.setVisible(false);
  button4.setVisible(false);
  button5.setEnabled(false);
  view.panel.setBackColor(255, 255, 255);
  view.panel.dockFill(192);
  view.CanvasSize = [] { return BackImg.size(); };
  // After a cut, DrawNewImage would replace the cut picture in OutImage with the whole canvas.
  view.Redraw = [this] {
    if (!Ok_button) DrawNewImage();
  };

  button1.Click = [this] { tagged("Error BC01! \n", [this] { newBox(); }); };
  button2.Click = [this] { tagged("Error MC02! \n", [this] { loadFile(); }); };
  button3.Click = [this] { tagged("Error MC03! \n", [this] { cut(); }); };
  button4.Click = [this] { tagged("Error MC04! \n", [this] { cancel(); }); };
  button5.Click = [this] { tagged("Error MC05! \n", [this] { use(); }); };
  pictureT.MouseDown = [this](const forms::MouseEventArgs& e) {
    tagged("Error MD01! \n", [&] { mouseDown(e); });
  };
  pictureT.MouseMove = [this](const forms::MouseEventArgs& e) {
    tagged("Error MM01! \n", [&] { mouseMove(e); });
  };
  pictureT.MouseUp = [this](const forms::MouseEventArgs&) { release(); };
  // Leaving the picture ends a drag just as releasing the button does, so a release outside it
  // cannot leave a handle active.
  pictureT.MouseLeave = [this] { release(); };
  Load = [this] { tagged("Error LF01! \n", [this] { Temple_Load(); }); };
  // The images and the hand-over flag live outside the dialog, so they are dropped here; otherwise
  // the next opening would take up the old handed-in image.
  FormClosed = [] {
    ForceImageTemplate = false;
    ForceImage.release();
    OutImage.release();
    BackImg.release();
  };
}

void Temple::initialButtons() {
  button2.setEnabled(true);
  button3.setVisible(false);
  button4.setVisible(false);
  button5.setEnabled(false);
}

void Temple::Temple_Load() {
  // An image handed in by the caller opens with a box ready to cut, and New and Load are disabled
  // so that it stays the source. Otherwise the stored template is shown without a box.
  if (handedIn()) {
    ForceImage = grey(ForceImage);
    buildCanvas(ForceImage, 255);
    defaultBox();
    clearHandles();
    button1.setEnabled(false);
    button2.setEnabled(false);
    button3.setVisible(true);
    button4.setVisible(true);
    DrawSQ = true;
  } else {
    const std::string stored = templatePath("Template.jpg");
    if (regularFileExists(stored)) {
      buildCanvas(cv::imread(stored, cv::IMREAD_GRAYSCALE), 255);
      defaultBox();
      clearHandles();
      DrawSQ = false;
    } else {
      std::printf("Cant find template! \n");
    }
    newtempl = false;
  }
  // No canvas: nothing to show, zoom or reload (the first redraw would fail).
  if (BackImg.empty()) throw std::runtime_error("no canvas");
  // Needs a canvas, as it divides by its columns, and goes before the drawing, which takes its
  // line width from the zoom.
  zoom.indexSize = static_cast<double>(pictureT.bounds().width) / BackImg.cols;
  ScrollUse();
  DrawNewImage();
  LoadTemplate();
  // Raised last, once canvas, zoom and first drawing are in place; an exception above leaves it as
  // it was.
  PFormReady = true;
}

void Temple::newBox() {
  newtempl = true;
  button2.setEnabled(false);
  button3.setVisible(true);
  button4.setVisible(true);
  button5.setEnabled(false);
  // The canvas is a square on the longer frame side: 1280 x 1024 gives 1280.
  const int s = std::max(cameraSetting.WidthFrame, cameraSetting.HeightFrame);
  if (s <= 0) throw std::runtime_error("no frame size");
  BackImg = cv::Mat(s, s, CV_8UC1, cv::Scalar(255));
  defaultBox();
  // Without a running stream the canvas stays white and the box lies on an empty square.
  if (cameraSetting.streaming) {
    CLearGigEBuffer();
    cv::Mat frame = grey(HomoFrame(true));
    // The frame is centred: 1280 x 1024 on a 1280 square lands at (0, 128), with 128 white rows
    // above and below. The copy writes into the canvas because the region has the frame's size and
    // type; a frame larger than the canvas makes OpenCV throw.
    frame.copyTo(
        BackImg(cv::Rect((s - frame.cols) / 2, (s - frame.rows) / 2, frame.cols, frame.rows)));
  }
  DrawSQ = true;
  clearHandles();
  zoom.indexSize = static_cast<double>(pictureT.bounds().width) / BackImg.cols;
  ScrollUse();
  DrawNewImage();
}

void Temple::loadFile() {
  const std::string chosen = forms::openFileDialog(this, kOpenTitle, kFilter);
  // An abandoned file dialog leaves the canvas and the buttons as they were.
  if (chosen.empty()) return;
  // Kept because use() reads this file again instead of taking the canvas.
  filename = chosen;
  if (!regularFileExists(filename)) {
    std::printf("Cant find template! \n");
    return;
  }
  std::printf("1\n");
  const cv::Mat image = readGrey(filename);
  std::printf("%d\n", std::max(image.rows, image.cols));
  std::printf("2\n");
  buildCanvas(image, 254);
  std::printf("3\n");
  // A loaded file is used whole, so there is no box, and newtempl goes off below to send use() to
  // the file.
  DrawSQ = false;
  DrawNewImage();
  std::printf("4\n");
  button5.setEnabled(true);
  newtempl = false;
  ScrollUse();
  std::printf("5\n");
}

void Temple::cut() {
  Ok_button = true;
  DrawSQ = false;
  const cv::Rect region = boxRegion();
  // The shown cut is a white square on the longer box side with the region centred: a 400 x 200
  // box gives d 400 and offset (0, 100). This padding is for display; use() takes the bare region
  // from BackImg.
  const int d = HeightBox > WidthBox ? static_cast<int>(HeightBox) : static_cast<int>(WidthBox);
  cv::Mat cutOut(d, d, CV_8UC1, cv::Scalar(255));
  BackImg(region).copyTo(
      cutOut(cv::Rect(static_cast<int>((d - WidthBox) * 0.5),
                      static_cast<int>((d - HeightBox) * 0.5), region.width, region.height)));
  cv::cvtColor(cutOut, OutImage, cv::COLOR_GRAY2BGRA);
  const int side = std::min(view.panel.width(), view.panel.height());
  view.resizePicture(side, side);
  pictureT.setImage(OutImage);
  // A handed-in image has no file that use() could read, so it has to take the box from the
  // canvas.
  if (ForceImageTemplate) newtempl = true;
  zoom.indexSize = 1.0;
  ScrollUse();
  button5.setEnabled(true);
}

void Temple::cancel() {
  Ok_button = false;
  newtempl = false;
  // With a handed-in image Cancel goes back to the box over that image, so OK and Cancel stay
  // visible; otherwise it goes back to the stored template.
  const bool handed = handedIn();
  if (!handed) {
    button2.setEnabled(true);
    button3.setVisible(false);
    button4.setVisible(false);
  }
  button5.setEnabled(false);
  if (handed) {
    ForceImage = grey(ForceImage);
    buildCanvas(ForceImage, 255);
    DrawSQ = true;
  } else {
    const std::string stored = templatePath("Template.jpg");
    if (!regularFileExists(stored)) {
      std::printf("Cant find template! \n");
      return;
    }
    buildCanvas(readGrey(stored), 255);
    DrawSQ = false;
  }
  // cut() resized the picture and set the zoom to 1, so the scale is worked out again from the
  // present width.
  zoom.indexSize = static_cast<double>(pictureT.bounds().width) / BackImg.cols;
  ScrollUse();
  DrawNewImage();
}

void Temple::use() {
  const std::string stored = templatePath("Template.jpg");
  if (newtempl) {
    // Taken before the question, so a box outside the canvas throws before the user is asked
    // anything. The clone owns its pixels and outlives the release of BackImg.
    const cv::Mat region = BackImg(boxRegion()).clone();
    const forms::DialogResult answer =
        forms::askYesNoCancel(this,
                              english() ? "The template has not been saved yet. Save the template?"
                                        : "Шаблон еще не был сохранен. Желаете сохранить шаблон?",
                              english() ? "Attention" : "Внимание");
    if (answer == forms::DialogResult::Yes) {
      std::string chosen = forms::saveFileDialog(this, kSaveTitle, kFilter, "");
      // Leaving the save dialog skips the extra copy only; the region still becomes the current
      // template.
      if (!chosen.empty()) {
        // imwrite picks the encoder by extension, so "part" becomes "part.jpg" while "part.png"
        // stays as chosen.
        if (std::filesystem::path(chosen).extension().empty()) chosen += ".jpg";
        filename = chosen;
        writeImage(filename, region);
      }
    }
    // Yes and No differ only in the extra copy. Cancel stores nothing and goes straight to the
    // reload and close below.
    if (answer == forms::DialogResult::Yes || answer == forms::DialogResult::No) {
      {
        // The file and the image in memory change under one lock, so whoever takes this lock sees
        // them change together.
        velk::platform::ScopedLock lock(Protect_TemplImg);
        // Written first: a template that cannot be stored changes nothing.
        writeImage(stored, region);
        TemplImg = region;
      }
      BackImg.release();
      writeQuality();
      initialButtons();
    }
  } else {
    // Read before the lock is taken, so an unreadable file throws with the current template
    // untouched.
    const cv::Mat chosen = readGrey(filename);
    {
      velk::platform::ScopedLock lock(Protect_TemplImg);
      writeImage(stored, chosen);
      TemplImg = chosen;
    }
    writeQuality();
    initialButtons();
    BackImg.release();
    OutImage.release();
  }
  DrawSQ = false;
  // Runs after the lock's scope has ended, whichever branch was taken.
  LoadTemplate();
  close();
}

// Longer side of the image under the box, in canvas pixels, for toCanvas: the handed-in image's
// own, or the camera frame's as in newBox().
double Temple::mappingSide() const {
  if (ForceImageTemplate) return std::max(ForceImage.rows, ForceImage.cols);
  return std::max(cameraSetting.WidthFrame, cameraSetting.HeightFrame);
}

void Temple::mouseDown(const forms::MouseEventArgs& e) {
  // The handles act only on a drawn box over a canvas.
  if (BackImg.empty() || !DrawSQ) return;
  const cv::Point2f p = view.toCanvas(e.x, e.y, mappingSide());
  switch (hitAt(p)) {
    case Handle::NW:
      NW = true;
      break;
    case Handle::SE:
      SE = true;
      break;
    case Handle::NE:
      NE = true;
      break;
    case Handle::SW:
      SW = true;
      break;
    case Handle::Left:
      LEFT = true;
      break;
    case Handle::Right:
      RIGHT = true;
      break;
    case Handle::Up:
      UP = true;
      break;
    case Handle::Down:
      DOWN = true;
      break;
    case Handle::Center:
      CENTER = true;
      break;
    default:
      return;
  }
  // A CENTER drag moves by differences, so it needs its starting point; with the old one the box
  // would jump on the first move.
  if (NW || CENTER) {
    MouseX = p.x;
    MouseY = p.y;
  }
}

void Temple::mouseMove(const forms::MouseEventArgs& e) {
  if (BackImg.empty()) return;
  const cv::Point2f p = view.toCanvas(e.x, e.y, mappingSide());
  // The cursor follows the pointer even when nothing is dragged, to show which handle a press
  // would take.
  forms::setCursor(pictureT, DrawSQ ? cursorOf(hitAt(p)) : forms::Cursor::Default);
  if (!DrawSQ) return;
  const double x = p.x, y = p.y;
  if (CENTER) {
    Xbox += x - MouseX;
    YBox += y - MouseY;
    MouseX = x;
    MouseY = y;
  } else if (NW) {
    // The size is changed before the corner is overwritten, so the opposite corner stays put: Xbox
    // 320 and width 640 dragged to x 300 give width 660, and the right edge remains at 960.
    WidthBox += Xbox - x;
    HeightBox += YBox - y;
    Xbox = x;
    YBox = y;
  } else if (SW) {
    // The left edge moves with the right one fixed, while the height is measured from the unmoved
    // YBox.
    WidthBox += Xbox - x;
    HeightBox = y - YBox;
    Xbox = x;
  } else if (NE) {
    HeightBox += YBox - y;
    WidthBox = x - Xbox;
    YBox = y;
  } else if (SE) {
    WidthBox = x - Xbox;
    HeightBox = y - YBox;
  } else if (LEFT) {
    WidthBox += Xbox - x;
    Xbox = x;
  } else if (RIGHT) {
    WidthBox = x - Xbox;
  } else if (UP) {
    HeightBox += YBox - y;
    YBox = y;
  } else if (DOWN) {
    HeightBox = y - YBox;
  } else {
    return;
  }
  DrawNewImage();
}

void Temple::release() { clearHandles(); }

void Temple::DrawNewImage() {
  OutImage.release();
  if (BackImg.empty()) throw std::runtime_error("no canvas to draw");
  // Drawn afresh from BackImg each time, so the lines of the previous box vanish and the canvas
  // itself stays unmarked.
  cv::cvtColor(BackImg, OutImage, cv::COLOR_GRAY2BGRA);
  pictureT.setImage(OutImage);
  if (DrawSQ) {
    // The first division is whole-number: 2560 columns give 2, and at zoom 0.25 that is 8 canvas
    // pixels, or 2 on screen. Canvases under 1000 columns give 0 and are raised to 1.
    const int w = std::max(1, static_cast<int>((BackImg.cols / 1000) / zoom.indexSize));
    const int x = static_cast<int>(Xbox), y = static_cast<int>(YBox);
    const int right = static_cast<int>(Xbox + WidthBox),
              bottom = static_cast<int>(YBox + HeightBox);
    const int cx = static_cast<int>(Xbox + WidthBox * 0.5);
    const int cy = static_cast<int>(YBox + HeightBox * 0.5);
    // These two middle lines are what hitAt() treats as the centre handle.
    stroke(OutImage, cx, y, cx, bottom, w);
    stroke(OutImage, x, cy, right, cy, w);
    // The outline cuts position and size separately, as boxRegion() does, so it marks the region
    // that is really taken: 10.6 plus 20.6 ends at 30 here, not at 31.
    const int rw = static_cast<int>(WidthBox), rh = static_cast<int>(HeightBox);
    stroke(OutImage, x, y, x + rw, y, w);
    stroke(OutImage, x, y + rh, x + rw, y + rh, w);
    stroke(OutImage, x, y, x, y + rh, w);
    stroke(OutImage, x + rw, y, x + rw, y + rh, w);
  }
  pictureT.refresh();
}

}  // namespace velk::ui::search
