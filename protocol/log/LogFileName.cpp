#include "protocol/log/LogFileName.h"

#include <cstdio>
#include <string_view>

namespace zebplus::detail {
namespace {

constexpr std::size_t kMaxNameChars = 63;

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool portNeedsSuffix(const ConnectionLog& log) {
  if (log.serverSide) return false;
  return log.port != 80 && log.port != 443 && log.port != 1756;
}

}  // namespace

std::string logNamePart(const ConnectionLog& log) {
  if (log.ipv4 != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", static_cast<int>((log.ipv4 >> 24) & 0xFF),
                  static_cast<int>((log.ipv4 >> 16) & 0xFF),
                  static_cast<int>((log.ipv4 >> 8) & 0xFF), static_cast<int>(log.ipv4 & 0xFF));
    return buf;
  }
  // A host text has no '@'; should a URL text with credentials stand in for it, its password
  // must not end up in a file name.
  std::string_view host = log.host;
  if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  std::string name(host.substr(0, kMaxNameChars));
  for (char& c : name) {
    if (!isAsciiAlnum(c)) c = '_';
  }
  return name;
}

std::string logFilePath(const std::string& directory, const std::string& dayFolder,
                        const ConnectionLog& log) {
  std::string path = directory + "/" + dayFolder + logNamePart(log);
  if (portNeedsSuffix(log)) path += "_" + std::to_string(log.port);
  path += ".log";
  return path;
}

}  // namespace zebplus::detail
