// velk-demo --dialog NAME --script FILE: a dialog driven by a script of one step a line, the
// demo being its Qt host. Lines before "open" run before the dialog opens (record fields);
// the others run one after another inside the dialog's loop:
//   set NAME VALUE        a control of the dialog (box, list, tick, text, bar) or a record field
//   open                  opens the dialog (implied after the last line when missing)
//   press NAME            presses a button
//   click-frame X Y [right]  a press on the picture at frame point (X, Y)
//   wheel N               N wheel steps over the middle of the picture (negative: out)
//   wait MS               lets the dialog run for MS milliseconds
//   save-as FILE          the next file dialog answers FILE
//   grab FILE             the dialog's picture into FILE
//   print NAME            a control, a field, HomoSize, or "warp X Y" (the live homography)
// When the script ends, dialogs still open are closed.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "api/velk_calibration.h"
#include "api/velk_core.h"
#include "api/velk_dialogs.h"
#include "api/velk_records.h"

namespace {

struct Step {
  int line = 0;
  std::vector<std::string> words;
};

std::deque<Step> beforeOpen, afterOpen;
std::string keptCameras;
std::string fileAnswer;
bool scriptFailed = false;
std::chrono::steady_clock::time_point waitUntil;

// Record fields a script may set and print.
struct Field {
  std::function<double()> get;
  std::function<void(double)> set;
};

template <class T>
Field field(T& value) {
  return {[&value] { return static_cast<double>(value); },
          [&value](double v) { value = static_cast<T>(v); }};
}

const std::map<std::string, Field>& fields() {
  static const std::map<std::string, Field> all = {
      {"cameraSetting.rotateCam", field(cameraSetting.rotateCam)},
      {"cameraSetting.ReverseX", field(cameraSetting.ReverseX)},
      {"cameraSetting.ReverseY", field(cameraSetting.ReverseY)},
      {"cameraSetting.crossMark", field(cameraSetting.crossMark)},
      {"cameraSetting.WidthFrame", field(cameraSetting.WidthFrame)},
      {"cameraSetting.HeightFrame", field(cameraSetting.HeightFrame)},
      {"cameraSetting.PosL", field(cameraSetting.PosL)},
      {"cameraSetting.PosH", field(cameraSetting.PosH)},
      {"cameraSetting.PosF", field(cameraSetting.PosF)},
      {"cameraSetting.PosZ", field(cameraSetting.PosZ)},
      {"cameraSetting.PosA", field(cameraSetting.PosA)},
      {"cameraSetting.PosB", field(cameraSetting.PosB)},
      {"calibration.Dist_enable", field(calibration.Dist_enable)},
      {"calibration.Focus_mm", field(calibration.Focus_mm)},
      {"calibration.PxsSize_mm", field(calibration.PxsSize_mm)},
      {"calibration.SquareLenght", field(calibration.SquareLenght)},
      {"calibration.Correlation_mm_px", field(calibration.Correlation_mm_px)},
      {"calibrationPerspective.Homograph_enable", field(calibrationPerspective.Homograph_enable)},
      {"calibrationPerspective.PointA.x", field(calibrationPerspective.PointA.x)},
      {"calibrationPerspective.PointA.y", field(calibrationPerspective.PointA.y)},
      {"calibrationPerspective.PointB.x", field(calibrationPerspective.PointB.x)},
      {"calibrationPerspective.PointB.y", field(calibrationPerspective.PointB.y)},
      {"calibrationPerspective.PointC.x", field(calibrationPerspective.PointC.x)},
      {"calibrationPerspective.PointC.y", field(calibrationPerspective.PointC.y)},
      {"calibrationPerspective.PointD.x", field(calibrationPerspective.PointD.x)},
      {"calibrationPerspective.PointD.y", field(calibrationPerspective.PointD.y)},
      {"calibrationPerspective.square_width_mm", field(calibrationPerspective.square_width_mm)},
      {"calibrationPerspective.oversize_width_mm", field(calibrationPerspective.oversize_width_mm)},
  };
  return all;
}

void fail(const Step& s, const std::string& why) {
  std::printf("script line %d: %s\n", s.line, why.c_str());
  scriptFailed = true;
}

QWidget* dialogWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow() && !qobject_cast<QFileDialog*>(w)) return w;
  return nullptr;
}

