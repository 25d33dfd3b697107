/*
 * Runs the fake camera program as a child process on the loopback address and tracks it by pid.
 * The constructor checks that the control port is free, forks, then polls until the camera answers
 * a register read, the child ends or five seconds pass. stop() sends a signal, reaps the child and
 * clears the pid once it has gone, so a positive pid_ marks a child still to be reaped. The
 * destructor and kill() both go through stop().
 */
#include "camera/aravis/fake_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/genicam/aravis_backend.h"

namespace velk::test {

namespace {

constexpr const char* kProgram = "arv-fake-gv-camera-0.8";
constexpr uint16_t kControlPort = 3956;
// Together with the process id this gives each instance in this process its own serial.
std::atomic<int> counter{0};

// True when nothing holds the GigE Vision control port on 127.0.0.1.
bool portFree() {
  // The test is a trial bind, so any failure, even of socket() itself, counts as a busy port.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kControlPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return free;
}

// Waits up to timeout for the child to end; true when it did.
bool reaped(int pid, std::chrono::milliseconds timeout, int* status = nullptr) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  int s = 0;
  while (std::chrono::steady_clock::now() < end) {
    int r = ::waitpid(pid, &s, WNOHANG);
    // ECHILD means there is no such child left to wait for, which counts as ended; *status is then
    // 0.
    if (r == pid || (r < 0 && errno == ECHILD)) {
      if (status) *status = s;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

FakeGvCamera::FakeGvCamera(const std::vector<std::string>& extra) {
  serial_ = "VELK" + std::to_string(::getpid()) + "N" + std::to_string(counter++);
  if (!portFree()) {
    error_ = "127.0.0.1:3956 is busy: another GigE Vision camera or program holds it";
    return;
  }
  std::vector<std::string> args{kProgram, "-i", "127.0.0.1", "-s", serial_};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change between here and the exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int pid = ::fork();
  if (pid < 0) {
    error_ = "cannot start " + std::string(kProgram);
    return;
  }
  if (pid == 0) {
    ::execvp(kProgram, argv.data());
    ::_exit(127);
  }
  // The camera answers once it has bound its port; a missing program ends at once.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    // This call reaps the child, so pid_ stays -1 and the destructor has nothing to signal.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      error_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                   ? std::string(kProgram) + " was not found (package aravis-tools)"
                   : std::string(kProgram) + " ended at start";
      return;
    }
    if (platform::genicam::aravis::readBootstrapRegister("127.0.0.1", 0x0A00)) {
      pid_ = pid;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // stop() does nothing without a positive pid_, so it is set before the call.
  pid_ = pid;
  stop(SIGKILL);
  error_ = std::string(kProgram) + " did not open 127.0.0.1:3956";
}

FakeGvCamera::~FakeGvCamera() {
  // The destructor can block for about six seconds: three after SIGTERM and three more after
  // SIGKILL.
  if (pid_ > 0 && !stop(SIGTERM)) stop(SIGKILL);
}

bool FakeGvCamera::kill() { return stop(SIGKILL); }

bool FakeGvCamera::stop(int signal) {
  if (pid_ <= 0) return true;
  ::kill(pid_, signal);
  // On a timeout pid_ is kept, so a later call can signal the same child again.
  if (!reaped(pid_, std::chrono::seconds(3))) return false;
  pid_ = -1;
  return true;
}

}  // namespace velk::test
