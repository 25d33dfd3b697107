// What the Aravis back-end does on the network itself: bootstrap registers read and the forced
// IP sent over the GigE Vision control protocol, and the host's IPv4 interfaces.
#include "platform/genicam/gvcp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velk::platform::genicam::aravis {

namespace {

constexpr uint16_t kControlPort = 3956;
constexpr uint16_t kReadRegCommand = 0x0080;
constexpr uint16_t kReadRegAck = 0x0081;
constexpr uint16_t kForceIpCommand = 0x0004;
constexpr uint16_t kForceIpAck = 0x0005;
constexpr int kAttempts = 3;
constexpr int kAnswerTimeoutMs = 150;

std::atomic<uint16_t> nextRequestId{1};

// Owns one UDP descriptor and closes it on every way out. Creation can fail, so callers test fd()
// for a negative value; copying is barred because two owners would close the same descriptor.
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

// The protocol is big-endian: 0x0080 is written as 00 80 whatever the host's byte order. The other
// three helpers follow the same order.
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

namespace {

enum class Exchange { Acknowledged, Refused, NoAnswer, SocketError };

// One control-protocol command (its header's id field filled here) sent up to kAttempts times
// with the same request id, each time waiting kAnswerTimeoutMs for the acknowledge of that id
// from any source. `ifindex` other than 0 sends out of that interface. The acknowledge's
// status and its first payload word come back.
Exchange exchange(int fd, const sockaddr_in& to, std::vector<uint8_t> request, uint16_t ackCode,
                  int ifindex, uint16_t& status, uint32_t& firstWord) {
  // The counter wraps from 65535 to 0, where setting the low bit yields 1; a counter of 4 gives id
  // 5.
  const uint16_t id = nextRequestId.fetch_add(1) | 1;  // 0 is not a valid request id
  // Bytes 6 and 7 of the eight-byte header. request is a by-value copy and must hold at least
  // those eight bytes.
  put16(request.data() + 6, id);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    iovec data{request.data(), request.size()};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    // Aligned because it is accessed as a cmsghdr; it has to live until sendmsg returns.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // Without this the routing table picks the interface, and on a host with several a broadcast
    // could leave through one that does not reach the camera.
    if (ifindex != 0) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&message);
      c->cmsg_level = IPPROTO_IP;
      c->cmsg_type = IP_PKTINFO;
      c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      info.ipi_ifindex = ifindex;
      std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    // A datagram is sent whole or not at all, so another count is a failure. It is not retried,
    // and errno is left for the caller to print.
    if (::sendmsg(fd, &message, 0) != static_cast<ssize_t>(request.size()))
      return Exchange::SocketError;

    pollfd p{fd, POLLIN, 0};
    // Each wait starts afresh after a datagram that does not match, so 150 ms is the limit of
    // silence, not of the whole attempt.
    while (::poll(&p, 1, kAnswerTimeoutMs) > 0) {
      uint8_t answer[64];
      ssize_t n = ::recv(fd, answer, sizeof answer, 0);
      // Too short for a header; this also covers recv's -1.
      if (n < 8) continue;
      // Since the attempts share one id, a late answer to the first still counts during the
      // second.
      if (get16(answer + 2) != ackCode || get16(answer + 6) != id) continue;
      status = get16(answer);
      // A refusal is an answer, so it ends the exchange without another attempt.
      if (status != 0) return Exchange::Refused;
      // An acknowledge may be a bare header of 8 bytes; only from 12 on is there a word to read.
      firstWord = n >= 12 ? get32(answer + 8) : 0;
      return Exchange::Acknowledged;
    }
  }
  return Exchange::NoAnswer;
}

// Redirect target of sendForceIp. A port of 0 means no redirect, whatever the address holds.
std::atomic<uint32_t> forceIpAddressHook{0};
std::atomic<uint16_t> forceIpPortHook{0};

}  // namespace

// Sent straight to the camera's address on the port for control messages. An invalid address, a
// missing socket, a refusal and silence all come back empty, so callers cannot tell them apart. A
// silent camera costs three waits of 150 ms.
std::optional<uint32_t> readBootstrapRegister(const std::string& cameraIp, uint32_t address) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kControlPort);
  if (inet_pton(AF_INET, cameraIp.c_str(), &to.sin_addr) != 1) return std::nullopt;
  Socket socket;
  if (socket.fd() < 0) return std::nullopt;
  // Eight header bytes and the four-byte register address; the length field below counts the
  // latter only.
  std::vector<uint8_t> request(12);
  request[0] = 0x42;  // key
  request[1] = 0x01;  // acknowledge required
  put16(request.data() + 2, kReadRegCommand);
  put16(request.data() + 4, 4);
  put32(request.data() + 8, address);
  uint16_t status = 0;
  uint32_t value = 0;
  if (exchange(socket.fd(), to, std::move(request), kReadRegAck, 0, status, value) !=
      Exchange::Acknowledged)
    return std::nullopt;
  return value;
}

