// The Qt application behind the forms: taken from the host or made once when a display
// answers, the event boundary, the pumping and the OK box.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "platform/forms/forms.h"

namespace velk::platform::forms {

namespace {

std::once_flag probeOnce;
bool probedDisplay = false;
// Counts the runHandler calls nested on this thread, so that only the outermost one catches
// exceptions.
thread_local int handlerDepth = 0;

bool connectUnix(const std::string& path, bool abstract) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // An abstract Linux socket name starts with a zero byte; skipping one byte of the zeroed address
  // leaves it in place.
  size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof addr.sun_path) {
    close(fd);
    return false;
  }
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  // The length ends with the last byte of the name, because in an abstract name trailing zeros
  // would count as part of it.
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0;
  close(fd);
  return ok;
}

bool connectTcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a && !ok; a = a->ai_next) {
    // A non-blocking socket lets the poll below limit the wait to one second for each address; a
    // blocking connect could hang far longer on a silent host.
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof error;
      // A socket also turns writable when its connection fails, so SO_ERROR decides whether it was
      // really established.
      ok = poll(&p, 1, 1000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
           error == 0;
    }
    close(fd);
  }
  freeaddrinfo(found);
  return ok;
}

// The X display DISPLAY names ("[host]:n[.screen]") accepts a connection.
bool xDisplayAnswers() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  std::string name = display;
  // A value that starts with a slash is taken whole as the path of a socket file.
  if (name[0] == '/') return connectUnix(name, false);
  // Splitting at the last colon keeps earlier colons in the host. For "box:1.0" the host is "box",
  // the number "1" once the screen is cut off, and the port 6001.
  size_t colon = name.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = name.substr(0, colon);
  std::string number = name.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  if (host.empty() || host == "unix") {
    std::string path = "/tmp/.X11-unix/X" + number;
    return connectUnix(path, true) || connectUnix(path, false);
  }
  return connectTcp(host, 6000 + std::atoi(number.c_str()));
}

// Null both when no application exists and when the host made one without widget support.
QApplication* widgetApplication() {
  return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Made once and kept: the library never tears down an application a later dialog may need.
void makeApplication() {
  // QApplication keeps references to argc and argv for as long as it lives, so they must be
  // static.
  static int argc = 1;
  static char name[] = "Velk64";
  static char* argv[] = {name, nullptr};
  // Qt sets the process locale from the environment; the library keeps it as it was.
  const char* current = std::setlocale(LC_ALL, nullptr);
  // Copied, because the next setlocale call may overwrite the string the pointer refers to.
  std::string saved = current ? current : "C";
  new QApplication(argc, argv);
  std::setlocale(LC_ALL, saved.c_str());
  if (QTextCodec* utf8 = QTextCodec::codecForName("UTF-8")) QTextCodec::setCodecForLocale(utf8);
  QApplication::setQuitOnLastWindowClosed(false);
}

// Qt aborts on a platform whose plugin it cannot find: look where it would look.
bool platformPluginPresent(const std::string& platform) {
  // For "offscreen" this looks for libqoffscreen.so in each folder.
  const std::string file = "libq" + platform + ".so";
  std::vector<std::string> folders;
  if (const char* own = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH")) folders.push_back(own);
  if (const char* paths = std::getenv("QT_PLUGIN_PATH")) {
    for (const QString& p : QString::fromLocal8Bit(paths).split(':', Qt::SkipEmptyParts))
      folders.push_back(p.toStdString() + "/platforms");
  }
  folders.push_back(QLibraryInfo::location(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
  for (const std::string& folder : folders)
    if (access((folder + "/" + file).c_str(), R_OK) == 0) return true;
  return false;
}

}  // namespace

bool displayAnswers() {
  const char* variable = std::getenv("QT_QPA_PLATFORM");
  std::string platform = variable ? variable : "";
  // Options after a colon are cut off, so "offscreen:size" is checked as "offscreen".
  platform = platform.substr(0, platform.find(':'));
  if (platform.empty() || platform == "xcb") return xDisplayAnswers();
  // For platforms other than xcb only the plugin file is checked; no connection is tried.
  return platformPluginPresent(platform);
}

bool ensureApplication() {
  // Qt allows one application object per process, so a host's application without widgets means
  // false rather than a second one.
  if (QCoreApplication::instance()) {
    return widgetApplication() != nullptr;
  }
  static std::mutex making;
  std::lock_guard<std::mutex> lock(making);
  // Another thread may have made the application while this one waited for the lock.
  if (QCoreApplication::instance()) return widgetApplication() != nullptr;
  // The answer is kept for the whole process: a display that appears after a failed probe is not
  // noticed.
  std::call_once(probeOnce, [] { probedDisplay = displayAnswers(); });
  if (!probedDisplay) return false;
  makeApplication();
  return true;
}

bool onApplicationThread() {
  QApplication* app = widgetApplication();
  return app && QThread::currentThread() == app->thread();
}

// True means that fn was queued, not that it has run. Even on the application thread it waits for
// the event loop, and its exceptions end in runHandler.
bool postToApplication(std::function<void()> fn) {
  QApplication* app = widgetApplication();
  if (!app) return false;
  QMetaObject::invokeMethod(
      app, [fn = std::move(fn)] { runHandler(fn); }, Qt::QueuedConnection);
  return true;
}

// Returns the number of open forms, or -1 off the application thread. Zero or less handles the
// events already pending; a positive value keeps the loop running for that time, even if nothing
// is left to handle.
int32_t processEvents(int32_t maxMilliseconds) {
  if (!onApplicationThread()) return -1;
  if (maxMilliseconds <= 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  } else {
    QEventLoop loop;
    QTimer::singleShot(maxMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return openFormCount();
}

void runHandler(const Handler& handler) {
  if (!handler) return;
  // A nested handler runs without a catch here, so its exception also unwinds the outer handler
  // that called it.
  if (handlerDepth > 0) {
    handler();
    return;
  }
  ++handlerDepth;
  try {
    handler();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  } catch (...) {
    std::printf("Unknown exception\n");
  }
  --handlerDepth;
}

}  // namespace velk::platform::forms
