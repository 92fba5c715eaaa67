#pragma once
// SiteRecord: a Site taken from the device list as it stands, for "Export site report..." and
// `lanvo-cli report`, and both of its files written.
//
// The list gives names, types, MACs, addresses and firmware; the scan's own descriptions give
// what the list does not keep (serial number, mask); the run reports on disk give each
// device's result of the last run that included it. GUI thread (or the CLI's only thread).
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "source/src/devices/DeviceList.h"
#include "source/src/devices/DeviceSources.h"
#include "source/src/devices/MacAddress.h"
#include "source/src/site/Site.h"

namespace lanvo {

// Each device's result in the newest run report that lists it, from the reports in `folder`
// (RunReport.h; the newest 1,000 are read, none over 16 MiB). Unreadable reports are skipped.
std::map<MacAddress, SiteRunResult> lastRunResults(const std::string& folder);

// "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS" in local time.
std::string localDate(std::time_t t);
std::string localDateTime(std::time_t t);

// The devices of the list (the scanned ones, in list order) with the scan's serial numbers and
// masks read through `reader` and the given run results.
std::vector<SiteDevice> siteDevicesOf(const DeviceList& list, const DeviceInfoReader& reader,
                                      const std::map<MacAddress, SiteRunResult>& results);

// The whole site at `now`: an empty title becomes the date.
Site siteOf(const DeviceList& list, const DeviceInfoReader& reader, const std::string& title,
            const std::map<MacAddress, SiteRunResult>& results, std::time_t now);

// The site file's path beside a report: ".html" or ".htm" replaced by ".json", else ".json"
// added.
std::string siteFilePathFor(const std::string& reportPath);

struct SiteWritten {
  bool ok = false;
  std::string reportPath;
  std::string sitePath;
  std::string error;  // plain words (the core's hook: the user's language), when not ok
};
// The report to `reportPath` and the site file beside it, each as one whole file that replaces
// an older one only once it is complete (as the CSV export). The site file is written first, so
// that a report on disk always has its data beside it.
SiteWritten writeSiteFiles(const std::string& reportPath, const Site& site);

}  // namespace lanvo
