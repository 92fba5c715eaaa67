#include "source/src/config/PlanJobs.h"

#include "source/src/config/DeviceUrl.h"

namespace lanvo {

std::string deviceUrl(const DeviceEntry& row, const DeviceCredentials* credentials) {
  return deviceUrlParts(row, credentials).join();
}

std::vector<std::size_t> addPlanJobs(ConfigJobManager& manager, const DeviceList& list,
                                     const IpAddress& mask, const IpAddress& gateway,
                                     const IpAddress& dns, const DeviceCredentials* credentials) {
  return addPlanJobs(manager, list, mask, gateway, dns, [credentials](const DeviceEntry&) {
    return credentials != nullptr ? std::optional<DeviceCredentials>(*credentials) : std::nullopt;
  });
}

std::vector<std::size_t> addPlanJobs(ConfigJobManager& manager, const DeviceList& list,
                                     const IpAddress& mask, const IpAddress& gateway,
                                     const IpAddress& dns, const LoginFor& loginFor) {
  const bool manual = list.addressMode() == lanvo::AddressMode::kManual;
  if (manual) manager.setNetwork(mask, gateway, dns);
  std::vector<std::size_t> added;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DeviceEntry& row = list.entry(i);
    if (!row.checked && row.newName.empty()) continue;
    const std::optional<DeviceCredentials> login = loginFor ? loginFor(row) : std::nullopt;
    if (manager.addJob(row.checked, row.mac, deviceUrl(row, login ? &*login : nullptr), row.newName,
                       manual ? row.newIp : IpAddress()))
      added.push_back(i);
  }
  return added;
}

}  // namespace lanvo
