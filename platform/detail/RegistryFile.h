#pragma once
// The text form of one emulated registry key's values and of its folder name.
//
// Internal to the registry emulation (platform/Registry.cpp) and its tests. `parseValues`
// reads what `formatValues` writes and skips lines it does not understand, so a file edited
// by hand never makes a key unreadable.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace platform::registry::detail {

struct NamedValue {
  std::string name;
  Value value;
};

std::vector<NamedValue> parseValues(std::string_view text);
std::string formatValues(const std::vector<NamedValue>& values);

// Key name <-> folder name ('%', '/', a leading '.' and control bytes as %HH).
std::string encodeKeyName(std::string_view name);
std::string decodeKeyName(std::string_view folder);

// ASCII case-insensitive equality, the registry's rule for key and value names.
bool sameName(std::string_view a, std::string_view b);

}  // namespace platform::registry::detail
