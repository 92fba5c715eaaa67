#include "tools/cli/CliArguments.h"

#include <charconv>
#include <optional>

#include "source/src/config/UrlParts.h"
#include "tools/cli/ConfigureCommand.h"

namespace lanvo::cli {

namespace {

// Accepts both cases; -1 marks any other character, so callers test the sign before using the
// value.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// from_chars takes no leading blank or plus sign and reports overflow through ec. The check of end
// refuses trailing text, so "500ms" fails although 500 was read. An empty text fails as well.
std::optional<int> parseTimeout(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 3600000)
    return std::nullopt;
  return value;
}

// takesValue decides whether parseArguments may consume the following argument.
struct Option {
  std::string_view name;
  bool takesValue;
};

constexpr Option kOptions[] = {
    {"--help", false},      {"--version", false},      {"--log-dir", true},
    {"--multicast", false}, {"--onvif", false},        {"--workstation", false},
    {"--format", true},     {"--timeout", true},       {"--interface", true},
    {"--user", true},       {"--password-file", true}, {"--allow-plain-login", false},
    {"--compare", true},    {"--title", true},
};

// Only the full name matches, so shortened options are unknown. The pointer leads into the static
// table and stays valid.
const Option* findOption(std::string_view name) {
  for (const Option& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The command's positional arguments are checked here; options were taken already.
std::string takePositionals(CliArguments& a, const std::vector<std::string>& pos) {
  const std::string& cmd = pos[0];
  auto count = [&](std::size_t min, std::size_t max) -> std::string {
    const std::size_t n = pos.size() - 1;
    if (n < min) return cmd + ": missing arguments";
    if (n > max) return cmd + ": unexpected argument " + quoted(pos[max + 1]);
    return {};
  };
  auto mac = [&](const std::string& text) -> std::string {
    if (!parseMacText(text, a.mac))
      return quoted(text) +
             " is not a MAC address (six hex pairs, as 00-1b-2c-3d-4e-5f or 00:1B:2C:3D:4E:5F)";
    return {};
  };
  std::string e;
  if (cmd == "scan") {
    a.command = Command::Scan;
    e = count(0, 0);
  } else if (cmd == "blink" || cmd == "dhcp") {
    a.command = cmd == "blink" ? Command::Blink : Command::Dhcp;
    if ((e = count(1, 1)).empty()) e = mac(pos[1]);
  } else if (cmd == "set-address") {
    a.command = Command::SetAddress;
    if (!(e = count(3, 4)).empty() || !(e = mac(pos[1])).empty()) return e;
    if (!parseDottedQuad(pos[2], a.address) || !a.address.isSet())
      return quoted(pos[2]) + " is not an IPv4 address (as 192.168.0.20)";
    if (!parseNetmask(pos[3], a.mask))
      return quoted(pos[3]) + " is not a subnet mask (as 255.255.255.0)";
    if (pos.size() == 5 && !parseDottedQuad(pos[4], a.gateway))
      return quoted(pos[4]) + " is not an IPv4 gateway address (as 192.168.0.1)";
  } else if (cmd == "snapshot") {
    a.command = Command::Snapshot;
    if (!(e = count(2, 2)).empty() || !(e = mac(pos[1])).empty()) return e;
    if (pos[2].empty()) return "snapshot: the file name is empty";
    a.file = pos[2];
  } else if (cmd == "report") {
    a.command = Command::Report;
    if (!(e = count(1, 1)).empty()) return e;
    if (pos[1].empty()) return "report: the file name is empty";
    a.file = pos[1];
  } else if (cmd == "request") {
    a.command = Command::Request;
    if (!(e = count(2, 3)).empty()) return e;
    if (pos[1].empty()) return "request: the URL is empty";
    a.url = pos[1];
    if (!parseCommandWord(pos[2], a.commandWord))
      return quoted(pos[2]) + " is not a command word (up to eight hex digits, as 0x00241431)";
    if (pos.size() == 4 && !parseHexBytes(pos[3], a.payload))
      return "the payload is not hexadecimal bytes (an even number of hex digits, as 0100000a)";
  } else {
    return "unknown command " + quoted(cmd);
  }
  return e;
}

}  // namespace

bool parseNetmask(std::string_view text, IpAddress& out) {
  IpAddress mask;
  if (!parseDottedQuad(text, mask)) return false;
  const std::uint32_t m = mask.toHostOrder();
  // Contiguous ones from the top: the inverted mask plus one is a power of two.
  const std::uint32_t inverted = ~m;
  if (m == 0 || (inverted & (inverted + 1)) != 0) return false;
  out = mask;
  return true;
}

bool parseCommandWord(std::string_view text, std::uint32_t& out) {
  // A bare "0x" keeps its prefix and then fails at the "x", so it is not taken for an empty
  // number.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  // Eight hex digits fill 32 bits exactly, so the shifts below lose nothing.
  if (text.empty() || text.size() > 8) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  out = value;
  return true;
}

bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& out) {
  // The even length guarantees that text[i + 1] exists. An empty text is valid and gives no bytes.
  if (text.size() % 2 != 0) return false;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  out = std::move(bytes);
  return true;
}

ParseResult parseArguments(const std::vector<std::string>& args) {
  ParseResult r;
  CliArguments& a = r.arguments;
  std::vector<std::string> positionals;
  bool help = false, version = false, optionsEnded = false;
  bool sawFormat = false, sawTimeout = false, sawMulticast = false, sawWorkstation = false;
  bool sawInterface = false, sawLogin = false, sawTitle = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const Option* option = findOption(name);
    if (!option) {
      r.error = "unknown option " + quoted(name);
      return r;
    }
    std::string value;
    if (option->takesValue) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        r.error = name + " needs a value";
        return r;
      }
    } else if (eq != std::string::npos) {
      r.error = name + " takes no value";
      return r;
    }

    if (name == "--help") {
      help = true;
    } else if (name == "--version") {
      version = true;
    } else if (name == "--log-dir") {
      if (value.empty()) {
        r.error = "--log-dir needs a directory";
        return r;
      }
      a.logDir = value;
    } else if (name == "--interface") {
      if (value.empty()) {
        r.error = "--interface needs the name of a network link";
        return r;
      }
      a.interface = value;
      sawInterface = true;
    } else if (name == "--user" || name == "--password-file") {
      if (value.empty()) {
        r.error = name + (name == "--user" ? " needs a user name" : " needs a file");
        return r;
      }
      sawLogin = true;
      if (name == "--user") a.login.user = value;
      else a.login.passwordFile = value;
    } else if (name == "--allow-plain-login") {
      a.login.allowPlainLogin = sawLogin = true;
    } else if (name == "--multicast") {
      a.multicast = sawMulticast = true;
    } else if (name == "--onvif") {
      a.onvif = sawMulticast = true;
    } else if (name == "--workstation") {
      a.workstation = sawWorkstation = true;
    } else if (name == "--format") {
      sawFormat = true;
      if (value == "table") a.format = ScanFormat::Table;
      else if (value == "csv") a.format = ScanFormat::Csv;
      else if (value == "json") a.format = ScanFormat::Json;
      else {
        r.error = "--format must be table, csv or json, not " + quoted(value);
        return r;
      }
    } else if (name == "--compare") {
      if (value.empty()) {
        r.error = "--compare needs a site file";
        return r;
      }
      a.compareFile = value;
    } else if (name == "--title") {
      sawTitle = true;
      a.title = value;
    } else if (name == "--timeout") {
      sawTimeout = true;
      auto ms = parseTimeout(value);
      if (!ms) {
        r.error = "--timeout needs milliseconds from 1 to 3600000, not " + quoted(value);
        return r;
      }
      a.timeoutMs = *ms;
    }
  }

  if (help) {
    a.command = Command::Help;
    return r;
  }
  if (version) {
    a.command = Command::Version;
    return r;
  }
  if (positionals.empty()) {
    r.error = "no command given";
    return r;
  }
  r.error = takePositionals(a, positionals);
  if (!r.ok()) return r;
  if (a.command == Command::Request && !UrlParts::split(a.url).password.empty())
    r.warnings.emplace_back(kUrlPasswordWarning);

  // Options that belong to another command are mistakes worth telling.
  const bool scan = a.command == Command::Scan;
  const bool waits = a.command == Command::Snapshot || a.command == Command::Request;
  if (!scan && !a.compareFile.empty()) r.error = positionals[0] + ": --compare belongs to scan";
  else if (a.command != Command::Report && sawTitle)
    r.error = positionals[0] + ": --title belongs to report";
  else if (!scan && (sawFormat || sawMulticast || sawWorkstation))
    r.error = positionals[0] + ": --format, --multicast, --onvif and --workstation belong to scan";
  else if (!waits && sawTimeout)
    r.error = positionals[0] + ": --timeout belongs to snapshot and request";
  else if (a.command == Command::Request && sawInterface)
    r.error = "request: --interface belongs to scan and the commands by MAC address";
  else if (a.command != Command::Request && sawLogin)
    r.error = positionals[0] +
              ": --user, --password-file and --allow-plain-login belong to request and configure";
  return r;
}

