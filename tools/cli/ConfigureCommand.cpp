/*
 * Turns the words after "configure" into one scan, a plan on DeviceList and a run of
 * ConfigJobManager. parseConfigureArguments works on text alone and sends nothing; runConfigure
 * then merges its result with the plan file into a Request keyed by MAC address. The scanned list
 * is ticked, named and addressed from that Request, checked, and only then turned into jobs. The
 * order matters: whatever can refuse the run comes before the first job exists, so a refusal
 * leaves every device as it was.
 */
#include "tools/cli/ConfigureCommand.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/packet/Exception.h"
#include "source/src/config/ApplyWarnings.h"
#include "source/src/config/ConfigJobManager.h"
#include "source/src/config/ConfigRunLoop.h"
#include "source/src/config/PlanJobs.h"
#include "source/src/devices/DeviceList.h"
#include "source/src/devices/PlanAddressCheck.h"
#include "source/src/devices/Utf8.h"
#include "protocol/discovery/ScanFlags.h"
#include "tools/cli/CliArguments.h"
#include "tools/cli/Commands.h"
#include "tools/cli/ConfigureResult.h"
#include "tools/cli/ExitCode.h"
#include "tools/cli/PlanFile.h"
#include "tools/cli/ReplyWait.h"

namespace lanvo::cli {

namespace {

constexpr int kScanWaitMs = 6000;

// Exit statuses of this command (ExitCode.h holds the shared ones).
constexpr int kNotFound = 1;
constexpr int kWrong = 2;
// Returned only after jobs were started: the run as a whole or at least one device did not
// succeed.
constexpr int kFailed = 3;

// The options that consume a value, from "--opt=value" or from the next argument.
// parseConfigureArguments dereferences the value of these options unchecked, so a new option with
// a value must be added here as well as to its chain of branches.
bool takesValue(const std::string& name) {
  return name == "--start-ip" || name == "--mask" || name == "--gateway" || name == "--dns" ||
         name == "--name" || name == "--plan" || name == "--format" || name == "--log-dir" ||
         name == "--interface" || name == "--user" || name == "--password-file";
}

// Returns the first complaint about options that are fine one by one but not together, or an empty
// string. It sees only the command line; what depends on the plan file's rows is checked in
// merge().
std::string checkCombination(const ConfigureArguments& a) {
  if (a.dhcp && (a.startIp.isSet() || a.mask.isSet() || a.gateway.isSet() || a.dns.isSet()))
    return "--dhcp does not go with --start-ip, --mask, --gateway or --dns";
  // --mask without --start-ip is accepted, because the plan file may give the addresses.
  if ((a.startIp.isSet() || a.gateway.isSet() || a.dns.isSet()) && !a.mask.isSet())
    return "--start-ip, --gateway and --dns need --mask";
  if (a.macs.empty() && a.names.empty() && a.planFile.empty())
    return "nothing to configure: give MAC addresses, --name MAC=NAME or --plan FILE";
  // Compares parsed addresses, not their text, so two spellings that parse to the same MAC count
  // as a repeat.
  std::set<MacAddress> seen;
  for (const MacAddress& mac : a.macs)
    if (!seen.insert(mac).second) return mac.toString() + " is given twice";
  // Emptied between the two checks, so one MAC may be both ticked and named: "MAC --name MAC=NAME"
  // readdresses and renames it.
  seen.clear();
  for (const auto& [mac, name] : a.names)
    if (!seen.insert(mac).second) return mac.toString() + " is given two names";
  return {};
}

}  // namespace

// Stops at the first error and leaves `arguments` half filled then, so callers must look at ok()
// first. A repeated option overwrites its earlier value; only MACs and --name add up.
ConfigureParse parseConfigureArguments(const std::vector<std::string>& args) {
  ConfigureParse r;
  ConfigureArguments& a = r.arguments;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size() && r.error.empty(); ++i) {
    const std::string& arg = args[i];
    // Whatever does not begin with two dashes has to be a MAC address, so "-x" is reported as a
    // bad MAC, not as an unknown option.
    if (optionsEnded || arg.rfind("--", 0) != 0) {
      MacAddress mac;
      if (!parseMacText(arg, mac)) {
        r.error = "'" + arg + "' is not a MAC address";
      } else {
        a.macs.push_back(mac);
      }
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    // Splits at the first '=' only: "--name=MAC=NAME" becomes the option "--name" with the value
    // "MAC=NAME".
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (takesValue(name)) {
      if (!value) {
        if (i + 1 >= args.size()) {
          r.error = name + " needs a value";
          break;
        }
        // Takes the next argument whatever it looks like and steps over it: "--user --dhcp" sets
        // the user name "--dhcp" and does not turn DHCP on.
        value = args[++i];
      }
    } else if (value) {
      r.error = name + " takes no value";
      break;
    }
    // Only for options in takesValue(), as it dereferences `value`. An address that parses but
    // counts as unset is refused, since later isSet() tests would treat the option as not given.
    auto address = [&](IpAddress& out, bool isMask) {
      if (!(isMask ? parseNetmask(*value, out) : parseDottedQuad(*value, out) && out.isSet()))
        r.error =
            name + ": '" + *value + "' is not " + (isMask ? "a subnet mask" : "an IPv4 address");
    };
    if (name == "--dhcp") {
      a.dhcp = true;
    } else if (name == "--dry-run") {
      a.dryRun = true;
    } else if (name == "--start-ip") {
      address(a.startIp, false);
    } else if (name == "--mask") {
      address(a.mask, true);
    } else if (name == "--gateway") {
      address(a.gateway, false);
    } else if (name == "--dns") {
      address(a.dns, false);
    } else if (name == "--plan") {
      a.planFile = *value;
    } else if (name == "--user") {
      if (value->empty()) r.error = "--user needs a user name";
      a.login.user = *value;
    } else if (name == "--password-file") {
      if (value->empty()) r.error = "--password-file needs a file";
      a.login.passwordFile = *value;
    } else if (name == "--allow-plain-login") {
      a.login.allowPlainLogin = true;
    } else if (name == "--log-dir") {
      a.logDir = *value;
    } else if (name == "--interface") {
      if (value->empty()) r.error = "--interface needs the name of a network link";
      a.interface = *value;
    } else if (name == "--format") {
      if (*value == "table") {
        a.format = ConfigureFormat::Table;
      } else if (*value == "json") {
        a.format = ConfigureFormat::Json;
      } else {
        r.error = "--format is table or json";
      }
    } else if (name == "--name") {
      // Again the first '=' separates, so a device name may hold one itself: "MAC=a=b" gives the
      // name "a=b".
      const std::size_t eq = value->find('=');
      MacAddress mac;
      const std::string text = eq == std::string::npos ? std::string() : value->substr(eq + 1);
      if (eq == std::string::npos || !parseMacText(value->substr(0, eq), mac)) {
        r.error = "--name needs MAC=NAME";
      } else if (text.empty() || canonicalUtf8(text) != text) {
        // Text that canonicalUtf8 would change is refused rather than quietly altered, so the
        // device gets exactly the name that was typed.
        r.error = "--name " + mac.toString() + ": the name must be UTF-8 text and not empty";
      } else if (hasControlCharacter(text)) {
        // As in plan files: a name goes to the device and is shown everywhere.
        r.error = "--name " + mac.toString() + ": the name holds a control character";
      } else {
        a.names.emplace_back(mac, utf8ToWide(text));
      }
    } else {
      r.error = "configure: unknown option " + name;
    }
  }
  // Runs only when every argument parsed, so an earlier and more exact message is not overwritten.
  if (r.error.empty()) r.error = checkCombination(a);
  return r;
}

namespace {

// What the command line and the plan file ask for, merged: the devices to tick in order, the
// pinned addresses and the names.
struct Request {
  // Each MAC once. The order decides which device gets which automatic address, so it must stay a
  // vector and not become a set.
  std::vector<MacAddress> ticked;
  std::map<MacAddress, IpAddress> pinned;
  std::map<MacAddress, std::wstring> names;
  // The plan file line of each MAC, used only in messages.
  std::map<MacAddress, int> planLine;
};

// Writes every problem to `err` instead of stopping at the first, so the user can mend them in one
// go. After a false return `request` is incomplete and must not be used.
bool merge(const ConfigureArguments& a, const PlanFile& plan, Request& request, std::ostream& err) {
  bool good = true;
  std::set<MacAddress> ticked;
  // The command line's MACs come first, then the plan's rows that are not among them: MACs B, A
  // with plan rows A, C give B, A, C.
  for (const MacAddress& mac : a.macs)
    if (ticked.insert(mac).second) request.ticked.push_back(mac);
  for (const PlanRow& row : plan.rows) {
    request.planLine[row.mac] = row.line;
    // A row ticks its device even when it holds only a name, so it then needs --start-ip or --dhcp
    // for an address. A device given by --name alone is not ticked.
    if (ticked.insert(row.mac).second) request.ticked.push_back(row.mac);
    if (row.ip) {
      if (a.dhcp) {
        err << "lanvo-cli: plan line " << row.line << ": an address for " << row.mac.toString()
            << ", but --dhcp gives every device its address by DHCP\n";
        good = false;
      }
      request.pinned[row.mac] = *row.ip;
    }
    if (row.name) request.names[row.mac] = *row.name;
  }
  // The same name from both sources is accepted, a different one is not. checkCombination has
  // already refused a MAC with two --name options, so a name found here came from a plan row and
  // its line is in planLine.
  for (const auto& [mac, name] : a.names) {
    const auto it = request.names.find(mac);
    if (it != request.names.end() && it->second != name) {
      err << "lanvo-cli: " << mac.toString()
          << " gets one name from --name and another on plan line " << request.planLine[mac]
          << "\n";
      good = false;
    }
    request.names[mac] = name;
  }
  // With nothing ticked, as in a run that only renames, neither a start address nor a mask is
  // asked for.
  if (!a.dhcp) {
    for (const MacAddress& mac : request.ticked) {
      if (request.pinned.contains(mac)) continue;
      if (!a.startIp.isSet()) {
        err << "lanvo-cli: " << mac.toString()
            << " has no new address: give --start-ip (or --dhcp), or its ip in the plan\n";
        good = false;
      }
    }
    // Catches what checkCombination cannot see: --plan alone passes there, but rows with addresses
    // still need a mask.
    if (!request.ticked.empty() && !a.mask.isSet()) {
      err << "lanvo-cli: readdressing devices needs --mask\n";
      good = false;
    }
  }
  return good;
}

// Row of the first entry with this MAC, or nullopt. Rows are plain indexes, so they hold only
// until the list is rebuilt.
std::optional<std::size_t> rowOf(const DeviceList& list, const MacAddress& mac) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list.entry(i).mac == mac) return i;
  return std::nullopt;
}

