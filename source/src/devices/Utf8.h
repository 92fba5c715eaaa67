#pragma once
// UTF-8 <-> wide string conversion for texts that come from devices.
//
// Device texts arrive in whatever encoding the device uses; they are read as UTF-8. Every
// malformed sequence (bad lead byte, truncated sequence, overlong form, surrogate, value above
// U+10FFFF) becomes one U+FFFD, so any byte string converts safely. wchar_t is 32 bits here.
#include <string>
#include <string_view>

namespace lanvo {

std::wstring utf8ToWide(std::string_view bytes);

// No byte above 0x7F: such a text is the same in every form above.
bool isAscii(std::string_view bytes);

// Code points that cannot be encoded (surrogates, above U+10FFFF) become U+FFFD; `lossless`
// (when given) tells whether that happened.
std::string wideToUtf8(std::wstring_view text, bool* lossless = nullptr);

// The byte string as it reads after a round trip through wide characters: unchanged for valid
// UTF-8, malformed sequences replaced by U+FFFD.
std::string canonicalUtf8(std::string_view bytes);

// Whether the text holds a control character: C0 (below U+0020), DEL or C1 (U+0080 to
// U+009F). Such characters drive a terminal (ESC, CSI); a name or message must not hold them.
bool hasControlCharacter(std::string_view utf8);
bool isControlCharacter(char32_t c);

// The text as canonical UTF-8 with every control character (as above) replaced by '?', for
// output that a person reads: whatever a device or a file holds, it cannot drive the terminal.
std::string withoutControls(std::string_view utf8);

// Whether the character is invisible yet moves or reorders what follows on the screen: the
// bidirectional marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) and the zero-width characters (U+180E, U+200B to U+200D, U+2060 to
// U+2064, U+FEFF).
bool isInvisibleFormat(char32_t c);

// For a terminal: withoutControls, and every invisible format character (as above) replaced
// by '?' too, so that a device's name cannot reorder or shift a table's columns.
std::string terminalText(std::string_view utf8);

}  // namespace lanvo
