// lanvo-cli: the device tool without a window. Parses the command line, runs one command and
// ends the protocol library's runtime before exiting.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Adapters.h"
#include "protocol/discovery/NetworkScanner.h"
#include "protocol/runtime/System.h"
#include "source/src/devices/Utf8.h"
#include "tools/cli/CliArguments.h"
#include "tools/cli/Commands.h"
#include "tools/cli/ConfigureCommand.h"
#include "tools/cli/ExitCode.h"

using namespace lanvo::cli;

namespace {

// `configure` has a command line of its own (ConfigureCommand.h); the global --log-dir and
// --interface may stand before it. -1 when the command is another one.
int runConfigureIfAsked(const std::vector<std::string>& args) {
  std::size_t k = 0;
  std::string logDir, link;
  while (k < args.size()) {
    std::string* into = args[k].rfind("--log-dir", 0) == 0     ? &logDir
                        : args[k].rfind("--interface", 0) == 0 ? &link
                                                               : nullptr;
    const std::size_t eq = args[k].find('=');
    if (into && eq != std::string::npos) {
      *into = args[k].substr(eq + 1);
      ++k;
    } else if (into && k + 1 < args.size()) {
      *into = args[k + 1];
      k += 2;
    } else {
      break;
    }
  }
  if (k >= args.size() || args[k] != "configure") return -1;
  const ConfigureParse parsed =
      parseConfigureArguments(std::vector<std::string>(args.begin() + k + 1, args.end()));
  if (!parsed.ok()) {
    std::cerr << "lanvo-cli: " << lanvo::terminalText(parsed.error)
              << "\nTry 'lanvo-cli --help'.\n";
    return ExitUsage;
  }
  if (!parsed.arguments.logDir.empty()) logDir = parsed.arguments.logDir;
  if (!parsed.arguments.interface.empty()) link = parsed.arguments.interface;
  if (!link.empty()) {
    if (!platform::adapters::interfaceExists(link)) {
      std::cerr << "lanvo-cli: there is no network interface named \"" << link
                << "\"\nTry 'lanvo-cli --help'.\n";
      return ExitUsage;
    }
    zebplus::NetworkScanner::restrictToLink(link.c_str());
  }
  if (!logDir.empty()) zebplus::System::setLoggingDirectory(logDir.c_str());
  const int rc = runConfigure(parsed.arguments, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1,
                              std::getenv("LANVO_PASSWORD"));
  finishRuntime(1000);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // A device's faults the library recovers from are told beside the results, never in them.
  zebplus::System::setWarningsToStandardError("lanvo-cli");
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const int rc = runConfigureIfAsked(args); rc >= 0) return rc;
  const ParseResult parsed = parseArguments(args);
  if (!parsed.ok()) {
    std::cerr << "lanvo-cli: " << lanvo::terminalText(parsed.error)
              << "\nTry 'lanvo-cli --help'.\n";
    return ExitUsage;
  }
  const CliArguments& a = parsed.arguments;
  for (const std::string& warning : parsed.warnings) std::cerr << "lanvo-cli: " << warning << "\n";
  if (a.command == Command::Help) {
    std::cout << usageText();
    return ExitOk;
  }
  if (a.command == Command::Version) {
    std::cout << "lanvo-cli " << LANVO_VERSION << "\n";
    return ExitOk;
  }
  if (!a.interface.empty()) {
    // A mistyped name would send nothing and look like an empty network.
    if (!platform::adapters::interfaceExists(a.interface)) {
      std::cerr << "lanvo-cli: there is no network interface named \""
                << a.interface << "\"\nTry 'lanvo-cli --help'.\n";
      return ExitUsage;
    }
    zebplus::NetworkScanner::restrictToLink(a.interface.c_str());
  }
  if (!a.logDir.empty()) zebplus::System::setLoggingDirectory(a.logDir.c_str());

  int rc = ExitOk;
  switch (a.command) {
    case Command::Scan: rc = runScan(a, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1); break;
    case Command::Blink: rc = runBlink(a, std::cout, std::cerr); break;
    case Command::SetAddress: rc = runSetAddress(a, std::cout, std::cerr); break;
    case Command::Dhcp: rc = runDhcp(a, std::cout, std::cerr); break;
    case Command::Snapshot: rc = runSnapshot(a, std::cout, std::cerr); break;
    case Command::Request:
      rc = runRequest(a, std::cout, std::cerr, std::getenv("LANVO_PASSWORD"));
      break;
    case Command::Help:
    case Command::Version: break;
  }
  const int threads = finishRuntime(1000);
  // For the tests: how many threads were left when the program ended.
  if (std::getenv("LANVO_CLI_REPORT_THREADS"))
    std::cerr << "lanvo-cli: threads at exit: " << threads << "\n";
  return rc;
}