QWidget* control(const std::string& name) {
  QWidget* window = dialogWindow();
  return window ? window->findChild<QWidget*>(QString::fromStdString(name)) : nullptr;
}

// The picture of the dialog: the zoomed view's picture box.
QWidget* picture() {
  for (const char* name : {"PerspecriveImage", "pictureBox1"})
    if (QWidget* w = control(name)) return w;
  return nullptr;
}

bool setControl(QWidget* w, const std::string& value) {
  const QString v = QString::fromStdString(value);
  if (auto* box = qobject_cast<QDoubleSpinBox*>(w)) {
    box->setValue(v.toDouble());
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    int i = combo->findText(v);
    if (i < 0) return false;
    combo->setCurrentIndex(i);
    emit combo->activated(i);
  } else if (auto* tick = qobject_cast<QCheckBox*>(w)) {
    if (tick->isChecked() != (value == "1" || value == "true")) tick->click();
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(v);
    emit edit->textEdited(v);
  } else if (auto* bar = qobject_cast<QScrollBar*>(w)) {
    bar->setValue(v.toInt());
  } else {
    return false;
  }
  return true;
}

std::string controlText(QWidget* w) {
  if (auto* box = qobject_cast<QDoubleSpinBox*>(w)) return box->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().toStdString();
  if (auto* tick = qobject_cast<QCheckBox*>(w)) return tick->isChecked() ? "checked" : "clear";
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* bar = qobject_cast<QScrollBar*>(w)) return std::to_string(bar->value());
  return w->isEnabled() ? "enabled" : "disabled";
}

// A frame point where the picture shows it (zoom mode fitting, frame as the camera gives it).
QPoint onPicture(QWidget* p, double x, double y) {
  const double bw = p->width(), bh = p->height();
  const double fw = cameraSetting.WidthFrame, fh = cameraSetting.HeightFrame;
  if (fw <= 0 || fh <= 0) return QPoint(int(x), int(y));
  if (fw / fh > bw / bh) {
    const double k = bw / fw;
    return QPoint(int(x * k + 0.5), int(y * k + (bh - fh * k) / 2 + 0.5));
  }
  const double k = bh / fh;
  return QPoint(int(x * k + (bw - fw * k) / 2 + 0.5), int(y * k + 0.5));
}

void printWarp(double x, double y) {
  const cv::Mat& h = calibrationPerspective.Homograph;
  if (h.empty() || h.rows != 3 || h.cols != 3) {
    std::printf("warp %g %g -> none\n", x, y);
    return;
  }
  cv::Mat m;
  h.convertTo(m, CV_64F);
  const double w = m.at<double>(2, 0) * x + m.at<double>(2, 1) * y + m.at<double>(2, 2);
  const double u = (m.at<double>(0, 0) * x + m.at<double>(0, 1) * y + m.at<double>(0, 2)) / w;
  const double v = (m.at<double>(1, 0) * x + m.at<double>(1, 1) * y + m.at<double>(1, 2)) / w;
  std::printf("warp %g %g -> %.2f %.2f\n", x, y, u, v);
}