// Every reason the plan cannot be applied, in words.
void explainPlan(const DeviceList& list, std::ostream& err) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DeviceEntry& e = list.entry(i);
    // Rows that are not ticked, and all rows under DHCP, have no planned address to judge.
    if (!e.checked || list.addressMode() == lanvo::AddressMode::kDhcp) continue;
    if (!e.newIp.isSet()) {
      err << "lanvo-cli: " << e.mac.toString() << " gets no address from the plan\n";
    } else if (const AddressConflict c = list.conflictOf(e); c == AddressConflict::kInUse) {
      err << "lanvo-cli: the new address of " << e.mac.toString() << ": "
          << inUseText(e.newIp, *list.inUseBy(e.newIp)) << ", a host that is not in the list\n";
    } else if (c != AddressConflict::kNone && c != AddressConflict::kShared) {
      // A reserved address of the subnet (network, broadcast, gateway).
      err << "lanvo-cli: the new address " << e.newIp.toString() << " of " << e.mac.toString()
          << " " << conflictText(c) << "\n";
    } else if (c == AddressConflict::kShared) {
      err << "lanvo-cli: the new address " << e.newIp.toString() << " of " << e.mac.toString()
          << " is shared with";
      // Names the other holders of the address; the MAC test keeps a device from being listed as
      // sharing with itself.
      for (std::size_t j = 0; j < list.size(); ++j)
        if (j != i && list.entry(j).mac != e.mac && list.entry(j).occupiedIp() == e.newIp)
          err << " " << list.entry(j).mac.toString();
      if (list.localEntry().occupiedIp() == e.newIp) err << " this PC";
      err << "\n";
    }
  }
}

