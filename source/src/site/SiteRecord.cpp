/*
 * Builds a Site from the device list, the scan's descriptions and the run reports of a folder,
 * then writes it as a report and a site file. The caller passes the map from lastRunResults to
 * siteOf, which fills the heading fields and has siteDevicesOf build the devices. The MAC address
 * is the key that joins the three sources. writeSiteFiles takes the finished Site and renders both
 * files from it.
 */
#include "source/src/site/SiteRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/ReplaceFile.h"
#include "platform/LocalTime.h"
#include "source/src/devices/DeviceDetails.h"
#include "source/src/devices/Utf8.h"
#include "source/src/devices/VersionText.h"
#include "source/src/devices/Translate.h"
#include "source/src/site/SiteFile.h"
#include "source/src/site/SiteReport.h"

namespace lanvo {
namespace {

// Limits the reports that are opened and parsed; the names of the whole folder are still listed
// and sorted.
constexpr std::size_t kMaxReports = 1000;
constexpr std::uintmax_t kMaxReportBytes = 16u << 20;

// "20261102-135840.json" or "20261102-135840-2.json" -> "2026-11-02 13:58:40"; "" otherwise.
std::string reportTime(const std::string& name) {
  // 20 is the length of the shortest name, 15 characters of time stamp and 5 of ".json". This test
  // also makes the fixed offsets below valid.
  if (name.size() < 20 || name[8] != '-') return {};
  for (std::size_t i = 0; i < 15; ++i)
    if (i != 8 && (name[i] < '0' || name[i] > '9')) return {};
  return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " +
         name.substr(9, 2) + ":" + name.substr(11, 2) + ":" + name.substr(13, 2);
}

// Returns the text without the tail, not a yes or no: "a.html" with ".html" gives "a". An empty
// result means no match, or a text that is nothing but the tail.
std::string endsWith(const std::string& text, const std::string& tail) {
  if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
    return text.substr(0, text.size() - tail.size());
  return {};
}

}  // namespace

// Reports are read from oldest to newest and each row overwrites the earlier one of its MAC, so
// the last write is the newest result. A folder that cannot be opened sets `ec`, and the map stays
// empty.
std::map<MacAddress, SiteRunResult> lastRunResults(const std::string& folder) {
  std::map<MacAddress, SiteRunResult> results;
  std::error_code ec;
  std::vector<std::pair<std::string, std::string>> reports;  // (sort key, path)
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string time = reportTime(name);
    if (time.empty() || !it->is_regular_file(ec)) continue;
    // "-2" and later of the same second sort after the first.
    const std::string stem = name.substr(0, name.size() - 5);
    // "20261102-135840-2" has 17 characters, and what follows index 15, the second '-', is "2". A
    // stem of just the stamp counts as number 1.
    const std::string number = stem.size() > 15 ? stem.substr(16) : "1";
    char key[64];
    // Padding to eight digits makes text order equal number order: "-00000002" sorts before
    // "-00000010", while "-10" would sort before "-2".
    std::snprintf(key, sizeof key, "%s-%08d", stem.substr(0, 15).c_str(),
                  std::atoi(number.c_str()));
    reports.emplace_back(key, it->path().string());
  }
  std::sort(reports.begin(), reports.end());
  // The list is sorted oldest first, so erasing from the front keeps the newest.
  if (reports.size() > kMaxReports)
    reports.erase(reports.begin(), reports.end() - static_cast<std::ptrdiff_t>(kMaxReports));
  for (const auto& [key, path] : reports) {
    if (std::filesystem::file_size(path, ec) > kMaxReportBytes || ec) continue;
    std::ifstream in(path, std::ios::binary);
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_array()) continue;
    const std::string time = reportTime(std::filesystem::path(path).filename().string());
    for (const auto& row : json) {
      if (!row.is_object()) continue;
      const auto mac = row.find("mac");
      const auto result = row.find("result");
      const auto reason = row.find("reason");
      // A row needs "mac" and "result" as texts; "reason" may be absent.
      if (mac == row.end() || !mac->is_string() || result == row.end() || !result->is_string())
        continue;
      MacAddress m;
      // All zeros stands for an unknown MAC, so devices sharing it would overwrite each other
      // under one key.
      if (!m.parse(mac->get<std::string>()) || m.isZero()) continue;
      SiteRunResult r;
      r.known = true;
      // Every result text but "done" is recorded as a failure, and a reason is kept only for
      // those.
      r.done = result->get<std::string>() == "done";
      if (!r.done && reason != row.end() && reason->is_string())
        r.reason = reason->get<std::string>();
      r.time = time;
      results[m] = r;
    }
  }
  return results;
}