std::string usageText() {
  return R"(Usage: lanvo-cli [--log-dir DIR] COMMAND [ARGUMENTS] [OPTIONS]

Commands:
  scan [--multicast] [--onvif] [--format table|csv|json] [--workstation] [--interface NAME]
       [--compare SITE.json]
        Scan the local network once (2.2 s) and list every device found.
        --workstation adds this PC's own row ("Workstation") at the top.
        --compare SITE.json marks each device against a site file (or a scan's JSON
        output): new, missing, moved, renamed, firmware, replaced; missing devices
        are listed too.
  blink MAC [--interface NAME]   Make the device's LED blink.
  set-address MAC ADDRESS MASK [GATEWAY] [--interface NAME]
                                 Give the device a new IPv4 address, mask and gateway
                                 (no GATEWAY: 0.0.0.0, none).
  dhcp MAC [--interface NAME]    Switch the device to DHCP.
  snapshot MAC FILE [--timeout MS] [--interface NAME]
                                 Fetch a JPEG snapshot from the device into FILE.
  report FILE.html [--title TEXT] [--interface NAME]
                                 Scan once and write the site's handover report to
                                 FILE.html and the same data as a site file (JSON) beside
                                 it (FILE.json); the title is the date unless given.
  request URL COMMAND [HEXPAYLOAD] [--timeout MS] [--user NAME] [--password-file FILE]
          [--allow-plain-login]  Send one ZEB+ request (COMMAND: hex command word) through
                                 a client connection to URL (http://host[:port], zebp://host
                                 or host[:port]) and print the reply's action, error code
                                 and payload.)" +
         configureUsageText() + R"(
