#include "source/src/config/DeviceCredentials.h"

#include "protocol/transport/Url.h"
#include "source/src/devices/DeviceClass.h"
#include "source/src/devices/Translate.h"

namespace lanvo {

namespace {

bool isControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

bool isAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// "The password has 50 characters; a device takes at most 43." Lengths count bytes, as the
// device does; for text beyond ASCII the message says so. In the user's language (the hook).
std::string tooLong(bool password, const std::string& text, std::size_t limit) {
  const std::string count = std::to_string(text.size());
  const std::string most = std::to_string(limit);
  const std::size_t n = text.size();
  if (isAscii(text))
    return password
               ? translatedPlural("The password has %s character; a device takes at most %s.",
                                  "The password has %s characters; a device takes at most %s.", n,
                                  {count, most})
               : translatedPlural("The user name has %s character; a device takes at most %s.",
                                  "The user name has %s characters; a device takes at most %s.", n,
                                  {count, most});
  return password
             ? translatedPlural("The password takes %s byte in UTF-8; a device takes at most %s.",
                                "The password takes %s bytes in UTF-8; a device takes at most %s.",
                                n, {count, most})
             : translatedPlural("The user name takes %s byte in UTF-8; a device takes at most %s.",
                                "The user name takes %s bytes in UTF-8; a device takes at most %s.",
                                n, {count, most});
}

}  // namespace

std::string credentialsProblem(const DeviceCredentials& c) {
  for (char ch : c.user) {
    if (isControl(ch)) return translated("The user name contains a control character.");
    if (ch == ':' || ch == '@' || ch == '/')
      return translated("The user name cannot contain ':', '@' or '/'.");
  }
  if (c.user.size() > kMaxUserBytes) return tooLong(false, c.user, kMaxUserBytes);
  for (char ch : c.password) {
    if (isControl(ch))
      return translated("The password contains a control character (such as a line break).");
    if (ch == '@')
      return translated("The password cannot contain '@': a device URL cannot carry it.");
  }
  if (c.password.size() > kMaxPasswordBytes) return tooLong(true, c.password, kMaxPasswordBytes);
  return {};
}

std::string defaultUserFor(std::int32_t deviceClass) {
  return deviceClass == kServiceLoginClass ? "techuser" : zebplus::detail::Url::kDefaultUser;
}

void applyCredentials(UrlParts& parts, const DeviceCredentials& credentials,
                      std::int32_t deviceClass) {
  parts.user = credentials.user.empty() ? defaultUserFor(deviceClass) : credentials.user;
  parts.password = credentials.password;
}

}  // namespace lanvo
