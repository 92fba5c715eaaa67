#pragma once
// ConfigureResult: the outcome of `lanvo-cli configure`, one line per device, as an aligned
// table or as the JSON array of the window's run report (RunReport); and the plan
// that --dry-run prints. Pure functions over plain rows, tested without a network.
#include <string>
#include <vector>

#include "source/src/config/RunReport.h"

namespace lanvo::cli {

// The window's run report entry: the same keys and words in both.
using lanvo::DeviceOutcome;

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