// Only builds the bytes. sendForceIp passes 0 as requestId because exchange writes the real one
// over it.
std::vector<uint8_t> forceIpPacket(uint64_t mac, uint32_t ip, uint32_t mask, uint32_t gateway,
                                   uint16_t requestId) {
  std::vector<uint8_t> packet(8 + kForceIpPayload, 0);
  packet[0] = 0x42;  // key
  packet[1] = 0x01;  // acknowledge required
  put16(packet.data() + 2, kForceIpCommand);
  put16(packet.data() + 4, kForceIpPayload);
  put16(packet.data() + 6, requestId);
  uint8_t* payload = packet.data() + 8;
  // The 48-bit MAC is split into its upper 16 and lower 32 bits: 0x001122334455 puts 0011 at
  // payload offset 2 and 22334455 at offset 4.
  put16(payload + 2, static_cast<uint16_t>(mac >> 32));
  put32(payload + 4, static_cast<uint32_t>(mac));
  // The three addresses sit 16 bytes apart, each after reserved bytes that must stay zero, which
  // the vector's initial fill provides. The payload has to reach at least 56 bytes for the gateway
  // to fit.
  put32(payload + 20, ip);
  put32(payload + 36, mask);
  put32(payload + 52, gateway);
  return packet;
}

void setForceIpDestination(uint32_t address, uint16_t port) {
  // Address before port: sendForceIp looks at the port first, so once it sees a port the address
  // is there too.
  forceIpAddressHook = address;
  forceIpPortHook = port;
}

int32_t sendForceIp(uint64_t mac, uint32_t ip, uint32_t mask, uint32_t gateway,
                    const std::optional<HostInterface>& via) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // Read once, so that port, address and interface choice below agree even if the hook changes
  // meanwhile.
  const uint16_t hookPort = forceIpPortHook;
  to.sin_port = htons(hookPort ? hookPort : kControlPort);
  // Broadcast, because the camera's present address may be unreachable from this host; the MAC in
  // the packet says which camera is meant.
  to.sin_addr.s_addr = htonl(hookPort ? forceIpAddressHook.load() : INADDR_BROADCAST);
  Socket socket;
  const int on = 1;
  // The system refuses to send to the broadcast address without SO_BROADCAST.
  if (socket.fd() < 0 || ::setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    std::printf("Force IP: no socket: %s\n", std::strerror(errno));
    return -1;
  }
  // An interface that has disappeared since discovery gives index 0, which leaves the choice to
  // routing. A redirected packet is not tied to an interface either.
  const int ifindex = via && !hookPort ? static_cast<int>(if_nametoindex(via->name.c_str())) : 0;
  uint16_t status = 0;
  uint32_t unused = 0;
  switch (exchange(socket.fd(), to, forceIpPacket(mac, ip, mask, gateway, 0), kForceIpAck, ifindex,
                   status, unused)) {
    case Exchange::Acknowledged:
      return 0;
    case Exchange::Refused:
      std::printf("Force IP: the camera refused the address (status 0x%04x)\n", status);
      return -1;
    case Exchange::NoAnswer:
      std::printf("Force IP: the camera did not answer\n");
      return -1;
    case Exchange::SocketError:
      break;
  }
  std::printf("Force IP: cannot send%s%s: %s\n", via ? " out of " : "",
              via ? via->name.c_str() : "", std::strerror(errno));
  return -1;
}

std::optional<HostInterface> hostInterfaceFor(uint32_t cameraAddress) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<HostInterface> match;
  std::optional<HostInterface> fallback;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // getifaddrs also lists interfaces without an address, whose ifa_addr is null.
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
    // A second pass, since Linux reports the hardware address in a separate AF_PACKET entry of the
    // same name, which may come before or after the IPv4 one.
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET || chosen->name != i->ifa_name)
        continue;
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
      // Six pairs of digits, five colons and the terminating zero.
      char text[18];
      if (ll->sll_halen == 6) {
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0],
                      ll->sll_addr[1], ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4],
                      ll->sll_addr[5]);
        chosen->mac = text;
      }
    }
  }
  // The results hold copies of the names and addresses, so nothing points into the list any more.
  freeifaddrs(list);
  return chosen;
}

}  // namespace velk::platform::genicam::aravis
