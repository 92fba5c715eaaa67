/*
 * Converts between UTF-8 and wide strings one code point at a time, and builds the
 * control-character filters on top of that. decodeOne and encodeOne do the bit work; the public
 * functions loop over them, with a shortcut for pure ASCII in several places. The filters decode
 * first, test whole characters and encode again, so their output is well-formed UTF-8 even for
 * broken input. Nothing is kept between calls.
 */
#include "source/src/devices/Utf8.h"

#include <cstdint>
#include <cstring>

namespace lanvo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`, advancing `i` past it (by one byte on malformed input).
char32_t decodeOne(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t cp, min;
  // C0 and C1 are left out because they could only start overlong forms of ASCII; leads above F4
  // would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + static_cast<std::size_t>(extra) >= s.size()) {  // truncated at the end
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 has a valid shape but decodes to 0,
  // below the 0x800 that three bytes must reach.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Does no checking of its own: callers pass decodeOne's result or a value already replaced, so
// surrogates and values above U+10FFFF do not get here.
void encodeOne(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Eight bytes at a time: device texts are long and nearly always plain ASCII.
bool isAscii(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    // memcpy allows reading from an unaligned address. The mask picks the top bit of each byte, so
    // byte order does not matter.
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

std::wstring utf8ToWide(std::string_view bytes) {
  if (isAscii(bytes)) return std::wstring(bytes.begin(), bytes.end());
  std::wstring out;
  // Enough for the whole result, since each code point uses up at least one byte.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) out += static_cast<wchar_t>(decodeOne(bytes, i));
  return out;
}

std::string wideToUtf8(std::wstring_view text, bool* lossless) {
  std::string out;
  out.reserve(text.size());
  bool ok = true;
  for (wchar_t w : text) {
    auto cp = static_cast<char32_t>(w);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      cp = kReplacement;
      ok = false;
    }
    encodeOne(cp, out);
  }
  if (lossless) *lossless = ok;
  return out;
}

std::string canonicalUtf8(std::string_view bytes) {
  if (isAscii(bytes)) return std::string(bytes);
  std::string out;
  // Only a first guess: a malformed byte grows into the three bytes of U+FFFD, and the string then
  // reallocates as needed.
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) encodeOne(decodeOne(bytes, i), out);
  return out;
}

bool isControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

namespace {
bool isControl(wchar_t c) { return isControlCharacter(static_cast<char32_t>(c)); }
}  // namespace

bool hasControlCharacter(std::string_view utf8) {
  // Decoding comes first because bytes 0x80 to 0x9F also occur inside ordinary characters: the
  // 0x82 in E2 82 AC is no control character.
  const std::wstring wide = utf8ToWide(utf8);
  for (wchar_t c : wide)
    if (isControl(c)) return true;
  return false;
}

std::string withoutControls(std::string_view utf8) {
  std::wstring wide = utf8ToWide(utf8);
  // One '?' per character keeps the number of code points unchanged.
  for (wchar_t& c : wide)
    if (isControl(c)) c = L'?';
  return wideToUtf8(wide);
}

bool isInvisibleFormat(char32_t c) {
  return c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

std::string terminalText(std::string_view utf8) {
  // ASCII holds no invisible format characters, the lowest being U+061C, so the control filter
  // alone is enough.
  if (isAscii(utf8)) return withoutControls(utf8);
  std::wstring wide = utf8ToWide(utf8);
  for (wchar_t& c : wide)
    if (isControl(c) || isInvisibleFormat(static_cast<char32_t>(c))) c = L'?';
  return wideToUtf8(wide);
}

}  // namespace lanvo
