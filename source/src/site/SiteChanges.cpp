/*
 * Compares a saved site with today's devices by their keys and puts the result into bit sets,
 * tokens, words and a summary line. The comparison first finds the saved devices that are gone,
 * then gives today's devices their changes, and last lists as missing the gone ones that no
 * replacement has claimed. One table of names serves the three kinds of text, so its order is the
 * order of their output.
 */
#include "source/src/site/SiteChanges.h"

#include <array>
#include <set>
#include <utility>

#include "source/src/devices/Translate.h"

namespace lanvo {
namespace {

// Each change's token (files, JSON: never translated), its words in the Change column and
// its count in the summary ("3 moved"), both in the user's language through the core's hook.
struct ChangeName {
  SiteChange change;
  const char* token;
  const char* words;
  PluralText counted;
};
// TRANSLATORS: how a device differs from the saved site file (the Change column and the
// status line's summary "Since DATE: 2 new, 1 moved").
constexpr std::array<ChangeName, 6> kNames = {{
    {kChangeNew, "new", translatable("new"), translatablePlural("%s new", "%s new")},
    {kChangeMissing, "missing", translatable("missing"),
     translatablePlural("%s missing", "%s missing")},
    {kChangeMoved, "moved", translatable("moved"), translatablePlural("%s moved", "%s moved")},
    {kChangeRenamed, "renamed", translatable("renamed"),
     translatablePlural("%s renamed", "%s renamed")},
    {kChangeFirmware, "firmware", translatable("firmware changed"),
     translatablePlural("%s firmware changed", "%s firmware changed")},
    {kChangeReplaced, "replaced", translatable("replaced"),
     translatablePlural("%s replaced", "%s replaced")},
}};

}  // namespace

// A set of 20, that is 16 + 4, gives "moved" and then "firmware", whatever order the bits were set
// in.
std::vector<std::string> changeTokens(SiteChanges changes) {
  std::vector<std::string> out;
  for (const ChangeName& n : kNames)
    if (changes & n.change) out.emplace_back(n.token);
  return out;
}

std::string changeWords(SiteChanges changes) {
  std::string out;
  for (const ChangeName& n : kNames)
    if (changes & n.change) out += (out.empty() ? "" : ", ") + translated(n.words);
  return out;
}

SiteChanges SiteComparison::changesOf(const std::string& key) const {
  // A device without changes has no entry, so an absent key means 0; a key unknown to the
  // comparison gives 0 as well.
  const auto it = current.find(key);
  return it == current.end() ? 0 : it->second;
}

int SiteComparison::count(SiteChange change) const {
  // Missing devices are not among today's, so current has no entry for them and the list itself is
  // counted.
  if (change == kChangeMissing) return static_cast<int>(missing.size());
  int n = 0;
  for (const auto& [key, changes] : current)
    if (changes & change) ++n;
  return n;
}

SiteComparison compareSites(const Site& saved, const std::vector<SiteDevice>& today,
                            bool withOnvif) {
  SiteComparison c;
  c.since = saved.date;
  // Points into saved.devices, which outlives the call. Without an ONVIF scan a device that
  // answered both protocols still stays, since its kSiteZeb bit is set.
  std::vector<const SiteDevice*> compared;
  for (const SiteDevice& d : saved.devices)
    if (withOnvif || (d.protocols & kSiteZeb)) compared.push_back(&d);
  std::map<std::string, const SiteDevice*> savedByKey;
  // emplace keeps the first device when two saved ones share a key.
  for (const SiteDevice* d : compared) savedByKey.emplace(siteKey(*d), d);
  std::set<std::string> seen;
  for (const SiteDevice& d : today) seen.insert(siteKey(d));
  // The saved devices that are gone, by name and address, for the replacements.
  std::map<std::pair<std::string, std::string>, const SiteDevice*> goneByPlace;
  for (const SiteDevice* d : compared)
    if (!seen.contains(siteKey(*d))) goneByPlace.emplace(std::make_pair(d->name, d->ip), d);

  std::set<std::string> replaced;
  for (const SiteDevice& now : today) {
    const std::string key = siteKey(now);
    SiteChanges changes = 0;
    const auto it = savedByKey.find(key);
    if (it == savedByKey.end()) {
      // A replacement needs the same name and the same address, and the address must not be empty.
      // Each gone device is claimed once: if two unknown MACs appear at its place, the first is
      // replaced and the second is new.
      const auto gone = goneByPlace.find({now.name, now.ip});
      if (gone != goneByPlace.end() && !now.ip.empty() &&
          !replaced.contains(siteKey(*gone->second))) {
        changes = kChangeReplaced;
        replaced.insert(siteKey(*gone->second));
      } else {
        changes = kChangeNew;
      }
    } else {
      const SiteDevice& before = *it->second;
      // The bits add up: a device with another address and another name gets 4 + 8 = 12.
      if (before.ip != now.ip) changes |= kChangeMoved;
      if (before.name != now.name) changes |= kChangeRenamed;
      if (before.firmware != now.firmware) changes |= kChangeFirmware;
    }
    // Only changed devices are entered. If two of today's devices share a key, their changes are
    // merged under it.
    if (changes) c.current[key] |= changes;
  }
  // Goes through the saved devices again instead of goneByPlace, which is sorted by name and holds
  // just one device for each name and address.
  for (const SiteDevice* d : compared)
    if (!seen.contains(siteKey(*d)) && !replaced.contains(siteKey(*d))) c.missing.push_back(*d);
  return c;
}

std::string comparisonSummary(const SiteComparison& comparison) {
  std::string counts;
  for (const ChangeName& n : kNames) {
    const int k = comparison.count(n.change);
    // Zero counts are left out; if that leaves counts empty, the summary says "no changes".
    if (k == 0) continue;
    counts += (counts.empty() ? "" : ", ") + translatedPlural(n.counted.one, n.counted.many,
                                                              static_cast<unsigned long>(k),
                                                              {std::to_string(k)});
  }
  // TRANSLATORS: the date of the saved site file, then its changes ("2 new, 1 moved").
  return translated("Since %1$s: %2$s",
                    {comparison.since, counts.empty() ? translated("no changes") : counts});
}

}  // namespace lanvo
