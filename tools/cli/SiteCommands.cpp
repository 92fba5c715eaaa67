/*
 * Scans once, gathers the devices and the last run's results into a Site and writes it as a report
 * and a site file; separately, marks scan rows against a saved site. runReport goes on only after
 * a successful scan, while comparedRows does no scanning and works on the rows it is given.
 */
#include "tools/cli/SiteCommands.h"

#include <ctime>

#include "protocol/discovery/NetworkScanner.h"
#include "source/src/config/RunReport.h"
#include "source/src/devices/Utf8.h"
#include "source/src/site/SiteRecord.h"
#include "tools/cli/Commands.h"
#include "tools/cli/ExitCode.h"

namespace lanvo::cli {

int runReport(const CliArguments& a, std::ostream& out, std::ostream& err, bool progress) {
  // A handover lists every camera of the site: the ONVIF devices too, as the window with its
  // "ONVIF devices" toggle on.
  if (const int rc = scanOneWindow(
          zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml | zebplus::ScanFlagOnvif, err,
          progress);
      rc != ExitOk)
    return rc;
  DeviceList list;
  list.rebuildFromScan();
  const Site site = siteOf(list, scannerDeviceInfo(), a.title, lastRunResults(runReportFolder()),
                           std::time(nullptr));
  const SiteWritten written = writeSiteFiles(a.file, site);
  if (!written.ok) {
    err << "lanvo-cli: " << withoutControls(written.error) << "\n";
    return ExitLocal;
  }
  out << "report of " << site.devices.size() << " devices written to "
      << withoutControls(written.reportPath) << ", site file " << withoutControls(written.sitePath)
      << "\n";
  // Flushing first makes a failed write show in the stream state, so a full disk behind the output
  // gives ExitLocal although both files are written.
  out.flush();
  return out ? ExitOk : ExitLocal;
}

std::vector<DeviceRow> comparedRows(std::vector<DeviceRow> rows, const SiteComparison& comparison,
                                    bool protocols) {
  for (DeviceRow& row : rows) row.changes = comparison.changesOf(siteKey(row.mac, row.currentIp));
  for (const SiteDevice& gone : comparison.missing) {
    DeviceRow row;
    row.name = gone.name;
    row.type = gone.type;
    row.currentIp = gone.ip;
    row.mac = gone.mac;
    row.version = gone.firmware;
    row.deviceClass = gone.deviceClass;
    if (!gone.mask.empty()) row.mask = gone.mask;
    row.changes = kChangeMissing;
    if (protocols) row.protocols = gone.protocols;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace lanvo::cli
