// A scripted GigE Vision control-protocol peer on 127.0.0.1: it answers each FORCEIP command
// with an acknowledge, a refusal, or nothing, and keeps every packet it received.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace velk::test {

class GvcpResponder {
 public:
  enum class Mode { Acknowledge, Refuse, Silent };
  // The status a refusal answers (access denied).
  static constexpr uint16_t kRefusalStatus = 0x8006;

  explicit GvcpResponder(Mode mode);
  ~GvcpResponder();
  GvcpResponder(const GvcpResponder&) = delete;
  GvcpResponder& operator=(const GvcpResponder&) = delete;

  // The UDP port it listens on (host order); 0 when it could not bind.
  uint16_t port() const { return port_; }
  std::vector<std::vector<uint8_t>> received() const;

 private:
  void serve();
  Mode mode_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> received_;
  std::thread thread_;
};

}  // namespace velk::test
