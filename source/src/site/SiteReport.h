#pragma once
// SiteReport: the handover report of a site, one self-contained HTML page (no external
// resources, no scripts, styles inline) that prints on A4 as on Letter: the site's title, the
// date and this PC's address, a summary (devices per type, failures), then one row per
// device with name, type, MAC, serial number, firmware, address and mask, and the last run's
// result, reason and time.
//
// Every text from a device or the user is escaped, so a device named "<b>" shows as "<b>".
// Nothing that logs in is part of a Site, so none is part of the report.
//
//   const std::string html = siteReportHtml(site);
#include <string>

#include "source/src/site/Site.h"

namespace lanvo {

// Text with &, <, >, " and ' replaced by their entities (invalid UTF-8 bytes replaced too).
std::string htmlEscaped(const std::string& text);

std::string siteReportHtml(const Site& site);

}  // namespace lanvo
