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
#include "tools/cli/CliArguments.h"
#include "tools/cli/Commands.h"
#include "tools/cli/ExitCode.h"

using namespace lanvo::cli;

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParseResult parsed = parseArguments(args);
  if (!parsed.ok()) {
    std::cerr << "lanvo-cli: " << parsed.error << "\nTry 'lanvo-cli --help'.\n";
    return ExitUsage;
  }
  const CliArguments& a = parsed.arguments;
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
      std::cerr << "lanvo-cli: there is no network interface named \"" << a.interface
                << "\"\nTry 'lanvo-cli --help'.\n";
      return ExitUsage;
    }
    zebplus::NetworkScanner::restrictToLink(a.interface.c_str());
  }
  if (!a.logDir.empty()) zebplus::System::setLoggingDirectory(a.logDir.c_str());

  int rc = ExitOk;
  switch (a.command) {
    case Command::Scan:
      rc = runScan(a, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
      break;
    case Command::Blink:
      rc = runBlink(a, std::cout, std::cerr);
      break;
    case Command::SetAddress:
      rc = runSetAddress(a, std::cout, std::cerr);
      break;
    case Command::Dhcp:
      rc = runDhcp(a, std::cout, std::cerr);
      break;
    case Command::Snapshot:
      rc = runSnapshot(a, std::cout, std::cerr);
      break;
    case Command::Request:
      rc = runRequest(a, std::cout, std::cerr);
      break;
    case Command::Help:
    case Command::Version:
      break;
  }
  const int threads = finishRuntime(1000);
  // For the tests: how many threads were left when the program ended.
  if (std::getenv("LANVO_CLI_REPORT_THREADS")) std::cerr << "lanvo-cli: threads at exit: " << threads << "\n";
  return rc;
}
