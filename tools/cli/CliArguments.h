#pragma once
// CliArguments: the command line of lanvo-cli, parsed and checked before anything touches the
// network. main() parses once and hands the result to the command runners; tests parse
// tables of command lines. Pure data and pure functions; no I/O.
//
//   auto parsed = parseArguments({"blink", "00:1B:2C:3D:4E:5F"});
//   if (!parsed.ok()) { std::cerr << parsed.error; return ExitUsage; }
//
// Options may stand anywhere on the line, as "--name value" or "--name=value"; "--" ends them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/src/devices/DottedQuad.h"
#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"
#include "tools/cli/LoginOptions.h"

namespace lanvo::cli {

enum class Command { Help, Version, Scan, Blink, SetAddress, Dhcp, Snapshot, Request };
enum class ScanFormat { Table, Csv, Json };

// The default wait for a reply (snapshot, request) in milliseconds, as the window uses.
inline constexpr int kDefaultTimeoutMs = 5000;

struct CliArguments {
  Command command = Command::Help;
  std::string logDir;  // empty: the library logs nothing (unless the registry says so)
  // scan and the commands by MAC address: send on this network link only (empty: every link)
  std::string interface;

  // scan
  bool multicast = false;
  bool workstation = false;  // also list this PC's own row
  ScanFormat format = ScanFormat::Table;

  // commands by MAC address
  MacAddress mac;
  IpAddress address;  // set-address
  IpAddress mask;
  IpAddress gateway;  // unset when not given: the device gets 0.0.0.0 (no gateway)

  // snapshot
  std::string file;
  int timeoutMs = kDefaultTimeoutMs;

  // request
  std::string url;
  LoginOptions login;  // --user, --password-file
  std::uint32_t commandWord = 0;
  std::vector<std::uint8_t> payload;
};

struct ParseResult {
  CliArguments arguments;
  std::string error;  // plain words for standard error; empty when the line was accepted
  // Accepted, but worth telling on standard error before the command runs (plain words).
  std::vector<std::string> warnings;
  bool ok() const { return error.empty(); }
};

// A password inside the URL of `request` (user:password@host) is accepted, as before, with
// a warning: every user of the machine can read a command line (ps, /proc).
inline constexpr const char* kUrlPasswordWarning =
    "warning: the password in the URL can be read by every user of this machine while the "
    "command runs; give it with --password-file FILE instead";

// Parses the arguments after the program name.
ParseResult parseArguments(const std::vector<std::string>& args);

// Strict readers behind the parser, for the command line only.
// Six groups of one or two hex digits, all separated by '-' or all by ':'; not all zeros.
bool parseMacText(std::string_view text, MacAddress& out);
// Addresses go through lanvo::parseDottedQuad (DottedQuad.h), as the window's cells do.
using lanvo::parseDottedQuad;
// A dotted quad whose one bits are contiguous from the top (255.255.255.0), not 0.0.0.0.
bool parseNetmask(std::string_view text, IpAddress& out);
// Hexadecimal, optional "0x", one to eight digits.
bool parseCommandWord(std::string_view text, std::uint32_t& out);
// An even number of hex digits; "" gives no bytes.
bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& out);

// The help text (the same for --help and for a usage error's hint).
std::string usageText();

}  // namespace lanvo::cli
