#pragma once
// RunReport: the record of one configuration run, one entry per device, for the site's
// documentation. The window writes it to disk at the end of every run; `lanvo-cli configure
// --format json` prints the very same text, so both carry the same keys and words:
//
//   [
//    {"mac": "00-1b-2c-00-00-01", "oldIp": "10.0.0.5", "newIp": "10.0.0.50", "name": "Gate",
//     "result": "done", "reason": ""},
//    ...
//   ]
//
// (each object on one line). `newIp` is "" when the address stays, "dhcp" for a switch to DHCP
// (the address the device took, once known); `name` is the new name or "". Nothing that logs
// in (user, password, URL) is part of an entry. File names are the local time of the run's
// end, YYYYMMDD-HHMMSS.json, in $XDG_STATE_HOME/lanvo/runs (~/.local/state by default).
#include <ctime>
#include <string>
#include <vector>

#include "source/src/config/ConfigJob.h"
#include "source/src/config/DeviceResult.h"

namespace lanvo {

struct DeviceOutcome {
  std::string mac;
  std::string oldIp;
  std::string newIp;
  std::string name;  // UTF-8
  bool done = false;
  std::string reason;  // why it failed; "" when done
};

// The entry of a finished job (a job still running counts as failed, with its stage as
// reason: a report is written only at the end).
DeviceOutcome outcomeOf(const ConfigJob& job);
// The entry of a row that got no job.
DeviceOutcome refusedOutcome(const std::string& mac, const std::string& oldIp,
                             const DeviceResult& result);

// The report text: a JSON array, one object per line, ending in a line break.
std::string outcomesJson(const std::vector<DeviceOutcome>& rows);

// The folder of the reports: <state home>/lanvo/runs.
std::string runReportFolder();
// YYYYMMDD-HHMMSS.json for a local time.
std::string runReportFileName(const std::tm& local);

struct ReportWritten {
  bool ok = false;
  std::string path;   // the file written
  std::string error;  // plain words, when not ok
};
// Writes the report into `folder` (made when missing) as one whole file, never in part. A
// report of the same second gets "-2", "-3" ... before ".json" rather than replacing one.
ReportWritten writeRunReport(const std::string& folder, std::time_t end,
                             const std::vector<DeviceOutcome>& rows);

}  // namespace lanvo
