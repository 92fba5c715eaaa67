/*
 * Works out a device's comparison key and a site's counts per type and of failed runs from the
 * plain Site values.
 */
#include "source/src/site/Site.h"

namespace lanvo {

std::string siteKey(const std::string& mac, const std::string& ip) {
  if (!mac.empty() && mac != kUnknownMac) return mac;
  return "ip " + ip;
}

std::vector<TypeCount> devicesPerType(const Site& site) {
  std::vector<TypeCount> counts;
  for (const SiteDevice& d : site.devices) {
    // A linear search keeps the types in order of first appearance.
    auto it = counts.begin();
    while (it != counts.end() && it->type != d.type) ++it;
    if (it == counts.end()) counts.push_back({d.type, 1});
    else ++it->devices;
  }
  return counts;
}

int failuresOf(const Site& site) {
  int n = 0;
  for (const SiteDevice& d : site.devices)
    if (d.lastRun.known && !d.lastRun.done) ++n;
  return n;
}

}  // namespace lanvo
