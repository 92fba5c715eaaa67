#include "source/src/devices/EntryFilter.h"

#include <cwctype>

#include "source/src/devices/EntryOrder.h"

namespace lanvo {

bool wildcardMatch(std::wstring_view pattern, std::wstring_view text) {
  // Greedy walk that remembers the last '*': on a mismatch the star swallows one more
  // character and the rest is tried again. Linear for patterns with one star on each side
  // (the filter's case), never exponential.
  std::size_t p = 0, t = 0;
  std::size_t starP = std::wstring_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (starP != std::wstring_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

std::wstring lowerCase(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

EntryFilter::EntryFilter(std::wstring_view text) {
  if (!text.empty()) pattern_ = L"*" + lowerCase(text) + L"*";
}

bool EntryFilter::matchesText(std::wstring_view text) const {
  return wildcardMatch(pattern_, lowerCase(text));
}

namespace {
std::wstring addressText(const IpAddress& ip) {
  std::string s = ip.toString();
  return std::wstring(s.begin(), s.end());  // plain ASCII
}
}  // namespace

bool EntryFilter::matches(const DeviceEntry& entry) const {
  if (pattern_.empty()) return true;
  return matchesText(displayedName(entry)) || matchesText(entry.type) ||
         matchesText(addressText(entry.currentIp)) || matchesText(addressText(entry.newIp));
}

}  // namespace lanvo
