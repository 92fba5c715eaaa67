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
#include <cstdint>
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
  // The same into this object, reusing its storage (for reading many descriptions in a row).
  void assign(std::string_view xml);

  // The element's text as a wide string; empty when the name does not occur.
  std::wstring value(std::wstring_view name) const;
  // The element's text as bytes of the system code page (UTF-8 here), for reading numbers.
  std::string text(std::string_view name) const { return std::string(view(name)); }
  // The same without a copy; valid while this object lives unchanged.
  std::string_view view(std::string_view name) const;
  bool has(std::string_view name) const;

  // All pairs as wide strings, ordered by name.
  std::map<std::wstring, std::wstring> toMap() const;

 private:
  struct Element {
    std::uint32_t name, nameLength, value, valueLength;  // offsets into text_
  };
  std::string_view slice(std::uint32_t at, std::uint32_t length) const {
    return std::string_view(text_).substr(at, length);
  }
  const Element* find(std::string_view name) const;

  // The scanned text as canonical UTF-8 (malformed sequences replaced), so byte equality of
  // names is equality of their wide forms. Elements are offsets into it (they survive copies
  // and moves), in text order; a lookup takes the last one of a name.
  std::string text_;
  std::vector<Element> elements_;
};

}  // namespace lanvo
