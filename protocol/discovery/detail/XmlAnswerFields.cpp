#include "protocol/discovery/detail/XmlAnswerFields.h"

#include <cstring>

namespace zebplus::detail {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text behind `tag`, up to the next '<' or the end; npos-free: absent gives found=false.
bool elementText(std::string_view all, std::string_view tag, std::string_view& text) {
  std::size_t at = all.find(tag);
  if (at == std::string_view::npos) return false;
  std::string_view rest = all.substr(at + tag.size());
  text = rest.substr(0, rest.find('<'));
  return true;
}

// Strict dotted quad, surrounding white space allowed; anything else reads as 0.
std::uint32_t parseAddress(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && isSpace(t[i])) ++i;
  unsigned char bytes[4];
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= t.size() || t[i] != '.') return 0;
      ++i;
    }
    int digits = 0;
    unsigned value = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(t[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return 0;
    bytes[part] = static_cast<unsigned char>(value);
  }
  while (i < t.size() && isSpace(t[i])) ++i;
  if (i != t.size()) return 0;
  std::uint32_t address;
  std::memcpy(&address, bytes, 4);
  return address;
}

// "%2x-%2x-%2x-%2x-%2x-%2x": each field skips white space and takes one or two hex digits;
// reading stops at the first mismatch, like the scanf family.
int parseMac(std::string_view t, unsigned char mac[6]) {
  std::size_t i = 0;
  int fields = 0;
  for (; fields < 6; ++fields) {
    if (fields > 0) {
      if (i >= t.size() || t[i] != '-') break;
      ++i;
    }
    while (i < t.size() && isSpace(t[i])) ++i;
    int value = 0, digits = 0;
    while (digits < 2 && i < t.size() && hexValue(t[i]) >= 0) {
      value = value * 16 + hexValue(t[i]);
      ++i;
      ++digits;
    }
    if (digits == 0) break;
    mac[fields] = static_cast<unsigned char>(value);
  }
  return fields;
}

// The decimal number behind the tag; unset when there is none or it exceeds 16 bits.
bool parsePort(std::string_view t, std::uint16_t& port) {
  std::size_t i = 0;
  while (i < t.size() && isSpace(t[i])) ++i;
  unsigned long value = 0;
  int digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    value = value * 10 + static_cast<unsigned long>(t[i] - '0');
    if (value > 0xFFFF) return false;
    ++i;
    ++digits;
  }
  if (digits == 0) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

XmlAnswerFields XmlAnswerFields::read(const unsigned char* data, std::size_t length) {
  XmlAnswerFields f;
  if (data == nullptr || length == 0) return f;
  std::string_view all(reinterpret_cast<const char*>(data), length);
  std::string_view text;
  if (elementText(all, "<unitIPAddress>", text)) f.address = parseAddress(text);
  if (elementText(all, "<HTTPPort>", text)) {
    std::uint16_t port;
    if (parsePort(text, port)) f.httpPort = port;
  }
  if (elementText(all, "<physAddress>", text)) {
    f.hasMacElement = true;
    f.macText = text;
    f.macFields = parseMac(text, f.mac);
  }
  return f;
}

}  // namespace zebplus::detail
