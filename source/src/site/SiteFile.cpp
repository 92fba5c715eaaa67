/*
 * Writes a Site as JSON text and reads such text back, or the JSON array of a scan. Reading runs
 * from readSiteFile, which checks and loads the file, to readSiteText, which parses it and picks
 * readSiteObject or readScanArray by the kind of the top value. The small read helpers put the
 * first problem into the shared error text and return false, and the readers then stop at once. A
 * result whose ok() is false may hold a partly filled site, so test ok() before using it.
 */
#include "source/src/site/SiteFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "source/src/devices/MacText.h"
#include "source/src/devices/Translate.h"
#include "source/src/devices/Utf8.h"
#include "source/src/site/SiteRecord.h"

namespace lanvo {
namespace {

using Json = nlohmann::ordered_json;

// Text that is not valid UTF-8 (a device's name bytes) is written with the bad bytes replaced,
// so that the file always parses.
std::string clean(const std::string& text) { return canonicalUtf8(text); }

// Where in the file a problem is, in the user's language (the core's hook) as every problem.
std::string deviceLabel(std::size_t index) {
  // TRANSLATORS: the N-th device of a site file, where a problem of the file is.
  return translated("device %s", {std::to_string(index + 1)});
}

// A text member: absent or null reads as "", anything but a string is an error.
bool readText(const Json& object, const char* key, std::string& out, std::string& error,
              const std::string& where) {
  // An absent or null member leaves `out` untouched, so it reads as "" only because the callers
  // pass texts that are still empty.
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) {
    // TRANSLATORS: where in the site file, then the name of a JSON member (not translated).
    error = translated("%1$s: \"%2$s\" is not a text", {where, key});
    return false;
  }
  out = it->get<std::string>();
  return true;
}

// "protocols": absent or null is a ZEB+ device (the files before ONVIF); tokens not known to
// this reader are left out, and a list without a known one is a ZEB+ device too.
bool readProtocols(const Json& object, std::uint8_t& out, std::string& error,
                   const std::string& where) {
  out = kSiteZeb;
  const auto it = object.find("protocols");
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_array()) {
    error = translated("%s: \"protocols\" is not a list", {where});
    return false;
  }
  // Collected apart from `out`, so that the default survives a list without a known token:
  // ["zeb+", "x"] gives kSiteZeb, ["onvif", "x"] gives kSiteOnvif, and ["x"] or [] keeps kSiteZeb.
  // An element that is not a string matches neither name and is passed over.
  std::uint8_t bits = 0;
  for (const Json& token : *it) {
    if (token == "zeb+") bits |= kSiteZeb;
    else if (token == "onvif") bits |= kSiteOnvif;
  }
  if (bits != 0) out = bits;
  return true;
}

// The MAC of a device; all zeros (kUnknownMac) only for an ONVIF-only device, whose MAC the
// PC may not know (`protocols` read before).
bool readMac(const Json& object, std::uint8_t protocols, std::string& out, std::string& error,
             const std::string& where) {
  std::string text;
  if (!readText(object, "mac", text, error, where)) return false;
  // Compared with ==, not tested as a bit: a device listing both protocols does not take this way
  // out, and its MAC goes through parseMacText.
  if (protocols == kSiteOnvif && text == kUnknownMac) {
    out = text;
    return true;
  }
  MacAddress mac;
  if (!parseMacText(text, mac)) {
    error = translated("%1$s: '%2$s' is not a MAC address", {where, withoutControls(text)});
    return false;
  }
  // Stored in toString's spelling, not the file's, so that equal addresses are equal texts
  // whichever accepted form the file used.
  out = mac.toString();
  return true;
}

// The class is optional and never an error: an absent, fractional or non-numeric value, or one
// outside 32 bits such as 3000000000, leaves `out` as the caller set it. The result is always
// true, and the callers ignore it.
bool readClass(const Json& object, int& out) {
  const auto it = object.find("deviceClass");
  if (it != object.end() && it->is_number_integer()) {
    const auto v = it->get<long long>();
    if (v >= INT32_MIN && v <= INT32_MAX) out = static_cast<int>(v);
  }
  return true;
}

