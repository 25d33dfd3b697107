// velk-demo --dialog NAME [--shot FILE] [data folder]: opens one dialog through the export
// that opens it. With --shot the demo is a Qt host: after 500 ms it saves the dialog's
// picture to FILE and closes it.
// --camera NAME remembers that camera in "LastCamera.yml" instead of the virtual one.
// --script FILE drives the dialog step by step (demo_script.cpp).
#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>

#include "api/velk_calibration.h"
#include "api/velk_camera.h"
#include "api/velk_codes.h"
#include "api/velk_core.h"
#include "api/velk_dialogs.h"
#include "api/velk_frame.h"
#include "api/velk_search.h"

bool startScript(const std::string& file);
void runScriptBeforeOpen();
int finishScript();

namespace {

struct DialogOpener {
  const char* name;
  std::function<void()> open;
};

// The virtual camera the choice lists: one still frame. `remembered` is the camera named in
// "LastCamera.yml" (empty: the virtual camera).
void virtualCamera(const std::string& dataFolder, const std::string& remembered) {
  const std::string folder = dataFolder + "frames/";
  std::filesystem::create_directories(folder);
  cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(40, 40, 40));
  cv::putText(frame, "Velk Demo Camera", {160, 240}, cv::FONT_HERSHEY_SIMPLEX, 1.0,
              cv::Scalar(0, 200, 255), 2);
  cv::imwrite(folder + "frame000.png", frame);
  setenv("VELK_VIRTUAL_CAMERAS", ("Velk Demo Camera=" + folder + "frame%03d.png").c_str(), 1);
  // Remembered, so the choice shows its row selected.
  cv::FileStorage last(dataFolder + "LastCamera.yml", cv::FileStorage::WRITE);
  last << "Camera Name" << (remembered.empty() ? std::string("Velk Demo Camera") : remembered);
  // Another camera's interface is found again when it reconnects.
  last << "Interface" << (remembered.empty() ? std::string("USB") : std::string());
}

// Runs the modeless dialogs' events until they are closed (at once without a Qt loop).
void pumpDialogs() {
  while (ProcessDialogEvents(50) > 0) {
  }
}

// The remembered virtual camera, connected and streaming.
void connectCamera(bool start) {
  std::printf("ReloadListCam(false, false)  -> %d\n",
              static_cast<int>(ReloadListCam(false, false)));
  if (start) std::printf("StartCam()                   -> %d\n", static_cast<int>(StartCam()));
}

