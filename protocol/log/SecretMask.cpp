#include "protocol/log/SecretMask.h"

#include <cctype>

namespace zebplus::detail {
namespace {

bool isBase64Char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "Basic <token>" after a header name, in any letter case.
void maskBasic(std::string& s) {
  static constexpr std::string_view kWord = "basic ";
  for (std::size_t i = 0; i + kWord.size() <= s.size(); ++i) {
    bool hit = true;
    for (std::size_t k = 0; k < kWord.size() && hit; ++k) {
      hit = std::tolower(static_cast<unsigned char>(s[i + k])) == kWord[k];
    }
    if (!hit) continue;
    // Only the header form "...: Basic <token>"; the plain word "basic" in a text is no secret.
    std::size_t before = i;
    while (before > 0 && s[before - 1] == ' ') --before;
    if (before == 0 || s[before - 1] != ':') continue;
    std::size_t from = i + kWord.size();
    while (from < s.size() && s[from] == ' ') ++from;
    std::size_t to = from;
    while (to < s.size() && isBase64Char(s[to])) ++to;
    if (to > from) s.replace(from, to - from, "********");
    i = from;
  }
}

// "+user:password+" (no line break inside, at most 128 characters).
void maskPlainLogin(std::string& s) {
  static constexpr std::size_t kMaxLen = 128;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '+') continue;
    std::size_t j = i + 1;
    bool colon = false;
    while (j < s.size() && j - i <= kMaxLen && s[j] != '+' && s[j] != '\n') {
      colon = colon || s[j] == ':';
      ++j;
    }
    if (j < s.size() && s[j] == '+' && colon) {
      s.replace(i + 1, j - i - 1, "***");
      i += 4;  // past "+***"; the closing '+' may not open another match
    }
  }
}

// "user:password@host": the password between the userinfo's first ':' and the '@'.
void maskUserInfo(std::string& s) {
  for (std::size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at + 1)) {
    std::size_t start = at;
    while (start > 0 && !isSpace(s[start - 1]) && s[start - 1] != '"' && s[start - 1] != '\'' &&
           s[start - 1] != '<' && s[start - 1] != '(' &&
           !(start >= 2 && s[start - 1] == '/' && s[start - 2] == '/')) {
      --start;
    }
    // A password may hold spaces or quotes, which stop the scan above early; behind a
    // "scheme://" on the same line the userinfo starts right after it.
    const std::size_t scheme = s.rfind("://", at);
    if (scheme != std::string::npos && scheme + 3 < start && s.find('\n', scheme) > at &&
        s.find('@', scheme) == at)
      start = scheme + 3;
    std::size_t colon = s.find(':', start);
    if (colon == std::string::npos || colon >= at) continue;
    s.replace(colon + 1, at - colon - 1, "***");
    at = colon + 4;  // the '@' moved
  }
}

}  // namespace

std::string maskSecrets(std::string_view text) {
  std::string s(text);
  // Cheap test first: most lines carry none of the markers.
  bool basic = false;
  bool plus = false;
  bool at = false;
  for (char c : s) {
    basic = basic || c == 'B' || c == 'b';
    plus = plus || c == '+';
    at = at || c == '@';
  }
  if (basic) maskBasic(s);
  if (plus) maskPlainLogin(s);
  if (at) maskUserInfo(s);
  return s;
}

bool isLoginRequest(std::uint32_t command, std::uint8_t actionByte) {
  return command == kLoginCommand && actionByte != 0xFF && (actionByte & 0x0F) == 0;
}

void maskLoginPayload(unsigned char* payload, std::size_t length) {
  if (length <= 8) return;
  std::size_t count = (static_cast<std::size_t>(payload[6]) << 8) | payload[7];
  std::size_t from = 8 + 2 * count;
  if (from > length) from = 8;
  for (std::size_t i = from; i < length; ++i) payload[i] = '*';
}

}  // namespace zebplus::detail
