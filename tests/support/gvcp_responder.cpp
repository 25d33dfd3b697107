/*
 * Answers force-IP requests on a loopback UDP port, standing in for a device. The constructor
 * binds the socket and starts a thread, which records each packet of 8 bytes or more and then
 * acknowledges, refuses or ignores it by mode. The destructor stops the thread before it closes
 * the socket.
 */
#include "support/gvcp_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velk::test {

namespace {
constexpr uint16_t kForceIpCommand = 0x0004;
constexpr uint16_t kForceIpAck = 0x0005;
}  // namespace

GvcpResponder::GvcpResponder(Mode mode) : mode_(mode) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  // Port 0 lets the system pick a free port, which getsockname then reads back. On failure no
  // thread starts.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    return;
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

GvcpResponder::~GvcpResponder() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::vector<uint8_t>> GvcpResponder::received() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return received_;
}

void GvcpResponder::serve() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 20 ms limit lets the loop notice stop_ without traffic.
    if (::poll(&p, 1, 20) <= 0) continue;
    uint8_t packet[576];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n =
        ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 8) continue;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // Recorded before the mode check, so Silent keeps requests too.
      received_.emplace_back(packet, packet + n);
    }
    // Big-endian: bytes 0x00 0x04 give 0x0004.
    const uint16_t command = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
    if (command != kForceIpCommand || mode_ == Mode::Silent) continue;
    const uint16_t status = mode_ == Mode::Refuse ? kRefusalStatus : 0;
    // Bytes 6 and 7 are copied back so the sender can match the answer to its request.
    const uint8_t ack[8] = {static_cast<uint8_t>(status >> 8),
                            static_cast<uint8_t>(status),
                            kForceIpAck >> 8,
                            kForceIpAck & 0xFF,
                            0,
                            0,
                            packet[6],
                            packet[7]};
    ::sendto(fd_, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&from), length);
  }
}

}  // namespace velk::test
