#pragma once
// The hand-over from the address plan to a configuration run, for the headless callers
// (the window's Apply, lanvo-cli configure, lab tests, benchmarks): the device URL of a row and
// one job per row that is checked or has a typed name.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/DeviceCredentials.h"
#include "source/src/devices/DeviceEntry.h"
#include "source/src/devices/DeviceList.h"

namespace lanvo {

// "http://[techuser@]<currentIp>:<httpPort>"; the user part only for device class 4. With
// credentials (checked by credentialsProblem): "http://user:password@<currentIp>:<httpPort>".
std::string deviceUrl(const DeviceEntry& row, const DeviceCredentials* credentials = nullptr);

// Sets the manager's network (manual mode) or leaves it in DHCP mode, then adds every row
// that is checked or has a typed name, in row order, each logging in with `credentials` when
// given. Returns the rows that got a job.
std::vector<std::size_t> addPlanJobs(ConfigJobManager& manager, const DeviceList& list,
                                     const IpAddress& mask, const IpAddress& gateway,
                                     const IpAddress& dns,
                                     const DeviceCredentials* credentials = nullptr);

// The same with a login per device (the window's kept logins): `loginFor` gives the login of
// a row (by its MAC, address and type), or nothing for the default one.
using LoginFor = std::function<std::optional<DeviceCredentials>(const DeviceEntry&)>;
std::vector<std::size_t> addPlanJobs(ConfigJobManager& manager, const DeviceList& list,
                                     const IpAddress& mask, const IpAddress& gateway,
                                     const IpAddress& dns, const LoginFor& loginFor);

}  // namespace lanvo