// Format and version are checked before anything else is read, so a foreign or newer file is
// refused with that reason and not with a complaint about some member. The "summary" is not read:
// it follows from the devices.
SiteRead readSiteObject(const Json& root) {
  SiteRead r;
  const auto format = root.find("format");
  if (format == root.end() || !format->is_string() || format->get<std::string>() != "lanvo-site") {
    r.error = translated("not a site file (no \"format\": \"lanvo-site\")");
    return r;
  }
  const auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer()) {
    r.error = translated("the site file has no version");
    return r;
  }
  // Compared as long long, because a cast to int first could make a huge number look like a known
  // one: 4294967297 cut to 32 bits is 1.
  if (version->get<long long>() != kSiteFileVersion) {
    r.error = translated(
        "the site file's version %1$s is not known to this Lanvo (it reads "
        "version %2$s)",
        {std::to_string(version->get<long long>()), std::to_string(kSiteFileVersion)});
    return r;
  }
  Site& s = r.site;
  const std::string top = translated("the site file");
  if (!readText(root, "title", s.title, r.error, top) ||
      !readText(root, "date", s.date, r.error, top) ||
      !readText(root, "created", s.created, r.error, top) ||
      !readText(root, "pcAddress", s.pcAddress, r.error, top))
    return r;
  const auto devices = root.find("devices");
  if (devices == root.end() || !devices->is_array()) {
    r.error = translated("the site file has no list of devices");
    return r;
  }
  for (std::size_t i = 0; i < devices->size(); ++i) {
    const Json& d = (*devices)[i];
    const std::string where = deviceLabel(i);
    if (!d.is_object()) {
      r.error = translated("%s is not an object", {where});
      return r;
    }
    SiteDevice dev;
    // The order matters: readMac needs the protocols already read. The || chain stops at the first
    // failure, so r.error keeps the message of that member.
    if (!readProtocols(d, dev.protocols, r.error, where) ||
        !readMac(d, dev.protocols, dev.mac, r.error, where) ||
        !readText(d, "name", dev.name, r.error, where) ||
        !readText(d, "type", dev.type, r.error, where) ||
        !readText(d, "serialNumber", dev.serial, r.error, where) ||
        !readText(d, "firmware", dev.firmware, r.error, where) ||
        !readText(d, "ip", dev.ip, r.error, where) ||
        !readText(d, "mask", dev.mask, r.error, where))
      return r;
    readClass(d, dev.deviceClass);
    // A null, absent or otherwise shaped "lastRun" is no error; the device then keeps the default
    // run result.
    const auto run = d.find("lastRun");
    if (run != d.end() && run->is_object()) {
      std::string result;
      if (!readText(*run, "result", result, r.error, where + " lastRun") ||
          !readText(*run, "reason", dev.lastRun.reason, r.error, where + " lastRun") ||
          !readText(*run, "time", dev.lastRun.time, r.error, where + " lastRun"))
        return r;
      // A result other than "done" or "failed" counts as not known, though the reason and time
      // read above stay in the record.
      dev.lastRun.known = result == "done" || result == "failed";
      dev.lastRun.done = result == "done";
    }
    s.devices.push_back(std::move(dev));
  }
  return r;
}

// Scan rows name things differently: "currentIp" fills the ip and "version" the firmware. Serial
// number, mask and last run are not read from a scan and keep their defaults. The index counts
// skipped rows too, so "device 5" in a message is the fifth row of the file.
SiteRead readScanArray(const Json& root) {
  SiteRead r;
  r.fromScan = true;
  for (std::size_t i = 0; i < root.size(); ++i) {
    const Json& d = root[i];
    const std::string where = deviceLabel(i);
    if (!d.is_object()) {
      r.error = translated("%s is not an object", {where});
      return r;
    }
    // Tested before the members are read, so a flaw in the rest of a missing device's row cannot
    // fail the whole file.
    if (const auto changes = d.find("changes");
        changes != d.end() && changes->is_array() &&
        std::find(changes->begin(), changes->end(), "missing") != changes->end())
      continue;  // a comparison's row for a device that was not there
    SiteDevice dev;
    if (!readProtocols(d, dev.protocols, r.error, where) ||
        !readMac(d, dev.protocols, dev.mac, r.error, where) ||
        !readText(d, "name", dev.name, r.error, where) ||
        !readText(d, "type", dev.type, r.error, where) ||
        !readText(d, "currentIp", dev.ip, r.error, where) ||
        !readText(d, "version", dev.firmware, r.error, where))
      return r;
    readClass(d, dev.deviceClass);
    r.site.devices.push_back(std::move(dev));
  }
  return r;
}

}  // namespace

