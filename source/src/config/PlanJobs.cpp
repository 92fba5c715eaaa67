#include "source/src/config/PlanJobs.h"

#include "source/src/config/UrlParts.h"

namespace lanvo {

std::string deviceUrl(const DeviceEntry& row) {
  UrlParts parts;
  parts.scheme = "http";
  parts.host = row.currentIp.toString();
  parts.port = std::to_string(static_cast<unsigned>(row.httpPort));
  if (row.deviceClass == 4) parts.user = "techuser";
  return parts.join();
}

std::vector<std::size_t> addPlanJobs(ConfigJobManager& manager, const DeviceList& list, const IpAddress& mask,
                                     const IpAddress& gateway, const IpAddress& dns) {
  const bool manual = list.manualMode() == 1;
  if (manual) manager.setNetwork(mask, gateway, dns);
  std::vector<std::size_t> added;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DeviceEntry& row = list.entry(i);
    if (!row.checked && row.newName.empty()) continue;
    if (manager.addJob(row.checked, row.mac, deviceUrl(row), row.newName, manual ? row.newIp : IpAddress()))
      added.push_back(i);
  }
  return added;
}

}  // namespace lanvo
