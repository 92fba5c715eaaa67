/*
 * Opens an ICMP socket, sends a fixed echo request and recognises replies. The raw flag set by
 * open must accompany the descriptor, since isEchoReply uses it to find where the ICMP message
 * starts.
 */
#include "platform/Icmp.h"

#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/Socket.h"

namespace platform::icmp {

Socket open() {
  Socket s;
  s.fd = platform::socket::open(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (s.fd >= 0) {
    s.raw = true;
    return s;
  }
  int rawError = errno;
  s.fd = platform::socket::open(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  // When both attempts fail, the caller sees the raw socket's error.
  if (s.fd < 0) errno = rawError;
  return s;
}

std::uint16_t checksum(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < length; i += 2) sum += (bytes[i] << 8) | bytes[i + 1];
  // An odd last byte counts as the high half of a word padded with zero.
  if (length % 2) sum += bytes[length - 1] << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // The words 0800, 0000, 3412 and 0100 add up to 3D12, so the result is C2ED. Zero length gives
  // FFFF.
  return static_cast<std::uint16_t>(~sum);
}

void buildEchoRequest(unsigned char out[8]) {
  std::memset(out, 0, 8);
  out[0] = 8;  // echo request
  out[1] = 0;
  std::uint16_t identifier = static_cast<std::uint16_t>(getpid() & 0xFFFF);
  std::uint16_t sequence = 1;
  std::memcpy(out + 4, &identifier, 2);
  std::memcpy(out + 6, &sequence, 2);
  // The checksum field must still be zero here, as it is part of the sum.
  std::uint16_t sum = checksum(out, 8);  // big-endian value: store high byte first
  out[2] = static_cast<unsigned char>(sum >> 8);
  out[3] = static_cast<unsigned char>(sum & 0xFF);
}

int sendEchoRequest(const Socket& socket, std::uint32_t address) {
  unsigned char packet[8];
  buildEchoRequest(packet);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  ssize_t n = sendto(socket.fd, packet, sizeof packet, MSG_NOSIGNAL,
                     reinterpret_cast<sockaddr*>(&to), sizeof to);
  // A short send sets no errno, so it is reported as EIO.
  return n == static_cast<ssize_t>(sizeof packet) ? 0 : (n < 0 ? errno : EIO);
}

bool isEchoReply(const Socket& socket, const void* data, int length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  int offset = 0;
  if (socket.raw) {
    if (length < 20) return false;
    // The low four bits count 32-bit words: a first byte of 0x45 gives 5 * 4 = 20, and options
    // make it longer.
    offset = (bytes[0] & 0x0F) * 4;
    if (offset < 20) return false;
  }
  // The length test comes first, so the type byte is read only when a full 8-byte ICMP header is
  // there.
  return length >= offset + 8 && bytes[offset] == 0;
}

}  // namespace platform::icmp