// The ordered JSON type keeps keys as inserted, so the order of the assignments here is the order
// in the file.
std::string siteJson(const Site& site) {
  Json root;
  root["format"] = "lanvo-site";
  root["version"] = kSiteFileVersion;
  root["title"] = clean(site.title);
  root["date"] = clean(site.date);
  root["created"] = clean(site.created);
  root["pcAddress"] = clean(site.pcAddress);
  Json types = Json::array();
  for (const TypeCount& t : devicesPerType(site))
    types.push_back(Json{{"type", clean(t.type)}, {"devices", t.devices}});
  // Worked out from the device list at each write, so the counts cannot drift from the devices
  // written below.
  root["summary"] = Json{{"devices", site.devices.size()},
                         {"failures", failuresOf(site)},
                         {"types", std::move(types)}};
  Json devices = Json::array();
  for (const SiteDevice& d : site.devices) {
    Json o;
    o["name"] = clean(d.name);
    o["type"] = clean(d.type);
    o["mac"] = clean(d.mac);
    o["serialNumber"] = clean(d.serial);
    o["firmware"] = clean(d.firmware);
    o["ip"] = clean(d.ip);
    o["mask"] = clean(d.mask);
    o["deviceClass"] = d.deviceClass;
    Json protocols = Json::array();
    if (d.protocols & kSiteZeb) protocols.push_back("zeb+");
    if (d.protocols & kSiteOnvif) protocols.push_back("onvif");
    o["protocols"] = std::move(protocols);
    // The key is written in both cases; null tells a reader that no run result is known.
    if (d.lastRun.known)
      o["lastRun"] = Json{{"result", d.lastRun.done ? "done" : "failed"},
                          {"reason", clean(d.lastRun.reason)},
                          {"time", clean(d.lastRun.time)}};
    else o["lastRun"] = nullptr;
    devices.push_back(std::move(o));
  }
  root["devices"] = std::move(devices);
  return root.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

SiteRead readSiteText(std::string_view text) {
  // With exceptions turned off, a syntax error comes back as a discarded value, which the next
  // test turns into a message.
  const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) {
    SiteRead r;
    r.error = translated("the file is not JSON");
    return r;
  }
  // The top value alone decides: a bare array is taken as a scan's output, and [] is read without
  // error as a site with no devices.
  if (root.is_array()) return readScanArray(root);
  if (root.is_object()) return readSiteObject(root);
  SiteRead r;
  r.error = translated("not a site file nor a scan's JSON output");
  return r;
}

SiteRead readSiteFile(const std::string& path) {
  SiteRead r;
  const std::string shown = withoutControls(path);
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    r.error = translated("cannot read the site file %s", {shown});
    return r;
  }
  // A pipe, for example, has no size to check and could block the open until something writes to
  // it.
  if (!std::filesystem::is_regular_file(status)) {
    r.error = translated("the site file %s is not a regular file", {shown});
    return r;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  const auto modified = std::filesystem::last_write_time(path, ec);
  if (ec) {
    r.error = translated("cannot read the site file %s", {shown});
    return r;
  }
  // Must come before the buffer is made, since the buffer is allocated from this size.
  if (size > kMaxSiteFileBytes) {
    r.error = translated("the site file %s is too large", {shown});
    return r;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    r.error = translated("cannot read the site file %s", {shown});
    return r;
  }
  // The size read, plus one byte to see a file that grew since; never more than the limit.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  // Asking for one byte more than the file should hold makes a normal read hit the end and set the
  // stream's fail bit. That is why the length comes from gcount() and the later check asks bad(),
  // not fail(). For a size of 100, 101 bytes are requested; getting all 101 means the file grew.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxSiteFileBytes || text.size() > size) {
    r.error = translated("the site file %s changed while it was read", {shown});
    return r;
  }
  if (in.bad()) {
    r.error = translated("cannot read the site file %s", {shown});
    return r;
  }
  // Replaces the whole result, fromScan included. The messages of readSiteText do not know the
  // path, so it is put in front here.
  r = readSiteText(text);
  if (!r.ok()) {
    r.error = shown + ": " + r.error;
    return r;
  }
  // Goes by the empty date, not by fromScan, so a site file without a date gets the modification
  // day as well.
  if (r.site.date.empty()) {
    // The file clock may count from another epoch and in finer steps than the system clock, so the
    // time is converted first and then cast to the duration that to_time_t accepts.
    const auto system = std::chrono::file_clock::to_sys(modified);
    r.site.date = localDate(std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system)));
  }
  return r;
}

}  // namespace lanvo
