// One case of the Qt dialog service per process: the environment decides what the service
// can do, so each case runs in a child with its own.
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "api/velk_dialogs.h"
#include "platform/forms/forms.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/ui.h"

namespace forms = velk::platform::forms;
namespace ui = velk::ui;

namespace {

// A form that closes itself after a few ticks of its timer.
class Ticker : public forms::Form {
 public:
  explicit Ticker(int ticks) : Form("Ticker", {"Тикер", "Ticker"}, 9, {0, 0, 200, 100}) {
    forms::Timer& timer = addTimer("timer1");
    timer.setInterval(10);
    timer.Tick = [this, ticks] {
      std::printf("tick %d\n", ++count_);
      if (count_ >= ticks) close();
    };
    Load = [&timer] { timer.start(); };
  }

 private:
  int count_ = 0;
};

void registerTicker() {
  ui::qt::registerDialog("Ticker", [](forms::Form*) { return std::make_unique<Ticker>(3); });
}

const char* answer(ui::DialogResult r) {
  switch (r) {
    case ui::DialogResult::Applied:
      return "applied";
    case ui::DialogResult::Cancelled:
      return "cancelled";
    case ui::DialogResult::Handled:
      return "handled";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::string which = argc > 1 ? argv[1] : "";
  registerTicker();
  if (which == "modal") {
    // Whatever display the environment offers: a modal form, or the headless answers.
    std::printf("modal %s\n", answer(ui::dialogService().showModal("Ticker")));
    std::printf("choice %s\n", answer(ui::dialogService().showModal("NoSuchDialog")));
    std::printf("locale %s\n", std::setlocale(LC_ALL, nullptr));
    std::printf("widgets %s\n",
                qobject_cast<QApplication*>(QCoreApplication::instance()) ? "yes" : "no");
  } else if (which == "widgetless") {
    int n = 1;
    char name[] = "host";
    char* args[] = {name, nullptr};
    QCoreApplication host(n, args);
    std::printf("modal %s\n", answer(ui::dialogService().showModal("Ticker")));
  } else if (which == "thread") {
    ui::dialogService();
    std::thread other([] {
      std::printf("other modal %s\n", answer(ui::dialogService().showModal("Ticker")));
      std::printf("other modeless %d\n", ui::dialogService().showModeless("Ticker") ? 1 : 0);
      std::printf("other events %d\n", ProcessDialogEvents(10));
      // The box is posted to the dialogs' thread; this thread goes on.
      ui::dialogService().messageBox("Lost connection to camera", "Error");
      std::printf("other went on\n");
    });
    other.join();
    // The posted box: closed as soon as it shows.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        std::printf("box %s\n", box->objectName().toStdString().c_str());
        box->close();
      }
    });
    closer.start(5);
    ProcessDialogEvents(300);
  } else if (which == "events") {
    std::printf("before %d\n", ProcessDialogEvents(0));
    std::printf("modeless %d\n", ui::dialogService().showModeless("Ticker") ? 1 : 0);
    int open = 1;
    for (int i = 0; i < 100 && open > 0; ++i) open = ProcessDialogEvents(20);
    std::printf("open %d\n", open);
  }
  std::printf("alive\n");
  return 0;
}
