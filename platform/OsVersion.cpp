#include "platform/OsVersion.h"

#include <sys/utsname.h>

namespace platform {
namespace {

// Reads a decimal number at `pos` and moves past it and one following '.'.
std::uint32_t takeNumber(std::string_view text, std::size_t& pos) {
  std::uint32_t n = 0;
  bool any = false;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (n < 100000000u) n = n * 10 + static_cast<std::uint32_t>(text[pos] - '0');
    ++pos;
    any = true;
  }
  if (any && pos < text.size() && text[pos] == '.') ++pos;
  else if (!any) pos = text.size();  // stop at the first non-number
  return n;
}

}  // namespace

OsVersion parseOsRelease(std::string_view release) {
  std::size_t pos = 0;
  std::uint32_t major = takeNumber(release, pos);
  std::uint32_t minor = takeNumber(release, pos);
  std::uint32_t patch = takeNumber(release, pos);
  OsVersion v;
  v.major = static_cast<int>(major);
  v.word = (major & 0xFFu) | ((minor & 0xFFu) << 8) | ((patch & 0xFFFFu) << 16);
  return v;
}

OsVersion osVersion() {
  utsname u{};
  if (uname(&u) != 0) return {};
  return parseOsRelease(u.release);
}

}  // namespace platform
