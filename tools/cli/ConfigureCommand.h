#pragma once
// `lanvo-cli configure`: the window's configuration run without a window.
//
//   lanvo-cli configure [--dhcp | --start-ip A --mask M [--gateway G] [--dns D]]
//                       [--name MAC=NAME]... [--plan FILE] [--dry-run] [--format table|json]
//                       [--user NAME] [--password-file FILE] [MAC...]
//
// One scan window, then the same DeviceList plan and the same ConfigJobManager as the window:
// the MACs (then the plan file's rows) are ticked in the order given, so the automatic plan
// hands them consecutive free addresses from the start address; a plan row's `ip` pins that
// device's address; a device named only by --name (not ticked) is renamed at its current
// address and not readdressed. Nothing is sent unless
// every named device is in the scan and the plan is complete and free of conflicts.
//
// --user and --password-file (or LANVO_PASSWORD) give every device of the run that login
// instead of its default one; a password file others can read is refused before anything is
// sent.
//
// Exit status: 0 every device done; 1 a named device is not in the scan; 2 the command line,
// the plan file, the password file or the plan is wrong; 3 any device failed (a refused login
// too); 4 a local failure.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"
#include "tools/cli/LoginOptions.h"

namespace lanvo::cli {

enum class ConfigureFormat { Table, Json };

struct ConfigureArguments {
  bool dhcp = false;
  IpAddress startIp;
  IpAddress mask;
  IpAddress gateway;
  IpAddress dns;
  std::vector<MacAddress> macs;                            // in the order given
  std::vector<std::pair<MacAddress, std::wstring>> names;  // --name MAC=NAME
  std::string planFile;
  bool dryRun = false;
  ConfigureFormat format = ConfigureFormat::Table;
  std::string logDir;
  std::string interface;  // scans and commands by MAC only on this link
  LoginOptions login;
};

struct ConfigureParse {
  ConfigureArguments arguments;
  std::string error;  // plain words; empty when the line was accepted
  bool ok() const { return error.empty(); }
};

// The arguments after "configure".
ConfigureParse parseConfigureArguments(const std::vector<std::string>& args);

// Runs it: scan, plan, (send), report. `progress`: standard error is a terminal.
// `environmentPassword`: the value of LANVO_PASSWORD (null when unset).
int runConfigure(const ConfigureArguments& args, std::ostream& out, std::ostream& err,
                 bool progress, const char* environmentPassword = nullptr);

std::string configureUsageText();

}  // namespace lanvo::cli
