#pragma once
// Site: what a site looked like at one visit, for the handover report and for the comparison
// on the next visit: the title, the date, this PC's address and every device with the values
// an installer hands over (name, type, MAC, serial number, firmware, address and mask) and the
// result of the last configuration run that included it.
//
// Plain values in UTF-8 text; no login of any kind is part of a site. Built by siteOf
// (SiteDevices.h), written by siteJson (SiteFile.h) and siteReportHtml (SiteReport.h).
#include <cstdint>
#include <string>
#include <vector>

namespace lanvo {

// The result of the last run that included the device; `known` false when none did.
struct SiteRunResult {
  bool known = false;
  bool done = false;
  std::string reason;  // why it failed; "" when done
  std::string time;    // local time of the run's end, "YYYY-MM-DD HH:MM:SS"
};

// The protocols a site device answered with: the bits of DeviceEntry::protocols.
constexpr std::uint8_t kSiteZeb = 1;
constexpr std::uint8_t kSiteOnvif = 2;

// The MAC text of a device whose MAC is not known (an ONVIF device behind a router).
inline constexpr const char* kUnknownMac = "00-00-00-00-00-00";

struct SiteDevice {
  std::string name;
  std::string type;
  std::string mac;       // "00-1b-2c-3d-4e-5f"
  std::string serial;    // the device's serial number text, as it reports it
  std::string firmware;  // the version as the list shows it ("01.23.06")
  std::string ip;
  std::string mask;
  int deviceClass = 0;
  std::uint8_t protocols = kSiteZeb;
  SiteRunResult lastRun;
};

// What tells a device apart from the others of a site, for the comparison: its MAC text, or
// for a device without a known MAC (kUnknownMac, an ONVIF device behind a router) "ip " and
// its address, the one thing such a device shows of itself that is unique on a site.
std::string siteKey(const std::string& mac, const std::string& ip);
inline std::string siteKey(const SiteDevice& d) { return siteKey(d.mac, d.ip); }

struct Site {
  std::string title;      // typed by the user; the date when none was typed
  std::string date;       // local date of the visit, "YYYY-MM-DD"
  std::string created;    // local time the site was recorded, "YYYY-MM-DD HH:MM:SS"
  std::string pcAddress;  // this PC's address on the devices' network; "" when unknown
  std::vector<SiteDevice> devices;
};

// Devices per type, in the order of the first device of each type.
struct TypeCount {
  std::string type;
  int devices = 0;
};
std::vector<TypeCount> devicesPerType(const Site& site);
// The devices whose last run failed.
int failuresOf(const Site& site);

}  // namespace lanvo
