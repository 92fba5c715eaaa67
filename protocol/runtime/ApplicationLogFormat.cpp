/*
 * Formats a log line from a caller's printf format, after checking that the format consumes
 * nothing but ints. The check runs before snprintf sees the format; a rejected format is returned
 * unchanged.
 */
#include "protocol/runtime/ApplicationLogFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zebplus::detail {
namespace {

// True when every conversion of `format` takes one int and there are at most two.
bool takesTwoInts(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    // The end-of-string test comes first because strchr also finds the terminating zero. It also
    // stops a format ending in a bare % from running past its end.
    if (!*p || !std::strchr("diuxXoc", *p)) return false;
    if (++conversions > 2) return false;
  }
  return true;
}

}  // namespace

std::string formatApplicationLine(const char* format, int arg1, int arg2) {
  if (!format) return {};
  if (!takesTwoInts(format)) return format;
  char buffer[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(buffer, sizeof buffer, format, arg1, arg2);
#pragma GCC diagnostic pop
  if (n < 0) return format;
  // snprintf returns the untruncated length, so a 2000-character line is cut to the 1023
  // characters the buffer holds.
  return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

}  // namespace zebplus::detail
