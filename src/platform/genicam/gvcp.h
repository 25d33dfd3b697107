// What the Aravis back-end does on the network by itself, over the GigE Vision control
// protocol and the host's IPv4 interfaces; no Aravis header is needed for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk::platform::genicam::aravis {

// GigE Vision bootstrap registers read over the control protocol, as any host may read them,
// without taking control. Empty when the camera does not answer.
std::optional<uint32_t> readBootstrapRegister(const std::string& cameraIp, uint32_t address);
constexpr uint32_t kRegSubnetMask = 0x0034;
constexpr uint32_t kRegGateway = 0x0044;
constexpr uint32_t kRegControlPrivilege = 0x0A00;

// The IPv4 host interface that reaches an address: the one whose network holds it, else the
// first one that is up and not loopback.
struct HostInterface {
  std::string name;
  uint32_t address = 0;
  uint32_t mask = 0;
  std::string mac;
};
std::optional<HostInterface> hostInterfaceFor(uint32_t cameraAddress);

// The forced IP (FORCEIP) command: the camera of this MAC address takes the static address,
// mask and gateway (host order) until it restarts. Its payload has 56 bytes.
constexpr uint16_t kForceIpPayload = 56;
std::vector<uint8_t> forceIpPacket(uint64_t mac, uint32_t ip, uint32_t mask, uint32_t gateway,
                                   uint16_t requestId);

// Sends FORCEIP as a limited broadcast to port 3956 out of `via` (the routing table's choice
// without one) and waits for the acknowledge, retried as the bootstrap reads are: 0 when the
// camera acknowledged, -1 with a printed line when it refused, did not answer, or the socket
// failed.
int32_t sendForceIp(uint64_t mac, uint32_t ip, uint32_t mask, uint32_t gateway,
                    const std::optional<HostInterface>& via);
// Tests: FORCEIP goes to this address and port (host order) instead of the broadcast, since
// loopback has none. Port 0 puts the broadcast back.
void setForceIpDestination(uint32_t address, uint16_t port);

// Dotted text of a host-order IPv4 address and back (0 for a text that is not one).
std::string dotted(uint32_t address);
uint32_t parseDotted(const std::string& text);

}  // namespace velk::platform::genicam::aravis
