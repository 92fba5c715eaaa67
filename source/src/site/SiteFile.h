#pragma once
// SiteFile: a Site as JSON, the machine-readable twin of the handover report, and the reader
// for "Compare with site file..." and `lanvo-cli scan --compare`.
//
// Schema, version 1 (UTF-8, one object; keys in this order; every text a JSON string):
//
//   {"format": "lanvo-site", "version": 1,
//    "title": "Depot north", "date": "2026-11-02", "created": "2026-11-02 14:03:11",
//    "pcAddress": "10.77.0.100",
//    "summary": {"devices": 3, "failures": 1, "types": [{"type": "NVX Dome 2100", "devices": 2},
//    ...]}, "devices": [
//      {"name": "Gate", "type": "NVX Dome 2100", "mac": "02-4c-56-00-00-01",
//       "serialNumber": "02000107:06500123", "firmware": "06.50.01.23", "ip": "10.77.1.1",
//       "mask": "255.255.0.0", "deviceClass": 2, "protocols": ["zeb+", "onvif"],
//       "lastRun": {"result": "failed", "reason": "login refused", "time": "2026-11-02 13:58:40"}},
//      ...  ("lastRun": null for a device no run included)
//    ]}
//
// "protocols" (added in version 1 after its first files; optional): the protocols the device
// answered the scan with, ["zeb+"], ["onvif"] or ["zeb+", "onvif"]. A file without it lists
// ZEB+ devices only. An ONVIF-only device has "firmware", "serialNumber" and "mask" "" (ONVIF's
// discovery tells none of them) and, when its MAC is not known (behind a router),
// "mac": "00-00-00-00-00-00"; the comparison then matches it by its address (SiteChanges.h).
//
// A reader of version 1 ignores keys it does not know; a later version that changes the
// meaning of a key gets a higher number and is refused by this reader with a message.
//
// The reader also takes the output of `lanvo-cli scan --format json` (an array of objects with
// the keys name, type, currentIp, mac, version, deviceClass, and "protocols" after a scan with
// --onvif); rows it marks as missing
// ("changes" holding "missing", the output of a comparison) are not part of that site. Such a
// file has no date: readSiteFile takes the file's modification day.
#include <string>
#include <string_view>

#include "source/src/site/Site.h"

namespace lanvo {

constexpr int kSiteFileVersion = 1;
// Site files of tens of thousands of devices stay far below this.
constexpr std::size_t kMaxSiteFileBytes = 64u << 20;

// The site file's text, ending in a line break.
std::string siteJson(const Site& site);

struct SiteRead {
  Site site;
  bool fromScan = false;  // the file was a scan's output, not a site file
  std::string error;      // plain words (the core's hook: the user's language); empty if read
  bool ok() const { return error.empty(); }
};

SiteRead readSiteText(std::string_view text);
// A file that cannot be read, is no regular file or is larger than kMaxSiteFileBytes is an
// error naming the file (control characters shown as '?').
SiteRead readSiteFile(const std::string& path);

}  // namespace lanvo
