/*
 * Looks for the right to change network settings in order of cost: the effective uid, then the
 * capability mask in /proc/self/status, and only when both say no a question to NetworkManager,
 * which means running nmcli.
 */
#include "platform/Privileges.h"

#include <linux/capability.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/NetworkManager.h"

namespace platform {
namespace privileges {

bool statusHasNetAdmin(std::string_view statusText) {
  constexpr std::string_view kTag = "CapEff:";
  std::size_t pos = 0;
  while (pos < statusText.size()) {
    std::size_t end = statusText.find('\n', pos);
    if (end == std::string_view::npos) end = statusText.size();
    std::string_view line = statusText.substr(pos, end - pos);
    pos = end + 1;
    if (line.substr(0, kTag.size()) != kTag) continue;
    line.remove_prefix(kTag.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    unsigned long long mask = 0;
    int digits = 0;
    for (char c : line) {
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      // Sixteen hex digits fill the 64-bit mask; a seventeenth ends the loop before it could shift
      // the top bits out.
      if (d < 0 || ++digits > 16) break;
      mask = mask * 16 + static_cast<unsigned>(d);
    }
    // CAP_NET_ADMIN is bit 12, so a mask of 0000000000001000 gives true. A tag without digits
    // after it gives false.
    return digits > 0 && (mask >> CAP_NET_ADMIN) & 1u;
  }
  return false;
}

bool processHasNetAdmin() {
  if (::geteuid() == 0) return true;
  // If the file cannot be opened, the text stays empty and the answer is false.
  std::ifstream in("/proc/self/status");
  std::stringstream text;
  text << in.rdbuf();
  return statusHasNetAdmin(text.str());
}

}  // namespace privileges

bool mayChangeNetworkSettings() {
  if (privileges::processHasNetAdmin()) return true;
  std::optional<std::string> answer =
      nm::permission("org.freedesktop.NetworkManager.settings.modify.system");
  return answer && (*answer == "yes" || *answer == "auth");
}

}  // namespace platform
