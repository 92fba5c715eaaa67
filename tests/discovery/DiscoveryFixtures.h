/*
 * Builds binary and XML scan answers in memory, so that discovery tests can feed them in without a
 * device. Addresses are passed around as 32-bit values that hold their octets in network order.
 * The second xmlAnswer() turns such a value and a MAC into text, so the same arguments given to it
 * and to binaryAnswer() describe one device in both formats. Nothing here keeps state, so equal
 * arguments give equal bytes.
 */
#pragma once
// Answer datagrams as devices send them, for the discovery tests.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace discovery_test {

// The octets are copied in memory order, so the number depends on the host: on a little-endian one
// ip(192, 168, 0, 20) is 0x1400a8c0.
inline std::uint32_t ip(int a, int b, int c, int d) {
  unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                            static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
  std::uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

struct Mac {
  unsigned char b[6];
};

inline Mac mac(int last, int first = 0x02) {
  return Mac{
      {static_cast<unsigned char>(first), 0, 0, 0x01, 0x02, static_cast<unsigned char>(last)}};
}

inline std::vector<unsigned char> binaryAnswer(std::uint32_t requestId, const Mac& m,
                                               std::uint32_t address,
                                               std::uint32_t mask = ip(255, 255, 255, 0),
                                               std::uint32_t gateway = ip(192, 168, 0, 1)) {
  std::vector<unsigned char> d(32, 0);
  const unsigned char magic[4] = {0x99, 0x39, 0xA4, 0x27};
  std::memcpy(d.data(), magic, 4);
  std::memcpy(d.data() + 4, &requestId, 4);
  std::memcpy(d.data() + 8, m.b, 6);
  d[14] = 3;
  d[15] = 0x12;
  std::memcpy(d.data() + 16, &address, 4);
  std::memcpy(d.data() + 20, &mask, 4);
  std::memcpy(d.data() + 24, &gateway, 4);
  return d;
}

inline std::string macText(const Mac& m) {
  // Six two-digit fields, five dashes and the terminating zero make 18.
  char t[18];
  std::snprintf(t, sizeof t, "%02x-%02x-%02x-%02x-%02x-%02x", m.b[0], m.b[1], m.b[2], m.b[3],
                m.b[4], m.b[5]);
  return t;
}

inline std::string dotted(std::uint32_t a) {
  unsigned char b[4];
  std::memcpy(b, &a, 4);
  char t[16];
  std::snprintf(t, sizeof t, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return t;
}

// An XML answer; httpPort < 0 leaves the element out. `pad` grows the text to that size.
inline std::vector<unsigned char> xmlAnswer(const std::string& mac, const std::string& address,
                                            int httpPort = 80, std::size_t pad = 0) {
  std::string t =
      "<?xml version=\"1.0\"?><root xmlns=\"OEMExtXX:device-1-0\"><device>"
      "<deviceType>OEMExtXX:device:deviceID18</deviceType>"
      "<friendlyName>cam</friendlyName><physAddress>" +
      mac +
      "</physAddress>"
      "<unitIPAddress>" +
      address + "</unitIPAddress>";
  if (httpPort >= 0) t += "<HTTPPort>" + std::to_string(httpPort) + "</HTTPPort>";
  t += "</device></root>";
  // The blanks go in front of the 16 characters of the two closing tags, so the text stays
  // well-formed and is exactly `pad` bytes long; a smaller `pad` changes nothing.
  if (t.size() < pad) t.insert(t.size() - 16, pad - t.size(), ' ');
  return {t.begin(), t.end()};
}

inline std::vector<unsigned char> xmlAnswer(const Mac& m, std::uint32_t address, int httpPort = 80,
                                            std::size_t pad = 0) {
  return xmlAnswer(macText(m), dotted(address), httpPort, pad);
}

}  // namespace discovery_test