std::string localDate(std::time_t t) {
  const std::tm l = platform::localtime::toLocal(t);
  // Three ints at full width take 33 characters, and with two separators and the ending null 36,
  // so 48 cannot cut the text. tm_year counts from 1900 and tm_mon from 0, hence the additions.
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", l.tm_year + 1900, l.tm_mon + 1, l.tm_mday);
  return text;
}

std::string localDateTime(std::time_t t) {
  const std::tm l = platform::localtime::toLocal(t);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", l.tm_year + 1900, l.tm_mon + 1,
                l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec);
  return text;
}

// Works in two passes: the descriptions are first gathered by MAC, then the list is walked in its
// own order and each entry looks up its extras and its run result. Without a reader, serial number
// and mask stay empty.
std::vector<SiteDevice> siteDevicesOf(const DeviceList& list, const DeviceInfoReader& reader,
                                      const std::map<MacAddress, SiteRunResult>& results) {
  struct Extras {
    std::string serial;
    std::string mask;
  };
  std::map<MacAddress, Extras> extras;
  if (reader) {
    // As large as the list's own reads of the descriptions.
    constexpr int kBufferSize = 4096;
    std::vector<char> buffer(kBufferSize, 0);
    DeviceDetails details;
    for (int index = 0;; ++index) {
      // Cleared for each description, so that a short one is not followed by the rest of a longer
      // one before it. The reader is offered one byte less than the buffer, which leaves a null at
      // the end.
      std::fill(buffer.begin(), buffer.end(), '\0');
      // A negative return is what ends the loop, so a reader must give one after its last index.
      if (reader(index, buffer.data(), kBufferSize - 1) < 0) break;
      details.assign(std::string_view(buffer.data(), strnlen(buffer.data(), kBufferSize)));
      MacAddress mac;
      if (!mac.parse(details.view("physAddress"))) continue;
      // try_emplace keeps the first description when a MAC comes twice.
      extras.try_emplace(mac, Extras{withoutControls(details.text("serialNumber")),
                                     withoutControls(details.text("unitSubnetMask"))});
    }
  }
  std::vector<SiteDevice> devices;
  devices.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DeviceEntry& e = list.entry(i);
    SiteDevice d;
    d.name = wideToUtf8(e.name);
    d.type = wideToUtf8(e.type);
    d.mac = e.mac.toString();
    d.firmware = e.onvifOnly() ? std::string() : formatVersion(e.version);  // no ZEB+ version
    d.protocols = e.protocols;
    d.ip = e.currentIp.isSet() ? e.currentIp.toString() : std::string();
    d.deviceClass = e.deviceClass;
    if (const auto x = extras.find(e.mac); x != extras.end()) {
      d.serial = x->second.serial;
      d.mask = x->second.mask;
    }
    if (const auto r = results.find(e.mac); r != results.end()) d.lastRun = r->second;
    devices.push_back(std::move(d));
  }
  return devices;
}

Site siteOf(const DeviceList& list, const DeviceInfoReader& reader, const std::string& title,
            const std::map<MacAddress, SiteRunResult>& results, std::time_t now) {
  Site site;
  // Date and creation time come from the same `now`, so they cannot fall on different days. The
  // date must be set before the title, which may fall back to it.
  site.date = localDate(now);
  site.created = localDateTime(now);
  site.title = title.empty() ? site.date : title;
  const IpAddress& pc = list.localEntry().currentIp;
  if (pc.isSet()) site.pcAddress = pc.toString();
  site.devices = siteDevicesOf(list, reader, results);
  return site;
}

std::string siteFilePathFor(const std::string& reportPath) {
  for (const char* tail : {".html", ".htm", ".HTML", ".HTM"}) {
    const std::string stem = endsWith(reportPath, tail);
    // A name that is only an extension is not shortened: "/tmp/.html" becomes "/tmp/.html.json",
    // not "/tmp/.json". Mixed case such as "a.Html" matches no tail and becomes "a.Html.json".
    if (!stem.empty() && stem.back() != '/') return stem + ".json";
  }
  return reportPath + ".json";
}

// Both paths are filled in before the first write, so the caller has them on failure too. If the
// site file fails, the report is not touched; if the report fails, the new site file stays.
SiteWritten writeSiteFiles(const std::string& reportPath, const Site& site) {
  SiteWritten w;
  w.reportPath = reportPath;
  w.sitePath = siteFilePathFor(reportPath);
  int error = 0;
  if (!platform::replaceFile(w.sitePath, siteJson(site), error)) {
    // TRANSLATORS: a file's path, then the system's reason.
    w.error = translated("cannot write the site file %1$s: %2$s",
                         {withoutControls(w.sitePath), std::strerror(error)});
    return w;
  }
  if (!platform::replaceFile(reportPath, siteReportHtml(site), error)) {
    w.error = translated("cannot write the report %1$s: %2$s",
                         {withoutControls(reportPath), std::strerror(error)});
    return w;
  }
  w.ok = true;
  return w;
}

}  // namespace lanvo
