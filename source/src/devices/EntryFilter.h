#pragma once
// The device list's filter: a text typed by the user, matched without regard to letter case
// against what a row shows (displayed name, type, current address, new address). '*' stands
// for any run of characters and '?' for exactly one; the text may occur anywhere. An unset
// new address reads as 0.0.0.0, so "0.0.0.0" finds the rows without one. The MAC address is
// not searched.
//
//   EntryFilter f(L"10.0.?.5");
//   f.matches(row)   // true for a row at 10.0.1.5, false for one at 10.0.12.5
#include <string>
#include <string_view>

#include "source/src/devices/DeviceEntry.h"

namespace lanvo {

// Whole-text wildcard match: '*' any run (also empty), '?' exactly one character; every other
// character stands for itself. Case-sensitive.
bool wildcardMatch(std::wstring_view pattern, std::wstring_view text);

// Lower case, character by character (the C library's towlower).
std::wstring lowerCase(std::wstring_view text);

class EntryFilter {
 public:
  explicit EntryFilter(std::wstring_view text);

  // An empty filter lets every row through.
  bool empty() const { return pattern_.empty(); }
  bool matches(const DeviceEntry& entry) const;

 private:
  bool matchesText(std::wstring_view text) const;

  std::wstring pattern_;  // lower case, enclosed in '*'; empty for no filter
};

}  // namespace lanvo
