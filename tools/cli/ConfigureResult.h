#pragma once
// ConfigureResult: the outcome of `lanvo-cli configure`, one line per device, as an aligned
// table or a JSON array with the keys mac, oldIp, newIp, name, result, reason; and the plan
// that --dry-run prints. Pure functions over plain rows, tested without a network.
#include <string>
#include <vector>

namespace lanvo::cli {

struct DeviceOutcome {
  std::string mac;
  std::string oldIp;
  std::string newIp;   // "dhcp" for a switch to DHCP, "" when the address stays
  std::string name;    // the new name, "" when it stays (UTF-8)
  bool done = false;
  std::string reason;  // why it failed; "" when done
};

std::string formatOutcomeTable(const std::vector<DeviceOutcome>& rows);
std::string formatOutcomeJson(const std::vector<DeviceOutcome>& rows);

struct PlannedDevice {
  std::string mac;
  std::string currentIp;
  std::string newIp;  // as for DeviceOutcome
  std::string name;
};
std::string formatPlanTable(const std::vector<PlannedDevice>& rows);
std::string formatPlanJson(const std::vector<PlannedDevice>& rows);

}  // namespace lanvo::cli
