#pragma once
// The commands of lanvo-cli, each run once over the shared core (DeviceList) and the protocol
// library (NetworkScanner, ZebClient). main() calls exactly one of them and then
// finishRuntime(). Results go to `out`, messages in plain words to `err`; each returns an
// ExitCode. Every run that sends anything belongs in a private network (the lab).
#include <ostream>

#include "tools/cli/CliArguments.h"
#include "tools/cli/ReplyWait.h"

namespace lanvo::cli {

// `progress`: show the scan window's progress on `err` (when it is a terminal).
// One scan window with the given scan flags, the progress on `err` when `progress`; ExitOk,
// or ExitLocal (with a message) when the window did not end or the request left on no link.
// Warns when the PC dropped answers during the window.
int scanOneWindow(int flags, std::ostream& err, bool progress);
int runScan(const CliArguments& args, std::ostream& out, std::ostream& err, bool progress);
int runBlink(const CliArguments& args, std::ostream& out, std::ostream& err);
int runSetAddress(const CliArguments& args, std::ostream& out, std::ostream& err);
int runDhcp(const CliArguments& args, std::ostream& out, std::ostream& err);
int runSnapshot(const CliArguments& args, std::ostream& out, std::ostream& err);
// `environmentPassword`: the value of LANVO_PASSWORD (null when unset), used with the
// request's login options.
int runRequest(const CliArguments& args, std::ostream& out, std::ostream& err,
               const char* environmentPassword = nullptr);

// What a reply (or the library's local error) means for the user: the exit status and, for a
// failure, the words for standard error. `what` names the exchange ("snapshot request").
struct ReplyVerdict {
  int exitCode = 0;
  std::string message;  // empty on success
};
ReplyVerdict judgeReply(const Reply& reply, int timeoutMs, const std::string& what);

// Hex text of bytes, lower case, no separators.
std::string hexText(const std::vector<std::uint8_t>& bytes);

// Ends the library's runtime (System::terminate) and frees the scan answers, then waits up to
// `graceMs` for the library's threads to end. Returns the number of threads of the process
// left afterwards (1 when only the calling thread remains).
int finishRuntime(int graceMs);

}  // namespace lanvo::cli
