/*
 * Turns the text of two ip listings into argument strings, and those into a batch that recreates
 * them. parseLinkSnapshot splits each listing into lines, reduces an address line through
 * addressArgs and a route line word by word, and gives up as a whole when a word it would keep is
 * not a plain token. restoreBatch only joins the stored strings with the interface name, so the
 * checks have to happen while parsing.
 */
#include "tools/netsh/LinkSnapshot.h"

#include <sstream>

namespace lanvo::netsh {
namespace {

std::vector<std::string> words(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Blank lines are dropped, so empty output gives an empty list and not a parse failure.
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) out.push_back(line);
    pos = end + 1;
  }
  return out;
}

// A word ip may read back: letters, digits and the few marks addresses and names use.
bool plainToken(const std::string& w) {
  if (w.empty()) return false;
  for (char c : w) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '/' || c == ':' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Flags ip prints about a route's state that "route replace" does not take.
bool stateFlag(const std::string& w) {
  for (const char* f : {"linkdown", "dead", "offload", "trap", "offload_failed", "rt_offload",
                        "rt_trap", "rt_offload_failed", "pervasive", "notify"})
    if (w == f) return true;
  return false;
}

std::optional<std::string> addressArgs(std::string_view line) {
  // "3: lab0    inet 10.77.0.1/16 brd 10.77.255.255 scope global secondary lab0\       valid_lft
  // ..."
  std::string_view head = line.substr(0, line.find('\\'));
  std::vector<std::string> w = words(head);
  std::size_t i = 0;
  while (i < w.size() && w[i] != "inet") ++i;
  if (i + 1 >= w.size()) return std::nullopt;
  std::string args = w[i + 1];
  if (!plainToken(args) || args.find('/') == std::string::npos) return std::nullopt;
  for (std::size_t j = i + 2; j + 1 < w.size(); ++j) {
    if (w[j] == "brd" || w[j] == "scope" || w[j] == "peer") {
      if (!plainToken(w[j + 1])) return std::nullopt;
      args += " " + w[j] + " " + w[j + 1];
      ++j;
    } else if (w[j] == "noprefixroute") {
      args += " noprefixroute";
    }
  }
  return args;
}

}  // namespace

std::optional<LinkSnapshot> parseLinkSnapshot(std::string_view addrOutput,
                                              std::string_view routeOutput) {
  LinkSnapshot s;
  for (std::string_view line : lines(addrOutput)) {
    std::optional<std::string> a = addressArgs(line);
    // A snapshot short of one address would lose it on restore, so one bad line rejects
    // everything.
    if (!a) return std::nullopt;
    s.addresses.push_back(*a);
  }
  for (std::string_view line : lines(routeOutput)) {
    std::vector<std::string> w = words(line);
    bool kernel = false;
    std::string args;
    for (std::size_t j = 0; j < w.size(); ++j) {
      if (stateFlag(w[j])) continue;
      if (!plainToken(w[j])) return std::nullopt;
      if (w[j] == "proto" && j + 1 < w.size() && w[j + 1] == "kernel") kernel = true;
      args += (args.empty() ? "" : " ") + w[j];
    }
    if (!kernel && !args.empty()) s.routes.push_back(args);
  }
  return s;
}

std::string restoreBatch(const LinkSnapshot& snapshot, const std::string& ifname) {
  const std::string dev = " dev " + ifname;
  std::string batch = "addr flush" + dev + "\n";
  batch += "route flush exact 0.0.0.0/0" + dev + "\n";
  // Addresses come before routes because the kernel refuses a gateway it has no route to, and the
  // connected route normally comes with the address.
  for (const std::string& a : snapshot.addresses) batch += "addr add " + a + dev + "\n";
  for (const std::string& r : snapshot.routes) batch += "route replace " + r + dev + "\n";
  return batch;
}

}  // namespace lanvo::netsh
