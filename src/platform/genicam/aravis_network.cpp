// What the Aravis back-end learns from the network itself: bootstrap registers read over the
// GigE Vision control protocol and the host's IPv4 interfaces.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/genicam/aravis_backend.h"

namespace velk::platform::genicam::aravis {

namespace {

constexpr uint16_t kControlPort = 3956;
constexpr uint16_t kReadRegCommand = 0x0080;
constexpr uint16_t kReadRegAck = 0x0081;
constexpr int kAttempts = 3;
constexpr int kAnswerTimeoutMs = 150;

// Shared by all calls in the process, hence atomic: reads may run on several threads at once.
std::atomic<uint16_t> nextRequestId{1};

// Owns one UDP descriptor and closes it on every return path. Copying is deleted because two
// owners would close the same descriptor twice. The constructor cannot report failure, so callers
// must test fd() for a negative value.
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Writes the high byte first, as the protocol wants, whatever the host's byte order: 0x0080
// becomes 00 80.
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v >> 16));
  put16(p + 2, static_cast<uint16_t>(v));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t get32(const uint8_t* p) { return static_cast<uint32_t>(get16(p)) << 16 | get16(p + 2); }

}  // namespace

std::string dotted(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24 & 0xFF, address >> 16 & 0xFF,
                address >> 8 & 0xFF, address & 0xFF);
  return text;
}

uint32_t parseDotted(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return 0;
  return ntohl(a.s_addr);
}

// Sends one read request over UDP and waits for its acknowledgement, starting again when nothing
// fitting arrives, since datagrams can get lost. Empty means a bad address text, a socket or send
// failure, a refusal, or no usable answer after kAttempts rounds.
std::optional<uint32_t> readBootstrapRegister(const std::string& cameraIp, uint32_t address) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kControlPort);
  if (inet_pton(AF_INET, cameraIp.c_str(), &to.sin_addr) != 1) return std::nullopt;
  Socket socket;
  if (socket.fd() < 0) return std::nullopt;

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const uint16_t id = nextRequestId.fetch_add(1) | 1;  // 0 is not a valid request id
    uint8_t request[12];
    request[0] = 0x42;  // key
    request[1] = 0x01;  // acknowledge required
    put16(request + 2, kReadRegCommand);
    // Length of what follows the 8-byte header: one 4-byte register address.
    put16(request + 4, 4);
    put16(request + 6, id);
    put32(request + 8, address);
    if (::sendto(socket.fd(), request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) != static_cast<ssize_t>(sizeof request))
      return std::nullopt;

    pollfd p{socket.fd(), POLLIN, 0};
    while (::poll(&p, 1, kAnswerTimeoutMs) > 0) {
      uint8_t answer[64];
      ssize_t n = ::recv(socket.fd(), answer, sizeof answer, 0);
      // An acknowledgement with a value is 12 bytes: status, command, length and id at 2 bytes
      // each, then the 4-byte value at offset 8.
      if (n < 12) continue;
      if (get16(answer + 2) != kReadRegAck || get16(answer + 6) != id) continue;
      if (get16(answer) != 0) return std::nullopt;  // the camera refused the read
      return get32(answer + 8);
    }
  }
  return std::nullopt;
}

// Picks the first running IPv4 interface whose subnet holds the camera, else the first running one
// that is not loopback. cameraAddress is in host order, like the addresses compared with it.
std::optional<HostInterface> hostInterfaceFor(uint32_t cameraAddress) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<HostInterface> match;
  std::optional<HostInterface> fallback;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    HostInterface h;
    h.name = i->ifa_name;
    h.address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    h.mask =
        i->ifa_netmask ? ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr) : 0;
    if (!match && (h.address & h.mask) == (cameraAddress & h.mask)) match = h;
    if (!fallback && !(i->ifa_flags & IFF_LOOPBACK)) fallback = h;
  }
  std::optional<HostInterface> chosen = match ? match : fallback;
  if (chosen) {
    // getifaddrs lists an interface once per address family, so the hardware address sits in a
    // separate AF_PACKET entry that is found by name.
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET || chosen->name != i->ifa_name)
        continue;
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
      char text[18];
      // Only 6-byte hardware addresses are formatted; for other lengths mac is left as it was. The
      // text takes 17 characters and a terminator.
      if (ll->sll_halen == 6) {
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0],
                      ll->sll_addr[1], ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4],
                      ll->sll_addr[5]);
        chosen->mac = text;
      }
    }
  }
  freeifaddrs(list);
  return chosen;
}

}  // namespace velk::platform::genicam::aravis