double number(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

void run(const Step& s) {
  const std::vector<std::string>& w = s.words;
  const std::string& verb = w[0];
  if (verb == "set" && w.size() == 3) {
    if (QWidget* c = control(w[1])) {
      if (!setControl(c, w[2])) fail(s, "cannot set " + w[1]);
    } else if (fields().count(w[1])) {
      fields().at(w[1]).set(number(w[2]));
    } else {
      fail(s, "no control or field " + w[1]);
    }
  } else if (verb == "press" && w.size() == 2) {
    auto* button = qobject_cast<QAbstractButton*>(control(w[1]));
    if (button)
      button->click();
    else
      fail(s, "no button " + w[1]);
  } else if (verb == "click-frame" && (w.size() == 3 || w.size() == 4)) {
    QWidget* p = picture();
    if (!p) return fail(s, "no picture");
    const Qt::MouseButton b = w.size() == 4 && w[3] == "right" ? Qt::RightButton : Qt::LeftButton;
    const QPoint at = onPicture(p, number(w[1]), number(w[2]));
    QMouseEvent down(QEvent::MouseButtonPress, at, b, b, Qt::NoModifier);
    QApplication::sendEvent(p, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p, &up);
  } else if (verb == "wheel" && w.size() == 2) {
    QWidget* p = picture();
    if (!p) return fail(s, "no picture");
    const int steps = std::atoi(w[1].c_str());
    for (int i = 0; i < std::abs(steps); ++i) {
      QWidget* panel = p->parentWidget() ? p->parentWidget() : p;
      const QPoint at = p->mapFrom(panel, panel->rect().center());
      QWheelEvent e(QPointF(at), QPointF(p->mapToGlobal(at)), QPoint(),
                    QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
      QApplication::sendEvent(p, &e);
    }
  } else if (verb == "wait" && w.size() == 2) {
    waitUntil =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(w[1].c_str()));
  } else if (verb == "save-as" && w.size() == 2) {
    fileAnswer = w[1];
  } else if (verb == "grab" && w.size() == 2) {
    QWidget* window = dialogWindow();
    if (!window || !window->grab().save(QString::fromStdString(w[1])))
      return fail(s, "nothing pictured into " + w[1]);
    std::printf("grabbed %s\n", w[1].c_str());
  } else if (verb == "print" && w.size() == 4 && w[1] == "warp") {
    printWarp(number(w[2]), number(w[3]));
  } else if (verb == "print" && w.size() == 2) {
    if (w[1] == "HomoSize") {
      std::printf("HomoSize %g x %g\n", HomoSize(true), HomoSize(false));
    } else if (QWidget* c = control(w[1])) {
      std::printf("%s = %s\n", w[1].c_str(), controlText(c).c_str());
    } else if (fields().count(w[1])) {
      std::printf("%s = %g\n", w[1].c_str(), fields().at(w[1]).get());
    } else {
      fail(s, "no control or field " + w[1]);
    }
  } else {
    fail(s, "unknown step \"" + verb + "\"");
  }
}

// The file dialog a "save-as" answers, once it shows.
void answerFileDialog() {
  if (fileAnswer.empty()) return;
  auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  if (!files) return;
  // The name goes into the dialog's own field: a selected path alone may be taken later.
  const QFileInfo answer(QString::fromStdString(fileAnswer));
  files->setDirectory(answer.absolutePath());
  if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
    name->setText(answer.fileName());
  else
    files->selectFile(answer.absoluteFilePath());
  fileAnswer.clear();
  QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
}

// One step a turn of the loop, after any wait.
void tick() {
  answerFileDialog();
  if (afterOpen.empty() || std::chrono::steady_clock::now() < waitUntil) return;
  Step s = afterOpen.front();
  afterOpen.pop_front();
  run(s);
  if (afterOpen.empty()) {
    std::printf("script done\n");
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
  }
}

}  // namespace

bool startScript(const std::string& file) {
  std::ifstream in(file);
  if (!in) {
    std::printf("script %s cannot be read\n", file.c_str());
    return false;
  }
  bool opened = false;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::istringstream words(text);
    Step s{line, {}};
    for (std::string word; words >> word;) s.words.push_back(word);
    if (s.words.empty() || s.words[0][0] == '#') continue;
    if (s.words[0] == "open") {
      opened = true;
      continue;
    }
    (opened ? afterOpen : beforeOpen).push_back(s);
  }
  if (const char* cameras = std::getenv("VELK_VIRTUAL_CAMERAS")) keptCameras = cameras;
  // A script needs no screen: without one the dialog runs offscreen.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int hostArgc = 1;
  static char hostName[] = "velk-demo";
  static char* hostArgv[] = {hostName, nullptr};
  new QApplication(hostArgc, hostArgv);
  auto* timer = new QTimer(QApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [] { tick(); });
  timer->start(10);
  return true;
}

void runScriptBeforeOpen() {
  // The caller's virtual cameras stay listed beside the demo's own.
  if (!keptCameras.empty()) {
    std::string cameras =
        std::getenv("VELK_VIRTUAL_CAMERAS") ? std::getenv("VELK_VIRTUAL_CAMERAS") : "";
    setenv("VELK_VIRTUAL_CAMERAS", (keptCameras + ";" + cameras).c_str(), 1);
  }
  while (!beforeOpen.empty()) {
    run(beforeOpen.front());
    beforeOpen.pop_front();
  }
}

int finishScript() {
  // A modeless dialog, or lines left after a modal one closed.
  while (!afterOpen.empty()) ProcessDialogEvents(20);
  while (ProcessDialogEvents(20) > 0) {
  }
  return scriptFailed ? 1 : 0;
}
