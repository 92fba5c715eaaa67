#include "source/src/devices/DeviceDetails.h"

#include <algorithm>
#include <cstring>

#include "source/src/devices/Utf8.h"

namespace lanvo {

DeviceDetails DeviceDetails::fromXml(std::string_view xml) {
  DeviceDetails d;
  d.assign(xml);
  return d;
}

void DeviceDetails::assign(std::string_view xml) {
  DeviceDetails& d = *this;
  d.text_.clear();
  d.elements_.clear();
  if (std::size_t zero = xml.find('\0'); zero != std::string_view::npos) xml = xml.substr(0, zero);
  std::size_t pos = xml.find("<device>");
  if (pos == std::string_view::npos) return;
  // Replacing malformed sequences never adds or removes an ASCII byte, so converting the
  // whole text first gives the same pairs as converting each name and value.
  std::string_view body = xml.substr(pos + 1);  // "device" itself is not an element of the map
  if (isAscii(body)) d.text_.assign(body);
  else d.text_ = canonicalUtf8(body);
  const std::string_view text = d.text_;

  // Flat scan: outside a tag, "<x" opens a name that runs to '>', its value runs to the next
  // '<', which is consumed too (so a closing tag or a first child element is skipped).
  std::vector<Element>& out = d.elements_;
  const std::size_t n = text.size();
  pos = 0;
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    if (pos + 1 < n && text[pos + 1] == '/') {
      ++pos;
      continue;
    }
    std::size_t close = text.find('>', pos + 1);
    if (close == std::string_view::npos) break;
    std::size_t end = text.find('<', close + 1);
    if (end == std::string_view::npos) break;  // a value never ended: the text was cut
    out.push_back(Element{
        static_cast<std::uint32_t>(pos + 1), static_cast<std::uint32_t>(close - pos - 1),
        static_cast<std::uint32_t>(close + 1), static_cast<std::uint32_t>(end - close - 1)});
    pos = end + 1;
  }
}

// From the end, so that a later equal name overwrites an earlier one. A description holds a
// few dozen elements; the length test rejects nearly all of them without comparing bytes.
const DeviceDetails::Element* DeviceDetails::find(std::string_view key) const {
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
    if (it->nameLength == key.size() && slice(it->name, it->nameLength) == key) return &*it;
  return nullptr;
}

std::wstring DeviceDetails::value(std::wstring_view name) const {
  bool lossless = true;
  std::string key = wideToUtf8(name, &lossless);
  if (!lossless) return {};  // no stored name holds such a character
  const Element* e = find(key);
  return e ? utf8ToWide(slice(e->value, e->valueLength)) : std::wstring();
}

std::string_view DeviceDetails::view(std::string_view name) const {
  const Element* e = isAscii(name) ? find(name) : find(canonicalUtf8(name));
  return e ? slice(e->value, e->valueLength) : std::string_view();
}

bool DeviceDetails::has(std::string_view name) const {
  return (isAscii(name) ? find(name) : find(canonicalUtf8(name))) != nullptr;
}

std::map<std::wstring, std::wstring> DeviceDetails::toMap() const {
  std::map<std::wstring, std::wstring> m;
  for (const Element& e : elements_)
    m.insert_or_assign(utf8ToWide(slice(e.name, e.nameLength)),
                       utf8ToWide(slice(e.value, e.valueLength)));
  return m;
}

}  // namespace lanvo