// Empty for a device that is only renamed, which keeps its address.
std::string newIpText(const DeviceEntry& e, bool dhcp) {
  if (!e.checked) return {};
  return dhcp ? "dhcp" : e.newIp.toString();
}

}  // namespace

// Returns 2 for a refused login, plan file or plan, 1 for a device the scan did not find, 3 when
// jobs ran but not all succeeded, and ExitLocal for trouble on this PC. Messages go to `err`, so
// `out` carries only the plan or the results.
int runConfigure(const ConfigureArguments& a, std::ostream& out, std::ostream& err, bool progress,
                 const char* environmentPassword) {
  // The login first: a password that cannot be used stops the run before anything is sent.
  const LoginResult login = resolveLogin(a.login, environmentPassword);
  if (!login.ok()) {
    err << "lanvo-cli: " << login.error << "\n";
    return kWrong;
  }
  PlanFile plan;
  if (!a.planFile.empty()) {
    plan = readPlanFile(a.planFile);
    for (const std::string& e : plan.errors)
      err << "lanvo-cli: " << terminalText(a.planFile) << ": " << terminalText(e) << "\n";
    if (!plan.ok()) return kWrong;
  }
  Request request;
  // Done before the scan, so a contradictory request is refused without sending anything.
  if (!merge(a, plan, request, err)) return kWrong;

  try {
    if (const int rc =
            scanOneWindow(zebplus::ScanFlagKeepBinary | zebplus::ScanFlagKeepXml, err, progress);
        rc != ExitOk)
      return rc;
    DeviceList list;
    // Fills the list from the answers of the scan window just ended, so it has to follow
    // scanOneWindow.
    list.rebuildFromScan();

    bool missing = false;
    // Ticked and renamed devices together, as a set, so a missing one is reported once. The loop
    // reports all of them before the run ends.
    std::set<MacAddress> named;
    for (const MacAddress& mac : request.ticked) named.insert(mac);
    for (const auto& [mac, name] : request.names) named.insert(mac);
    for (const MacAddress& mac : named) {
      if (!rowOf(list, mac)) {
        err << "lanvo-cli: " << mac.toString() << " was not found in the scan\n";
        missing = true;
      }
    }
    // From here on every requested MAC has a row, which is why the rowOf() results below are
    // dereferenced without a test.
    if (missing) return kNotFound;

    list.setAddressMode(a.dhcp ? lanvo::AddressMode::kDhcp : lanvo::AddressMode::kManual);
    // Follows the request's order, not the table's, since automatic addresses are handed out in
    // the order of ticking.
    for (const MacAddress& mac : request.ticked) {
      const std::size_t row = *rowOf(list, mac);
      if (const auto pin = request.pinned.find(mac); pin != request.pinned.end()) {
        list.setNewIpManually(row, pin->second);
      } else {
        list.setChecked(row, true);
      }
    }
    for (const auto& [mac, name] : request.names) list.setNewName(*rowOf(list, mac), name);
    if (!a.dhcp) list.setNetwork(a.mask, a.gateway);
    // May be unset: merge() has made sure that every ticked device then has a pinned address or
    // gets one by DHCP.
    list.setStartIp(a.startIp);

    // The final plan's addresses asked on the wire: the plan skips those a host answers for,
    // and one that was given (plan file) and is in use is refused below.
    if (!a.dhcp) {
      PlanAddressCheck check;
      ProbeProgress shown;
      if (progress) {
        shown = [&err](std::size_t decided, std::size_t total) {
          // Carriage return and "erase to end of line" redraw the count in place, so a shorter
          // text leaves no remains of a longer one.
          err << "\rChecking " << total << " addresses... " << decided << " done"
              << "\033[K" << std::flush;
        };
      }
      check.run(list, wireProber(), shown);
      if (progress) err << "\r\033[K" << std::flush;
      // Without a link no host could answer, and silence would look like free addresses, so the
      // run ends here. Single addresses that could not be checked only cause a note below.
      if (check.noLink()) {
        err << "lanvo-cli: the new addresses cannot be checked on the wire: no network link is up; "
               "nothing was sent\n";
        return ExitLocal;
      }
      for (const AddressAnswer& n : check.notChecked(list))
        err << "lanvo-cli: note: " << n.address.toString()
            << " was not checked on the wire: " << n.reason << "\n";
      for (const PlannedHandover& h : plannedHandovers(list))
        err << "lanvo-cli: note: " << handoverText(h) << "\n";
    }

    std::vector<PlannedDevice> planned;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const DeviceEntry& e = list.entry(i);
      // A row belongs to the run when it is ticked or gets a new name. The loop that collects the
      // outcomes uses the same test; the two must stay alike.
      if (!e.checked && e.newName.empty()) continue;
      planned.push_back(
          {e.mac.toString(), e.currentIp.toString(), newIpText(e, a.dhcp), wideToUtf8(e.newName)});
    }
    if (planned.empty()) {
      err << "lanvo-cli: nothing to change: the names given are the devices' names already\n";
      return ExitOk;
    }
    // The window's checks, with nobody to ask: a question refuses the run too.
    const ApplyWarnings check =
        applyWarnings(list, a.dhcp ? IpAddress() : a.mask, a.dhcp ? IpAddress() : a.gateway);
    // explainPlan gives the reason for each device, where the check itself only says that the plan
    // is refused.
    if (check.refused()) {
      explainPlan(list, err);
      return kWrong;
    }
    if (!check.questions.empty()) {
      for (const ApplyQuestion q : check.questions) err << "lanvo-cli: " << questionText(q) << "\n";
      err << "lanvo-cli: nothing was sent; choose addresses in one subnet with the gateway\n";
      return kWrong;
    }
    // Placed after all checks, so a plan printed here has passed the same scan and refusals as a
    // real run; it stops before any job is created.
    if (a.dryRun) {
      out << (a.format == ConfigureFormat::Json ? formatPlanJson(planned)
                                                : formatPlanTable(planned));
      out.flush();
      // The stream's state after the flush shows whether the text was really written, for example
      // to a full disk.
      return out ? ExitOk : ExitLocal;
    }

    ConfigJobManager manager;
    manager.setAddressProber(wireProber());
    // Returns the list rows that got a job. A null login leaves the devices' default one in use;
    // `login` lives to the end of this function, so the pointer stays valid during the run.
    const std::vector<std::size_t> added = addPlanJobs(
        manager, list, a.mask, a.gateway, a.dns, login.credentials ? &*login.credentials : nullptr);
    // Set on every job before startAll(), so that no job starts without the user's choice.
    for (const auto& [mac, job] : manager.jobs())
      job->setPlainLoginAllowed(a.login.allowPlainLogin);
    manager.startAll();
    RunLoopOptions options;
    if (progress) {
      options.progress = [&err](const RunCounts& c) {
        err << "\rConfiguring: " << c.done << " done, " << c.failed << " failed, " << c.waiting
            << " waiting"
            << "\033[K" << std::flush;
      };
    }
    const RunResult result = runToEnd(manager, options);
    if (progress) err << "\r\033[K" << std::flush;

    std::vector<DeviceOutcome> outcomes;
    // Starts from the result of the whole run; each device's outcome below can only turn it to
    // false.
    bool allDone = isSuccess(result);
    // Rows that got no job were refused; refused() keeps them in row order.
    const std::set<std::size_t> withJob(added.begin(), added.end());
    // Refused jobs are matched to rows by position: with rows 0, 1 and 2 in the run and jobs for 0
    // and 2, row 1 takes refused()[0]. This works only while the loop goes through the rows in
    // ascending order.
    std::size_t nextRefused = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const DeviceEntry& e = list.entry(i);
      if (!e.checked && e.newName.empty()) continue;
      const ConfigJob* found = nullptr;
      if (withJob.contains(i)) {
        found = manager.jobs().at(e.mac).get();
      } else if (nextRefused < manager.refused().size()) {
        found = manager.refused()[nextRefused++].get();
      }
      if (found == nullptr) continue;
      outcomes.push_back(outcomeOf(*found));
      allDone = allDone && outcomes.back().done;
    }
    out << (a.format == ConfigureFormat::Json ? formatOutcomeJson(outcomes)
                                              : formatOutcomeTable(outcomes));
    out.flush();
    // A report that could not be written outranks the devices' results: the status is ExitLocal
    // even when every device was configured.
    if (!out) return ExitLocal;
    return allDone ? ExitOk : kFailed;
  } catch (zebplus::Exception* e) {
    // The library throws pointers, so the handler catches one; standard exceptions pass on to the
    // caller. std::dec restores the stream, or later numbers on `err` would appear in hexadecimal.
    err << "lanvo-cli: the protocol library refused: " << e->what() << " (error 0x" << std::hex
        << e->getCode() << std::dec << ")\n";
    return ExitLocal;
  }
}