Device login (configure and request): without these, devices log in with their default user.
  --user NAME           the user name (at most 19 characters)
  --password-file FILE  the password is the file's first line (at most 43 characters, no '@');
                        the file must be yours, readable and writable by you only
  LANVO_PASSWORD        the password, when no --password-file is given
  --allow-plain-login   send the password also to a device that asks for it in plain text
                        (it knows no challenge), which anyone on the network can read
A refused login is reported as failed with the reason "login refused" (status 3); without
--allow-plain-login a device that asks for a plain-text password fails with "login refused:
the device asked for a plain-text password" (status 3) and the password is not sent.

MAC addresses: 00-1b-2c-3d-4e-5f or 00:1B:2C:3D:4E:5F.
The scan and the commands by MAC address go out on every network link that is up, can
broadcast and has an IPv4 address; --interface NAME sends them on that link only.
blink, set-address and dhcp are broadcast datagrams that the device does not confirm:
status 0 means they were sent. Time-outs default to 5000 ms.

Global options:
  --log-dir DIR   write the protocol library's logs below DIR
  --help          show this text
  --version       show the program's version

Exit status: 0 done; 1 the device did not answer in time or could not be reached;
2 bad command line (also an unknown --interface, a password file others can read);
3 the device answered with an error or an unusable answer, or refused the login;
4 a local failure (no network link is up to send on, file not written, the library
refused the request).
)";
}

}  // namespace lanvo::cli
