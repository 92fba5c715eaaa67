#pragma once
// The site commands of lanvo-cli: `report FILE.html [--title TEXT]` (the handover report and
// its site file) and the marks of `scan --compare SITE.json`. Both scan once first, through
// the same core as the window's "Export site report..." and "Compare with site file...".
#include <ostream>
#include <vector>

#include "source/src/devices/DeviceList.h"
#include "source/src/site/SiteChanges.h"
#include "source/src/site/SiteFile.h"
#include "tools/cli/CliArguments.h"
#include "tools/cli/ScanOutput.h"

namespace lanvo::cli {

int runReport(const CliArguments& args, std::ostream& out, std::ostream& err, bool progress);

// The rows of a scan marked against a saved site: each row's changes, then one row per saved
// device not found now (marked missing), in the saved site's order. Rows are matched by
// siteKey (the MAC, or the address of an ONVIF device whose MAC is not known). `protocols`:
// the scan looked for ONVIF devices, and the missing rows carry their protocols too.
std::vector<DeviceRow> comparedRows(std::vector<DeviceRow> rows, const SiteComparison& comparison,
                                    bool protocols = false);

}  // namespace lanvo::cli
