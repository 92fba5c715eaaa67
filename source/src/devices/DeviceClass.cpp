/*
 * Derives a device's class from its details, trying one source after another until one decides.
 * deviceClassOf sets that order; the capability text is read in fixed-width hex fields by
 * hexField, the line count by decimalValue.
 */
#include "source/src/devices/DeviceClass.h"

#include <cstdlib>

#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/SerialNumber.h"

namespace lanvo {
namespace {

// The hexadecimal number in text[pos, pos + len), cut at the end of the text and at the first
// non-hex character; saturates at 0xFFFFFFFF.
std::uint32_t hexField(std::string_view text, std::size_t pos, std::size_t len) {
  std::uint64_t v = 0;
  for (std::size_t i = pos; i < text.size() && i < pos + len; ++i) {
    char c = text[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) break;
    v = v * 16 + static_cast<std::uint64_t>(d);
    // Checked after each digit, so the 64-bit value cannot overflow in the next step.
    if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(v);
}

// atoi's reading, without its overflow: blanks, sign, digits.
long long decimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  // Further digits of a huge number are skipped, not added, so the value stays below 10^13.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (v < 1000000000000LL) v = v * 10 + (text[i] - '0');
  return negative ? -v : v;
}

}  // namespace

// The text is a count of 8 hex digits, then records of type (4 digits), length in bytes (4) and
// value (two digits a byte). With "00000002", "0001000102" and "0002000101" in a row, the first
// record sets class 2 and the second, at position 18, turns it into 4096.
std::int32_t deviceClassFromCapabilities(std::string_view caps) {
  std::int32_t cls = 0;
  std::uint32_t count = hexField(caps, 0, 8);
  std::size_t pos = 8;
  // The count comes from the text and may be too large; the test on `pos` ends the loop and keeps
  // substr within range.
  for (std::uint32_t used = 0; used < count && pos < caps.size(); ++used) {
    std::string_view type = caps.substr(pos, 4);
    std::size_t length = hexField(caps, pos + 4, 4);
    std::uint32_t value = hexField(caps, pos + 8, 2 * length);
    if (type == "0001") {
      cls = static_cast<std::int32_t>(value);
    } else if (type == "0002" && cls == 2) {
      // This counts only after a record that set class 2; a zero value leaves the class at 2.
      if (value != 0) cls = 4096;
      break;
    }
    pos += 8 + 2 * length;
  }
  return cls;
}

std::int32_t deviceClassOf(const DeviceDetails& details) {
  std::string_view caps = details.view("deviceCapabilities");
  if (!caps.empty()) {
    std::int32_t cls = deviceClassFromCapabilities(caps);
    // Class 0 means the list named none, so the serial number is tried next.
    if (cls != 0) return cls;
  }
  if (details.has("serialNumber") &&
      SerialNumber::parse(details.view("serialNumber")).kind() == 0xFC)
    return kServiceLoginClass;
  if (!details.has("Lines")) return 0;
  long long lines = decimalValue(details.view("Lines"));
  if (lines > 1) return 1;
  if (lines == 1) return 2;
  // Zero, negative numbers and text without leading digits end here.
  return 5;
}

}  // namespace lanvo
