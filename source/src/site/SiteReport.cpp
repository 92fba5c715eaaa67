#include "source/src/site/SiteReport.h"

#include <initializer_list>
#include <utility>

#include "source/src/devices/ProtocolText.h"
#include "source/src/devices/Utf8.h"

namespace lanvo {
namespace {

// Narrow margins and a small type keep the columns inside the width of either paper: codes
// (MAC, serial number, firmware, addresses) never break, names and reasons wrap; the address
// and its mask, and the run's result, reason and time, share a cell line by line. Rows never
// split across pages, and the column titles repeat on each page.
constexpr const char* kStyle =
    "@page{margin:12mm}"
    "@media screen{body{margin:12px}}"
    "body{font-family:'DejaVu Sans',Arial,sans-serif;font-size:8pt;color:#000;margin:0}"
    "h1{font-size:15pt;margin:0 0 4pt}"
    "h2{font-size:11pt;margin:12pt 0 4pt}"
    "p.meta{margin:0 0 2pt}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{border:0.5pt solid #888;padding:2pt 3pt;text-align:left;vertical-align:top;"
    "overflow-wrap:anywhere}"
    "th{background:#e8e8e8;overflow-wrap:normal}"
    "thead{display:table-header-group}"
    "tr{page-break-inside:avoid;break-inside:avoid}"
    ".code{white-space:nowrap;overflow-wrap:normal}"
    ".failed{color:#a00000;font-weight:bold}"
    "table.summary{width:auto}"
    "td.n{text-align:right}";

std::string cell(const std::string& text, const char* cls = nullptr) {
  std::string out = cls ? std::string("<td class=\"") + cls + "\">" : std::string("<td>");
  return out + htmlEscaped(text) + "</td>";
}

// A cell of several lines; empty lines are left out.
std::string lines(std::initializer_list<std::pair<std::string, const char*>> parts) {
  std::string out = "<td>";
  bool first = true;
  for (const auto& [text, cls] : parts) {
    if (text.empty()) continue;
    if (!first) out += "<br>";
    first = false;
    out += cls ? std::string("<span class=\"") + cls + "\">" + htmlEscaped(text) + "</span>"
               : htmlEscaped(text);
  }
  return out + "</td>";
}

}  // namespace

std::string htmlEscaped(const std::string& text) {
  const std::string valid = canonicalUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters would make no sense on paper (and some are not allowed in HTML).
        out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') ? '?' : c;
    }
  }
  return out;
}

std::string siteReportHtml(const Site& site) {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // No page may reach out: the report is opened on any PC, offline or not.
  h += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
       "style-src 'unsafe-inline'\">\n";
  h += "<title>" + htmlEscaped(site.title) + "</title>\n";
  h += std::string("<style>") + kStyle + "</style>\n</head>\n<body>\n";
  h += "<h1>" + htmlEscaped(site.title) + "</h1>\n";
  h += "<p class=\"meta\">Date: " + htmlEscaped(site.date) + "</p>\n";
  h += "<p class=\"meta\">PC address: " +
       htmlEscaped(site.pcAddress.empty() ? "unknown" : site.pcAddress) + "</p>\n";

  // On a site with ONVIF devices the summary counts them and each type tells its protocols
  // ("ZEB+, ONVIF"), as the window's Protocol column; a site of ZEB+ devices reads as before.
  int onvifDevices = 0;
  for (const SiteDevice& d : site.devices) onvifDevices += (d.protocols & kSiteOnvif) ? 1 : 0;
  const bool onvif = onvifDevices > 0;

  h += "<h2>Summary</h2>\n<table class=\"summary\">\n<thead><tr><th>Type</th><th>Devices</th>"
       "</tr></thead>\n<tbody>\n";
  for (const TypeCount& t : devicesPerType(site))
    h += "<tr>" + cell(t.type.empty() ? "(no type)" : t.type) +
         cell(std::to_string(t.devices), "n") + "</tr>\n";
  h += "<tr><th>All devices</th><td class=\"n\">" + std::to_string(site.devices.size()) +
       "</td></tr>\n";
  if (onvif)
    h += "<tr><th>ONVIF devices</th><td class=\"n\">" + std::to_string(onvifDevices) +
         "</td></tr>\n";
  const int failures = failuresOf(site);
  h += std::string("<tr><th>Failures in the last run</th><td class=\"n") +
       (failures ? " failed" : "") + "\">" + std::to_string(failures) + "</td></tr>\n";
  h += "</tbody>\n</table>\n";

  h += std::string("<h2>Devices</h2>\n<table class=\"devices\">\n<thead><tr><th>Name</th><th>") +
       (onvif ? "Type<br>Protocol" : "Type") +
       "</th>"
       "<th>MAC</th><th>Serial number</th><th>Firmware</th><th>Address<br>Mask</th>"
       "<th>Last run<br>Reason, time</th></tr></thead>\n<tbody>\n";
  for (const SiteDevice& d : site.devices) {
    h += "<tr>" + cell(d.name) +
         (onvif ? lines({{d.type, nullptr}, {protocolText(d.protocols), nullptr}}) : cell(d.type)) +
         cell(d.mac == kUnknownMac ? "unknown" : d.mac, "code") + cell(d.serial, "code") +
         cell(d.firmware, "code") + lines({{d.ip, "code"}, {d.mask, "code"}});
    if (d.lastRun.known)
      h += lines({{d.lastRun.done ? "done" : "failed", d.lastRun.done ? nullptr : "failed"},
                  {d.lastRun.reason, nullptr},
                  {d.lastRun.time, "code"}});
    else h += "<td></td>";
    h += "</tr>\n";
  }
  h += "</tbody>\n</table>\n";
  h += "<p class=\"meta\">Recorded " + htmlEscaped(site.created) + " with Lanvo.</p>\n";
  h += "</body>\n</html>\n";
  return h;
}

}  // namespace lanvo
