#pragma once
// parseDottedQuad: the one reading of an IPv4 address that a user types or a plan file holds.
//
// Exactly four decimal numbers of one to three digits, each 0 to 255, separated by single
// dots, nothing before or after. Forms that the system's own conversion would read as
// something else are refused: "192.168.001.010" stays decimal (192.168.1.10), "192.168.1"
// (three parts), "10.0.0.5:80" (a port), "0x0a.0.0.1" (hex), " 10.0.0.1" (blanks), "1.2.3.4."
// are not addresses. 0.0.0.0 reads as the unset address. Pure function; any thread.
//
//   IpAddress a;
//   parseDottedQuad("10.77.0.20", a);   // true, a == IpAddress::fromHostOrder(0x0A4D0014)
//   parseDottedQuad("10.77.0.256", a);  // false, a unchanged
#include <string_view>

#include "source/src/devices/IpAddress.h"

namespace lanvo {

// True and `out` set when `text` is four decimal octets; false with `out` unchanged otherwise.
bool parseDottedQuad(std::string_view text, IpAddress& out);

}  // namespace lanvo
