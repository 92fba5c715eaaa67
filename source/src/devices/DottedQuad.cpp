// The strict dotted-quad reading shared by the New IP cells, the plan files and lanvo-cli.
#include "source/src/devices/DottedQuad.h"

#include <cstdint>

namespace lanvo {

bool parseDottedQuad(std::string_view text, IpAddress& out) {
  std::uint32_t value = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
    unsigned number = 0;
    int digits = 0;
    // A fourth digit is read only to refuse it.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      number = number * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 3 || number > 255) return false;
    value = (value << 8) | number;
  }
  if (pos != text.size()) return false;
  out = IpAddress::fromHostOrder(value);
  return true;
}

}  // namespace lanvo