// Waits (at most five seconds) until the pipeline hands out the virtual camera's frame rather
// than its placeholder, so the picture shows it.
void waitFirstFrame() {
  for (int i = 0; i < 100; ++i) {
    std::unique_ptr<cv::Mat> copy(FrameC(true));
    if (copy && !copy->empty() && copy->type() == CV_8UC3 &&
        copy->at<cv::Vec3b>(0, 0) == cv::Vec3b(40, 40, 40))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The same for any camera: until the copy is no longer the black placeholder.
void waitCameraFrame() {
  for (int i = 0; i < 100; ++i) {
    std::unique_ptr<cv::Mat> copy(FrameC(true));
    if (copy && !copy->empty() && copy->type() == CV_8UC3 &&
        copy->at<cv::Vec3b>(0, 0) != cv::Vec3b(0, 0, 0))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

const DialogOpener kOpeners[] = {
    {"CamChoise",
     [] {
       std::printf("ReloadListCam(true, false)   -> %d\n",
                   static_cast<int>(ReloadListCam(true, false)));
     }},
    {"SettingDataCamera",
     [] {
       std::printf("Setting()                    -> %d\n", static_cast<int>(Setting()));
       pumpDialogs();
     }},
    {"SettingDataCameraUSB",
     [] {
       connectCamera(false);
       std::printf("Setting()                    -> %d\n", static_cast<int>(Setting()));
       pumpDialogs();
     }},
    {"Dorvan::CameraApi_ShowStream",
     [] {
       connectCamera(true);
       waitFirstFrame();
       ShowStream();
       std::printf("ShowStream()\n");
       std::printf("IsStreamShowOpened()         -> %d\n", IsStreamShowOpened() ? 1 : 0);
       std::printf("GiveMeHandleShowStream()     -> %d\n", GiveMeHandleShowStream());
       pumpDialogs();
       std::printf("IsStreamShowOpened()         -> %d\n", IsStreamShowOpened() ? 1 : 0);
       std::printf("GiveMeHandleShowStream()     -> %d\n", GiveMeHandleShowStream());
       std::printf("StopCam()                    -> %d\n", static_cast<int>(StopCam()));
     }},
    {"Dorvan::CameraAPI_FocusAuto",
     [] {
       connectCamera(true);
       ShowFocus();
       std::printf("ShowFocus()\n");
       pumpDialogs();
       std::printf("StopCam()                    -> %d\n", static_cast<int>(StopCam()));
     }},
    // The remembered camera (--camera) is connected and started first.
    {"PerspectiveSet",
     [] {
       connectCamera(true);
       std::printf("PerspectiveSetF(45, 45)\n");
       PerspectiveSetF(45, 45);
     }},
    {"CameraCoordinates",
     [] {
       connectCamera(false);
       std::printf("CameraCoordinates()\n");
       CameraCoordinates();
     }},
    // The distortion dialogs over the remembered camera, started, pumped until they close.
    {"DistorsionSet",
     [] {
       connectCamera(true);
       std::printf("DistorsionSet()\n");
       DistorsionSet();
       pumpDialogs();
     }},
    {"DistorsionSet_Charuco",
     [] {
       connectCamera(true);
       std::printf("DistorsionSet_Charuco()\n");
       DistorsionSet_Charuco();
       pumpDialogs();
     }},
    {"DistorsionSet_Manual",
     [] {
       connectCamera(true);
       waitCameraFrame();
       std::printf("DistorsionSet_Manual()\n");
       DistorsionSet_Manual();
       pumpDialogs();
     }},
    // The host's contours: a triangle and a square (millimetres), sent when the chooser asks.
    {"SearchContourSettings",
     [] {
       useNewSearch(true);
       useNewSearchType(static_cast<int32_t>(searchAlg::Contour));
       std::printf("SearhSettingWithCallback(\"Triangle|Square\", answer)\n");
       SearhSettingWithCallback("Triangle|Square", [](int index) {
         float triangle[] = {0, 0, 120, 0, 60, 100, 0, 0};
         float square[] = {0, 0, 100, 0, 100, 100, 0, 100, 0, 0};
         CreateTemplateContour(index == 0 ? 4 : 5, index == 0 ? triangle : square);
       });
     }},
    {"ContourSettings",
     [] {
       std::printf("OpenContourSettings()\n");
       OpenContourSettings();
     }},
    // The template editor on a host image, and the two template search settings dialogs.
    {"Dorvan::Temple",
     [] {
       cv::Mat image(480, 640, CV_8UC1);
       for (int y = 0; y < image.rows; ++y) image.row(y).setTo(cv::Scalar(y * 255 / image.rows));
       cv::circle(image, {320, 240}, 90, cv::Scalar(30), -1);
       std::printf("TakeMatAndMakeTemplate()     -> %d\n",
                   static_cast<int>(TakeMatAndMakeTemplate(image.data, image.cols, image.rows)));
     }},
    {"Dorvan::SettingSearch",
     [] {
       useNewSearch(false);
       std::printf("SearhSetting()\n");
       SearhSetting();
     }},
    {"Dorvan::SearchTemplateSetting",
     [] {
       useNewSearch(true);
       useNewSearchType(0);
       std::printf("SearhSetting()\n");
       SearhSetting();
     }},
    // The older search generation opens the circular template editor; "Камера" takes the frame.
    {"Dorvan::CoinTemplate",
     [] {
       connectCamera(true);
       waitFirstFrame();
       std::printf("OpenCoinTemplate()\n");
       OpenCoinTemplate();
       std::printf("StopCam()                    -> %d\n", static_cast<int>(StopCam()));
     }},
    // The class-based circle search's settings, over a plain template.
    {"Dorvan::SearchCircleSetting",
     [] {
       useNewSearch(true);
       useNewSearchType(1);
       std::printf("SearhSetting()\n");
       SearhSetting();
     }},
    {"Dorvan::CameraAPI_CodeSettings",
     [] {
       std::printf("CodeVariants()\n");
       CodeVariants();
     }},
};

QWidget* dialogWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow()) return w;
  return nullptr;
}

// Saves the open dialog's picture and closes it.
void pictureAndClose(const std::string& file) {
  QWidget* window = dialogWindow();
  if (!window) {
    std::printf("no dialog window to picture\n");
    return;
  }
  for (QListWidget* list : window->findChildren<QListWidget*>())
    for (int i = 0; i < list->count(); ++i)
      std::printf("row: %s\n", list->item(i)->text().toUtf8().constData());
  if (window->grab().save(QString::fromStdString(file)))
    std::printf("dialog %s pictured in %s\n", window->objectName().toUtf8().constData(),
                file.c_str());
  else
    std::printf("the picture could not be written to %s\n", file.c_str());
  window->close();
}

// The picture is taken 500 ms after a dialog window shows: connecting a camera first may take
// longer than that.
void armShot(const std::string& file) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, file] {
    if (!dialogWindow()) return;
    poll->stop();
    poll->deleteLater();
    QTimer::singleShot(500, [file] { pictureAndClose(file); });
  });
  poll->start(20);
}

}  // namespace

