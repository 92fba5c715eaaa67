/*
 * Turns jobs into report entries, the entries into JSON text and the text into a file named after
 * the end of the run. outcomeOf and refusedOutcome fill the entries, outcomesJson sends each field
 * through jsonQuoted, and writeRunReport makes the folder before it looks for a free name.
 */
#include "source/src/config/RunReport.h"

#include <cerrno>
#include <cstdio>

#include "platform/Files.h"
#include "platform/LocalTime.h"
#include "source/src/devices/Utf8.h"

namespace lanvo {
namespace {

std::string jsonQuoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test for
    // control characters below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

DeviceOutcome outcomeOf(const ConfigJob& job) {
  DeviceOutcome o;
  o.mac = job.mac().toString();
  o.oldIp = job.hostAddress().toString();
  if (job.dhcp()) o.newIp = job.newAddress().isSet() ? job.newAddress().toString() : "dhcp";
  else if (job.newAddress().isSet()) o.newIp = job.newAddress().toString();
  o.name = wideToUtf8(job.newName());
  const DeviceResult result = resultOf(job);
  o.done = result.stage == DeviceResult::Stage::kDone;
  if (!o.done) o.reason = result.failed() ? result.reason : result.word();
  return o;
}

DeviceOutcome refusedOutcome(const std::string& mac, const std::string& oldIp,
                             const DeviceResult& result) {
  DeviceOutcome o;
  o.mac = mac;
  o.oldIp = oldIp;
  // `done` keeps its default false, so outcomesJson prints "failed"; the new address and name stay
  // empty.
  o.reason = result.reason;
  return o;
}

std::string outcomesJson(const std::vector<DeviceOutcome>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DeviceOutcome& r = rows[i];
    out += i ? ",\n " : "\n ";
    out += "{\"mac\": " + jsonQuoted(r.mac) + ", \"oldIp\": " + jsonQuoted(r.oldIp) +
           ", \"newIp\": " + jsonQuoted(r.newIp) + ", \"name\": " + jsonQuoted(r.name) +
           ", \"result\": " + jsonQuoted(r.done ? "done" : "failed") +
           ", \"reason\": " + jsonQuoted(r.reason) + "}";
  }
  // Without rows the text is "[]" and a line break.
  return out + (rows.empty() ? "]\n" : "\n]\n");
}

std::string runReportFolder() { return platform::files::stateHome() + "/lanvo/runs"; }

std::string runReportFileName(const std::tm& t) {
  char name[40];
  // tm counts years from 1900 and months from 0, so 124 and 2 on day 5 at 07:08:09 give
  // 20240305-070809.json.
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d.json", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return name;
}

ReportWritten writeRunReport(const std::string& folder, std::time_t end,
                             const std::vector<DeviceOutcome>& rows) {
  ReportWritten w;
  if (!platform::files::makeFolders(folder, w.error)) return w;
  const std::string text = outcomesJson(rows);
  const std::string name = runReportFileName(platform::localtime::toLocal(end));
  // Cuts the five characters of ".json", so that a number can go before the extension.
  const std::string stem = folder + "/" + name.substr(0, name.size() - 5);
  for (int n = 1; n <= 100; ++n) {
    w.path = n == 1 ? stem + ".json" : stem + "-" + std::to_string(n) + ".json";
    if (platform::files::writeFileAtomically(w.path, text, false, w.error)) {
      w.ok = true;
      w.error.clear();
      return w;
    }
    // A file under this name after a failed write means the name is taken, so the next number is
    // tried.
    if (!platform::files::exists(w.path)) return w;  // failed for another reason than the name
  }
  // All 100 names were taken: `ok` is still false, and path and error are those of the last try.
  return w;
}

}  // namespace lanvo
