/*
 * Reads three profile fields from nmcli's terse text and builds the arguments that write them
 * back. The parser takes the fields in any order and skips lines it does not know; the restore
 * sets all three in one modify.
 */
#include "tools/netsh/ProfileSnapshot.h"

#include "platform/NetworkManager.h"

namespace lanvo::netsh {

const char* const kProfileFields = "ipv4.method,ipv4.addresses,ipv4.gateway";

std::optional<ProfileSnapshot> parseProfileSnapshot(std::string_view text) {
  ProfileSnapshot s;
  bool method = false, addresses = false, gateway = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Field names hold no ':', so the first one ends the name.
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    std::string value = platform::nm::unescapeTerse(line.substr(colon + 1));
    if (value == "--") value.clear();  // how nmcli prints an empty value outside terse mode
    if (key == "ipv4.method") {
      s.method = value;
      method = true;
    } else if (key == "ipv4.addresses") {
      s.addresses = value;
      addresses = true;
    } else if (key == "ipv4.gateway") {
      s.gateway = value;
      gateway = true;
    }
  }
  // The flags tell a missing field from an empty one: an empty gateway is a valid value to
  // restore, while an empty method counts as unread.
  if (!method || !addresses || !gateway || s.method.empty()) return std::nullopt;
  return s;
}

std::vector<std::string> restoreProfileArgs(const ProfileSnapshot& s,
                                            const std::string& connection) {
  // Empty values stay in the list as empty arguments; leaving them out would keep the failed
  // change's address or gateway in the profile.
  return {"connection", "modify",         "id",        connection,     "ipv4.method",
          s.method,     "ipv4.addresses", s.addresses, "ipv4.gateway", s.gateway};
}

}  // namespace lanvo::netsh
