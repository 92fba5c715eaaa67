#pragma once
// parseMacText: the one strict reading of a MAC address that a user types or a plan file
// holds (the command line, plan files, site files).
//
//   MacAddress m;
//   parseMacText("00-1b-2c-3d-4e-5f", m);   // true
//   parseMacText("00:1B:2C:3D:4E:5F", m);   // true
//   parseMacText("00-1b:2c-3d-4e-5f", m);   // false: mixed separators; m unchanged
#include <string_view>

#include "source/src/devices/MacAddress.h"

namespace lanvo {

// Six groups of one or two hex digits, all separated by '-' or all by ':'; not all zeros.
// `out` is changed only on success.
bool parseMacText(std::string_view text, MacAddress& out);

}  // namespace lanvo
