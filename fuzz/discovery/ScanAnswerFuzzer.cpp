// Fuzz target over what the scanner reads from the network: a window's worth of answer
// datagrams (binary and XML) through the collector, the XML field reader on each, and the
// published table read back with buffers of several sizes.
//
// Input: 4 bytes request identifier, 1 byte listener flags, then records of a 2-byte
// big-endian length and that many datagram bytes (the last record takes what is left).
// Each datagram is copied into a block of exactly its size, so a read past its end is
// caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "protocol/discovery/AutoDetectResponseStruct.h"
#include "protocol/discovery/detail/PublishedScan.h"
#include "protocol/discovery/detail/ScanCollector.h"
#include "protocol/discovery/detail/XmlAnswerFields.h"

using namespace zebplus::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::uint32_t id;
  std::memcpy(&id, data, 4);
  int flags = data[4] & 0x0F;
  ScanCollector collector(id);
  std::size_t at = 5;
  while (at < size) {
    std::size_t n = size - at;
    if (n >= 2) {
      std::size_t want = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
      at += 2;
      n = want < size - at ? want : size - at;
    } else {
      at += n;
      n = 0;
    }
    if (n == 0) continue;
    std::vector<unsigned char> datagram(data + at, data + at + n);
    at += n;
    XmlAnswerFields::read(datagram.data(), datagram.size());
    ScanCollector::Result r =
        collector.accept(datagram.data(), static_cast<int>(datagram.size()), flags);
    (void)ScanCollector::logLine(r);
  }

  PublishedScan published(collector.table().takeAddresses(), collector.table().takeEntries(),
                          collector.takeAnswers());
  const unsigned long* list = published.addressList();
  char big[4096];
  char small[40];
  char one[1];
  zebplus::types::AutoDetectResponseStruct out;
  for (int i = 0; i <= published.count(); ++i) {
    published.getDeviceInfo(i, big, sizeof big);
    published.getDeviceInfo(i, small, sizeof small);
    published.getDeviceInfo(i, one, sizeof one);
    std::uint32_t address = static_cast<std::uint32_t>(list[i < published.count() ? i : 0]);
    for (int index = 0; index < 3; ++index) {
      published.getXmlDeviceDetails(address, index, small, sizeof small);
      published.getDeviceDetails(address, index, &out);
    }
  }
  published.releaseAnswers();
  for (int i = 0; i < published.count(); ++i) published.getDeviceInfo(i, big, sizeof big);
  return 0;
}
