/*
 * Builds scheme, host and port from the entry, then the login: the class default first, so that
 * given credentials are applied over it.
 */
#include "source/src/config/DeviceUrl.h"

namespace lanvo {

UrlParts deviceUrlParts(const DeviceEntry& entry, const DeviceCredentials* credentials) {
  UrlParts parts;
  parts.scheme = "http";
  parts.host = entry.currentIp.toString();
  parts.port = std::to_string(entry.httpPort);
  if (entry.deviceClass == kServiceLoginClass) parts.user = "techuser";
  if (credentials != nullptr) applyCredentials(parts, *credentials, entry.deviceClass);
  return parts;
}

}  // namespace lanvo
