#pragma once
// ExitCode: the exit statuses of lanvo-cli, documented in the README and in --help.
namespace lanvo::cli {

enum ExitCode : int {
  ExitOk = 0,        // done (for the fire-and-forget commands: the datagram was sent)
  ExitNoAnswer = 1,  // the device did not answer in time, or could not be reached
  ExitUsage = 2,     // bad command line: unknown command or option, malformed MAC or address
  ExitRefused = 3,   // the device answered with an error, or its answer was unusable
  ExitLocal = 4,     // a local failure: the output file, a request the library refused
};

}  // namespace lanvo::cli
