#include "source/src/devices/DeviceDetails.h"

#include <algorithm>
#include <cstring>

#include "source/src/devices/Utf8.h"

namespace lanvo {

DeviceDetails DeviceDetails::fromXml(std::string_view xml) {
  DeviceDetails d;
  if (std::size_t zero = xml.find('\0'); zero != std::string_view::npos) xml = xml.substr(0, zero);
  std::size_t pos = xml.find("<device>");
  if (pos == std::string_view::npos) return d;
  ++pos;  // "device" itself is not an element of the map

  // Flat scan: outside a tag, "<x" opens a name that runs to '>', its value runs to the next
  // '<', which is consumed too (so a closing tag or a first child element is skipped).
  std::vector<std::pair<std::string, std::string>> raw;
  const std::size_t n = xml.size();
  while (pos < n) {
    if (xml[pos] != '<') {
      ++pos;
      continue;
    }
    if (pos + 1 < n && xml[pos + 1] == '/') {
      ++pos;
      continue;
    }
    std::size_t close = xml.find('>', pos + 1);
    if (close == std::string_view::npos) break;
    std::size_t end = xml.find('<', close + 1);
    if (end == std::string_view::npos) break;  // a value never ended: the text was cut
    raw.emplace_back(canonicalUtf8(xml.substr(pos + 1, close - pos - 1)),
                     canonicalUtf8(xml.substr(close + 1, end - close - 1)));
    pos = end + 1;
  }

  // Later equal names overwrite earlier ones: keep the last of each run after a stable sort.
  std::stable_sort(raw.begin(), raw.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  d.elements_.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (i + 1 < raw.size() && raw[i + 1].first == raw[i].first) continue;
    d.elements_.push_back(std::move(raw[i]));
  }
  return d;
}

const std::string* DeviceDetails::find(std::string_view name) const {
  auto it = std::lower_bound(elements_.begin(), elements_.end(), name,
                             [](const auto& e, std::string_view n) { return std::string_view(e.first) < n; });
  if (it == elements_.end() || it->first != name) return nullptr;
  return &it->second;
}

std::wstring DeviceDetails::value(std::wstring_view name) const {
  bool lossless = true;
  std::string key = wideToUtf8(name, &lossless);
  if (!lossless) return {};  // no stored name holds such a character
  const std::string* v = find(key);
  return v ? utf8ToWide(*v) : std::wstring();
}

std::string DeviceDetails::text(std::string_view name) const {
  const std::string* v = find(canonicalUtf8(name));
  return v ? *v : std::string();
}

bool DeviceDetails::has(std::string_view name) const { return find(canonicalUtf8(name)) != nullptr; }

std::map<std::wstring, std::wstring> DeviceDetails::toMap() const {
  std::map<std::wstring, std::wstring> m;
  for (const auto& [k, v] : elements_) m.emplace(utf8ToWide(k), utf8ToWide(v));
  return m;
}

}  // namespace lanvo
