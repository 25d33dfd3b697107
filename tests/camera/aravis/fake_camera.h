// The simulated GigE Vision camera of the Aravis tools, started on 127.0.0.1 with a serial of
// its own and stopped by its pid.
#pragma once

#include <string>
#include <vector>

namespace velk::test {

class FakeGvCamera {
 public:
  // Starts "arv-fake-gv-camera-0.8 -i 127.0.0.1 -s SERIAL" plus the extra arguments. On failure
  // (program missing, port busy) error() says why.
  explicit FakeGvCamera(const std::vector<std::string>& extra = {});
  ~FakeGvCamera();
  FakeGvCamera(const FakeGvCamera&) = delete;
  FakeGvCamera& operator=(const FakeGvCamera&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  const std::string& serial() const { return serial_; }
  // Ends the camera at once, as a pulled cable would; false when it did not end in time.
  bool kill();

 private:
  bool stop(int signal);
  int pid_ = -1;
  std::string serial_;
  std::string error_;
};

}  // namespace velk::test
