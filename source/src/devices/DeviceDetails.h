#pragma once
// DeviceDetails: one device's description text reduced to a map from element name to element
// text.
//
// The scanner hands over each device's XML exactly as the device sent it. This is not an XML
// parser: it is a flat scan that starts at "<device>" and pairs every opening tag with the
// text that follows it up to the next '<'. Closing tags are skipped, a later equal name
// overwrites an earlier one, an element whose content starts with a child element gets an
// empty value (and that child is lost), attributes become part of the name, and no entity is
// decoded. Names and values are read as UTF-8. Missing names read as the empty string.
// Plain value; used by the device list on the GUI thread and by the details view.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanvo {

class DeviceDetails {
 public:
  DeviceDetails() = default;

  // Scans `xml` (a byte string; scanning stops at the first zero byte).
  static DeviceDetails fromXml(std::string_view xml);

  // The element's text as a wide string; empty when the name does not occur.
  std::wstring value(std::wstring_view name) const;
  // The element's text as bytes of the system code page (UTF-8 here), for reading numbers.
  std::string text(std::string_view name) const;
  bool has(std::string_view name) const;

  std::size_t size() const { return elements_.size(); }
  bool empty() const { return elements_.empty(); }
  // All pairs as wide strings, ordered by name.
  std::map<std::wstring, std::wstring> toMap() const;

 private:
  const std::string* find(std::string_view name) const;

  // Sorted by name, one pair per name; names and values as canonical UTF-8, so byte equality
  // of names is equality of their wide forms.
  std::vector<std::pair<std::string, std::string>> elements_;
};

}  // namespace lanvo
