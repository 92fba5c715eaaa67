#pragma once
// SiteChanges: what changed at a site since a saved visit, device by device.
//
// A device of today is matched with the saved site by MAC address:
//   new (`new`)                 a MAC the saved site does not have
//   missing (`missing`)         in the saved site, not found now
//   moved (`moved`)             found at another address
//   renamed (`renamed`)         found with another name
//   firmware changed (`firmware`) found with other firmware
//   replaced (`replaced`)       a MAC the site does not have, at the name and address of a
//                               saved device that is not found now: that device counts as
//                               replaced, not as missing
// An ONVIF device whose MAC is not known (behind a router; kUnknownMac) is matched by its
// address instead (siteKey): it is never "moved", a device at another address is new and the
// old one missing. A comparison after a scan that did not look for ONVIF devices leaves the
// saved ONVIF-only devices out: they were not looked for, so they are not missing.
// One device may be moved, renamed and firmware changed at once. The words in brackets are the
// JSON tokens of `lanvo-cli scan --compare`; the others are the window's.
//
//   SiteComparison c = compareSites(saved, today);
//   c.changesOf("02-4c-56-00-00-01");   // kMoved | kRenamed
//   c.changesOf(siteKey(device));       // the same, for any device
//   comparisonSummary(c);               // "Since 2026-11-02: 1 new, 1 missing, 1 moved"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "source/src/site/Site.h"

namespace lanvo {

enum SiteChange : std::uint8_t {
  kChangeNew = 1,
  kChangeMissing = 2,
  kChangeMoved = 4,
  kChangeRenamed = 8,
  kChangeFirmware = 16,
  kChangeReplaced = 32,
};
using SiteChanges = std::uint8_t;  // a set of SiteChange bits

// The JSON tokens of a set, in the order above.
std::vector<std::string> changeTokens(SiteChanges changes);
// The window's words of a set (the core's hook: the user's language), joined by ", "
// ("moved, firmware changed"); "" for none.
std::string changeWords(SiteChanges changes);

struct SiteComparison {
  std::string since;  // the saved site's date
  // The changes of every device of today, by siteKey (the MAC text, when known); absent: no
  // change.
  std::map<std::string, SiteChanges> current;
  // The saved devices not found now, in the saved site's order (not those replaced).
  std::vector<SiteDevice> missing;

  SiteChanges changesOf(const std::string& key) const;
  // How many devices carry the change.
  int count(SiteChange change) const;
};

// `withOnvif`: today's scan looked for ONVIF devices.
SiteComparison compareSites(const Site& saved, const std::vector<SiteDevice>& today,
                            bool withOnvif = true);

// "Since DATE: 2 new, 1 missing, 3 moved, 1 firmware changed", the counts that are not zero
// in the order above; "Since DATE: no changes" when none.
std::string comparisonSummary(const SiteComparison& comparison);

}  // namespace lanvo