// The raw string is printed exactly as typed, including the line break it starts with and its
// indentation.
std::string configureUsageText() {
  return R"(
  configure [--dhcp | --start-ip A --mask M [--gateway G] [--dns D]]
            [--name MAC=NAME]... [--plan FILE] [--dry-run] [--format table|json]
            [--user NAME] [--password-file FILE] [--allow-plain-login]
            [--interface NAME] [MAC...]
                                 One scan, then the configuration run of the window: the
                                 MACs (then the plan file's rows) are ticked in that order
                                 and get consecutive free addresses from --start-ip, or
                                 switch to DHCP with --dhcp; --name renames a device (a
                                 device only named is renamed at its current address).
                                 Every new address is first asked on the wire: one that a
                                 host outside the list answers for is skipped by the plan,
                                 and refused (status 2) when the plan file gives it. The
                                 plan file is CSV with a header naming the columns mac, ip,
                                 name. --dry-run prints the plan and sends nothing. --user
                                 and --password-file: every device of the run logs in so.
                                 Prints each device's result: done, or failed with the
                                 reason. Status: 0 every device done, 1 a device not found
                                 by the scan, 2 a wrong command line, plan file, password
                                 file or plan, 3 any device failed, 4 a local failure.
)";
}

}  // namespace lanvo::cli
