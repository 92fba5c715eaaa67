#pragma once
// PayloadText: reads the text fields of request payloads: host ids (an IPv4 address, or
// with a value table an offset to an IPv4, IPv6 or name entry) and 16-bit big-endian wide
// strings. Bounded: malformed input gives nullopt, never a read outside the frame.

#include <optional>
#include <string>

#include "tools/zebsim/ByteReader.h"
#include "tools/zebsim/ZebFrame.h"

namespace zebsim {

// Reads a 4-byte host id at the reader's position of `frame`'s payload. Empty text for id 0.
std::optional<std::string> readHostId(const ZebFrame& frame, ByteReader& payload);
// Reads units up to and including a zero unit; the text in UTF-8 (unpaired surrogates
// become U+FFFD). nullopt when the payload ends first.
std::optional<std::string> readWideString(ByteReader& payload);

}  // namespace zebsim
