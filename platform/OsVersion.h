#pragma once
// The running kernel's version, for the protocol library's log header line.
//
// Windows logs its major version and the whole GetVersion() word; on Linux we report the
// kernel's release from uname(2) in the same layout, so a log reader sees one format:
//   word = major | (minor << 8) | (patch << 16)      (major and minor cut to 8 bits,
//                                                     patch to 16 bits)
// "6.1.0-18-amd64" gives major 6 and word 0x00000106. Callable from any thread.
#include <cstdint>
#include <string_view>

namespace platform {

struct OsVersion {
  int major = 0;
  std::uint32_t word = 0;
};

// The version of the running kernel; zeros when uname fails.
OsVersion osVersion();

// Reads a release text of the form "MAJOR.MINOR.PATCH..." (missing parts count as 0).
OsVersion parseOsRelease(std::string_view release);

}  // namespace platform
