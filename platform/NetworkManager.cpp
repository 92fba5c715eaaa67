/*
 * Turns nmcli's text output into typed answers. The state and name questions go through
 * terseLines, which folds a missing nmcli, a time-out and a non-zero exit code into one empty
 * list; query keeps these cases apart for callers that need the difference. permission runs nmcli
 * itself and hands the unsplit output to findPermission. Nothing is cached, so a repeated question
 * starts nmcli again.
 */
#include "platform/NetworkManager.h"

#include "platform/Process.h"

namespace platform::nm {
namespace {

constexpr std::uint64_t kQueryTimeoutMs = 5000;

std::vector<std::string> terseLines(const std::vector<std::string>& args) {
  if (!available()) return {};
  Answer a = query(args, kQueryTimeoutMs);
  if (!a.answered || a.exitCode != 0) return {};
  return a.lines;
}

}  // namespace

Answer query(const std::vector<std::string>& args, std::uint64_t timeoutMs) {
  Answer a;
  process::RunResult r = process::run("nmcli", args, timeoutMs);
  if (!r.finished) return a;
  a.answered = true;
  a.exitCode = r.exitCode;
  std::size_t pos = 0;
  // "a\nb\n" gives the two entries "a" and "b": the final newline adds no empty entry, but a blank
  // line in the middle is kept as one.
  while (pos < r.output.size()) {
    std::size_t end = r.output.find('\n', pos);
    if (end == std::string::npos) end = r.output.size();
    std::string line = r.output.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    a.lines.push_back(std::move(line));
    pos = end + 1;
  }
  return a;
}

bool available() { return !process::findExecutable("nmcli").empty(); }

bool running() {
  std::vector<std::string> lines = terseLines({"-t", "-f", "RUNNING", "general"});
  return !lines.empty() && lines.front() == "running";
}

bool deviceManaged(const std::string& ifname) {
  // "100 (connected)", "30 (disconnected)", "10 (unmanaged)", ...
  std::vector<std::string> lines = terseLines({"-g", "GENERAL.STATE", "device", "show", ifname});
  // A failed query arrives here as an empty list, so it counts as "not managed".
  if (lines.empty() || lines.front().empty()) return false;
  return lines.front().find("unmanaged") == std::string::npos;
}

std::string unescapeTerse(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In the text a\:b the index steps from the backslash onto the colon, which is then copied,
    // giving a:b. A backslash at the end or before another character is copied unchanged.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == ':' || text[i + 1] == '\\')) ++i;
    out += text[i];
  }
  return out;
}

std::optional<std::string> findPermission(std::string_view terseOutput, std::string_view name) {
  std::size_t pos = 0;
  while (pos < terseOutput.size()) {
    std::size_t end = terseOutput.find('\n', pos);
    if (end == std::string_view::npos) end = terseOutput.size();
    std::string_view line = terseOutput.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Permission names hold no ':', so the first one separates the value.
    std::size_t colon = line.find(':');
    // The whole text before the colon must match, so a name that is only the beginning of a longer
    // permission name does not find it.
    if (colon == std::string_view::npos || line.substr(0, colon) != name) continue;
    return std::string(line.substr(colon + 1));
  }
  return std::nullopt;
}

std::string deviceConnection(const std::string& ifname) {
  std::vector<std::string> lines =
      terseLines({"-g", "GENERAL.CONNECTION", "device", "show", ifname});
  if (lines.empty()) return {};
  return unescapeTerse(lines.front());
}

std::vector<std::string> connections() {
  std::vector<std::string> names;
  for (const std::string& line : terseLines({"-g", "NAME", "connection", "show"}))
    if (!line.empty()) names.push_back(unescapeTerse(line));
  return names;
}

std::optional<std::string> permission(const std::string& name) {
  if (!available()) return std::nullopt;
  process::RunResult r = process::run(
      "nmcli", {"-t", "-f", "PERMISSION,VALUE", "general", "permissions"}, kQueryTimeoutMs);
  if (!r.finished || r.exitCode != 0) return std::nullopt;
  return findPermission(r.output, name);
}

}  // namespace platform::nm
