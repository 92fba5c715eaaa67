/*
 * Joins URL parts into text and splits text back into parts. split works from left to right on a
 * view that shrinks with each part found: scheme, login, host, port, and what remains is the path.
 */
#include "source/src/config/UrlParts.h"

namespace lanvo {

std::string UrlParts::join() const {
  std::string text;
  if (!scheme.empty()) text += scheme + "://";
  if (!user.empty()) {
    text += user;
    // A password is written only after a user; without a user it is dropped.
    if (!password.empty()) text += ":" + password;
    text += "@";
  }
  text += host;
  if (!port.empty()) text += ":" + port;
  text += path;
  return text;
}

namespace {

// The first ':' of `text`, or, when it has none, the first '/'.
std::size_t firstColonElseSlash(std::string_view text) {
  std::size_t at = text.find(':');
  return at != std::string_view::npos ? at : text.find('/');
}

}  // namespace

UrlParts UrlParts::split(std::string_view text) {
  UrlParts parts;
  std::string_view rest = text;
  std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && rest.substr(colon + 1, 2) == "//") {
    parts.scheme = rest.substr(0, colon);
    rest.remove_prefix(colon + 3);
  }
  std::size_t at = rest.find('@');
  if (at != std::string_view::npos) {
    std::string_view login = rest.substr(0, at);
    std::size_t cut = firstColonElseSlash(login);
    if (cut != std::string_view::npos) {
      parts.user = login.substr(0, cut);
      parts.password = login.substr(cut + 1);
    } else {
      parts.user = login;
    }
    rest.remove_prefix(at + 1);
  }
  std::size_t end = firstColonElseSlash(rest);
  if (end == std::string_view::npos) {
    parts.host = rest;
    return parts;
  }
  parts.host = rest.substr(0, end);
  rest.remove_prefix(end);
  if (rest.front() == ':') {
    rest.remove_prefix(1);
    std::size_t slash = rest.find('/');
    // Without a slash the count is npos, so the port takes all that is left.
    parts.port = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  parts.path = rest;
  return parts;
}

}  // namespace lanvo
