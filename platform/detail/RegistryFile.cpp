/*
 * Converts registry values to text, one `"name"=value` line each, and key names to folder names,
 * and back. On the way out, control bytes inside quotes are escaped, so a line feed in a name or
 * text never stands raw in the file. That is what lets `parseValues` cut the text at line feeds
 * before `parseLine` looks at any quotes. Nothing is shared between calls.
 */
#include "platform/detail/RegistryFile.h"

#include <cstdio>

namespace platform::registry::detail {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The prefix picks the form: byte 0x0a becomes `\x0a` after a backslash and `%0a` after a percent
// sign.
void appendHex(std::string& out, char prefix, unsigned char c) {
  static const char digits[] = "0123456789abcdef";
  out += prefix;
  if (prefix == '\\') out += 'x';
  out += digits[c >> 4];
  out += digits[c & 15];
}

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    // Unsigned, because where char is signed a byte from 0x80 up would be negative, pass the `<
    // 0x20` test and be escaped; as it is, UTF-8 text stays readable.
    unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7f) {
      appendHex(out, '\\', c);
    } else {
      out += ch;
    }
  }
  out += '"';
}

// Reads a quoted text at `pos`; moves `pos` past the closing quote. False on malformed input.
bool readQuoted(std::string_view line, std::size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  while (pos < line.size()) {
    char ch = line[pos++];
    if (ch == '"') return true;
    if (ch != '\\') {
      out += ch;
      continue;
    }
    if (pos >= line.size()) return false;
    char e = line[pos++];
    if (e == '\\' || e == '"') {
      out += e;
    } else if (e == 'x' && pos + 2 <= line.size() && hexDigit(line[pos]) >= 0 &&
               hexDigit(line[pos + 1]) >= 0) {
      // Exactly two digits belong to the escape, so `\x411` reads as "A" followed by "1".
      out += static_cast<char>(hexDigit(line[pos]) * 16 + hexDigit(line[pos + 1]));
      pos += 2;
    } else {
      return false;
    }
  }
  return false;
}

// May leave `nv` half filled when it returns false, so the caller must drop it then.
bool parseLine(std::string_view line, NamedValue& nv) {
  std::size_t pos = 0;
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  if (!readQuoted(line, pos, nv.name)) return false;
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  if (pos < line.size() && line[pos] == '"') {
    nv.value.type = ValueType::String;
    if (!readQuoted(line, pos, nv.value.text)) return false;
  } else if (line.substr(pos, 6) == "dword:") {
    pos += 6;
    std::uint32_t v = 0;
    int digits = 0;
    while (pos < line.size() && hexDigit(line[pos]) >= 0) {
      // Eight hex digits fill 32 bits; a ninth rejects the line instead of overflowing. `dword:1f`
      // gives 1 * 16 + 15 = 31.
      if (++digits > 8) return false;
      v = v * 16 + static_cast<std::uint32_t>(hexDigit(line[pos++]));
    }
    if (digits == 0) return false;
    nv.value.type = ValueType::DWord;
    nv.value.dword = v;
  } else {
    return false;
  }
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
  // Trailing blanks and the '\r' of a CRLF file are skipped by now; anything else left over
  // rejects the whole line.
  return pos == line.size();
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::vector<NamedValue> parseValues(std::string_view text) {
  std::vector<NamedValue> values;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a line feed still counts: `pos` then becomes size + 1 and ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    NamedValue nv;
    if (!parseLine(line, nv)) continue;
    // A name given twice: the later line wins, as when it had been set twice.
    bool replaced = false;
    for (NamedValue& old : values) {
      if (sameName(old.name, nv.name)) {
        // The entry keeps its place and the spelling of its first name; only the value changes.
        old.value = nv.value;
        replaced = true;
        break;
      }
    }
    if (!replaced) values.push_back(std::move(nv));
  }
  return values;
}

std::string formatValues(const std::vector<NamedValue>& values) {
  std::string out;
  for (const NamedValue& nv : values) {
    appendQuoted(out, nv.name);
    out += '=';
    if (nv.value.type == ValueType::String) {
      appendQuoted(out, nv.value.text);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "dword:%08x", nv.value.dword);
      out += buf;
    }
    out += '\n';
  }
  return out;
}

// '%' is encoded too, or a name that really contains "%2f" would decode to a slash. "a/b" becomes
// "a%2fb" and ".." becomes "%2e.", which no longer means the parent folder.
std::string encodeKeyName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '%' || c == '/' || c < 0x20 || c == 0x7f || (i == 0 && c == '.'))
      appendHex(out, '%', c);
    else out += name[i];
  }
  return out;
}

std::string decodeKeyName(std::string_view folder) {
  std::string out;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    // A '%' without two hex digits behind it is kept as it stands, so decoding never fails.
    if (folder[i] == '%' && i + 2 < folder.size() && hexDigit(folder[i + 1]) >= 0 &&
        hexDigit(folder[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(folder[i + 1]) * 16 + hexDigit(folder[i + 2]));
      i += 2;
    } else {
      out += folder[i];
    }
  }
  return out;
}

}  // namespace platform::registry::detail