int runDialogDemo(int argc, char** argv) {
  std::string dialog, shot, dataFolder = "demo-data/";
  std::string camera;
  std::string script;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--dialog") && i + 1 < argc)
      dialog = argv[++i];
    else if (!std::strcmp(argv[i], "--shot") && i + 1 < argc)
      shot = argv[++i];
    else if (!std::strcmp(argv[i], "--camera") && i + 1 < argc)
      camera = argv[++i];
    else if (!std::strcmp(argv[i], "--script") && i + 1 < argc)
      script = argv[++i];
    else
      dataFolder = argv[i];
  }
  if (dataFolder.back() != '/') dataFolder += '/';
  const DialogOpener* opener = nullptr;
  for (const DialogOpener& o : kOpeners)
    if (dialog == o.name) opener = &o;
  if (!opener) {
    std::printf("unknown dialog \"%s\"; known:", dialog.c_str());
    for (const DialogOpener& o : kOpeners) std::printf(" %s", o.name);
    std::printf("\n");
    return 2;
  }

  if (!script.empty() && !startScript(script)) return 2;
  std::unique_ptr<QApplication> host;
  if (!shot.empty()) {
    // A picture needs no screen: without one the dialog is drawn offscreen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int hostArgc = 1;
    static char hostName[] = "velk-demo";
    static char* hostArgv[] = {hostName, nullptr};
    host = std::make_unique<QApplication>(hostArgc, hostArgv);
    armShot(shot);
  }

  std::filesystem::create_directories(dataFolder);
  SetLcID(9);
  std::printf("InitVelk()                   -> %d\n", static_cast<int>(InitVelk()));
  std::printf("PathToSave(\"%s\")  -> %d\n", dataFolder.c_str(),
              static_cast<int>(PathToSave(dataFolder.c_str())));
  virtualCamera(dataFolder, camera);
  if (!script.empty()) runScriptBeforeOpen();
  opener->open();
  int scriptResult = script.empty() ? 0 : finishScript();
  std::printf("CloseVelk()                  -> %d\n", static_cast<int>(CloseVelk()));
  if (scriptResult != 0) return scriptResult;
  return 0;
}
