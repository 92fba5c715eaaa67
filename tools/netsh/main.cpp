// lanvo-netsh: changes one IPv4 interface of this PC, taking netsh's address arguments.
//
// Lanvo's local-PC layer runs it in place of Windows' netsh. It validates the request, then
// applies it through NetworkManager, as the calling user, when NetworkManager handles the
// connection (NetworkManager asks polkit itself), else through iproute2 and dhclient,
// re-running itself through pkexec when it lacks the rights for that. The copy run through
// pkexec never touches a NetworkManager connection.
//
// All or nothing: the settings are read before anything changes (the interface's addresses
// and routes, or the profile's ipv4.* values and whether it is active), and a step that fails
// or is ended at the deadline makes the helper put them back; through NetworkManager that
// includes activating the connection again with them.
//
// Time: the change, NetworkManager's queries included, ends within 25 s counted from the
// moment it may begin, that is after authorization when pkexec asks for a password. Every
// step gets only what is left, and a changing step is not started with too little time left
// for it and for putting things back.
//
// Exit status (the manual page lanvo-netsh(8) lists them with their messages):
//   0 changed; 1 failed, the PC's settings are as before; 2 refused, nothing changed;
//   3 no authentication agent, nothing changed; 4 failed, and what was there could not all be
//   put back; 5 the copy run through pkexec did not report in time, the outcome is unknown;
//   126, 127 from pkexec: not authorized (NetshLimits.h).
#include <net/if.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "platform/NetworkManager.h"
#include "platform/Privileges.h"
#include "platform/Process.h"
#include "source/src/localnet/NetshLimits.h"
#include "tools/netsh/LinkSnapshot.h"
#include "tools/netsh/NetshPlan.h"
#include "tools/netsh/NetshRequest.h"
#include "tools/netsh/ProfileSnapshot.h"

namespace {

using namespace lanvo::netsh;
namespace nm = platform::nm;
namespace process = platform::process;

namespace limits = lanvo::netsh_limits;
constexpr int kChanged = limits::kExitChanged;
constexpr int kFailed = limits::kExitFailed;
constexpr int kRefused = limits::kExitRefused;
constexpr int kNoAgent = limits::kExitNoAgent;
constexpr int kHalfDone = limits::kExitHalfDone;
constexpr int kUnknown = limits::kExitUnknown;

// Time kept back from a change for putting things back, and the least time a change needs
// (its own steps and that reserve) to be started at all. Through NetworkManager putting back
// is a profile write and an activation, which with DHCP waits for the lease.
constexpr std::uint64_t kIpRestoreReserveMs = 2000;
constexpr std::uint64_t kMinIpChangeMs = 4000;
constexpr std::uint64_t kNmRestoreReserveMs = 8000;
constexpr std::uint64_t kMinNmChangeMs = 12000;
// The first line the copy run through pkexec writes: authorization is over, its clock runs.
constexpr const char* kAuthorizedLine = "lanvo-netsh: authorized\n";
constexpr const char* kTimeLimitOption = "--time-limit=";

const char* const kUnchanged = "; the PC's address was not changed";

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "lanvo-netsh: %s\n", message.c_str());
  return code;
}

std::uint64_t now() { return platform::clock::systemMs(); }

struct Deadline {
  std::uint64_t end = 0;
  std::uint64_t left() const {
    const std::uint64_t t = now();
    return t >= end ? 0 : end - t;
  }
  // The deadline of a step that must leave `reserve` ms for putting things back.
  std::uint64_t keeping(std::uint64_t reserve) const { return end > reserve ? end - reserve : 0; }
};

bool interfaceExists(const std::string& name) {
  return name.size() < IF_NAMESIZE && ::if_nametoindex(name.c_str()) != 0;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const std::string& a : argv)
    s += (s.empty() ? "" : " ") + (a.empty() ? std::string("\"\"") : a);
  return s;
}

std::string lines(const std::vector<std::string>& l) {
  std::string s;
  for (const std::string& x : l) s += x + "\n";
  return s;
}

// Waits for `p` until `deadline` (monotonic ms); then ends it (with its group, when it leads
// one) and waits for it to be gone. Its exit code, or -1 when it had to be ended.
int finish(process::Process& p, std::uint64_t deadline) {
  for (;;) {
    if (std::optional<int> code = p.poll()) return *code;
    if (now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  p.kill();
  for (int i = 0; i < 100 && !p.poll(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return -1;
}

// Runs one program to its end, at most until `deadline`, in a process group of its own so
// that ending it also ends what it started; its exit code, or -1 when it could not start or
// had to be ended.
int runStep(const Step& step, std::uint64_t deadline) {
  process::StartOptions options;
  options.ownProcessGroup = true;
  if (!step.input.empty()) options.input = step.input;
  process::Process p;
  if (!p.start(step.argv[0], std::vector<std::string>(step.argv.begin() + 1, step.argv.end()), {},
               options))
    return -1;
  return finish(p, deadline);
}

std::string stepFailure(const Step& step, int code) {
  return "\"" + joined(step.argv) + "\" " +
         (code < 0 ? std::string("did not finish in time")
                   : "failed with status " + std::to_string(code));
}

// Every program a plan needs is there before the first of them changes anything.
bool checkInstalled(const std::vector<Step>& steps, std::string& missing) {
  for (const Step& step : steps)
    if (!step.mayFail && process::findExecutable(step.argv[0]).empty()) {
      missing = step.argv[0];
      return false;
    }
  return true;
}

std::string tooLittleTime(std::uint64_t left) {
  return "only " + std::to_string(left) +
         " ms of the change's time were left, too little to change the address" + kUnchanged;
}

// --- NetworkManager ----------------------------------------------------------------------

// Which connection NetworkManager would change for `name`; how it decides, as the caller sees it.
struct NmDecision {
  bool answered = true;
  std::string connection;  // the connection to change, "" when NetworkManager has none
  bool managedDevice =
      false;  // NetworkManager manages device `name`, but no connection is active on it
};

NmDecision askNetworkManager(const std::string& name, const Deadline& deadline) {
  NmDecision d;
  if (!nm::available()) return d;
  nm::Answer running = nm::query({"-t", "-f", "RUNNING", "general"}, deadline.left());
  if (!running.answered) return {false, {}, false};
  if (running.exitCode != 0 || running.lines.empty() || running.lines.front() != "running")
    return d;
  nm::Answer known = nm::query({"-g", "NAME", "connection", "show"}, deadline.left());
  if (!known.answered) return {false, {}, false};
  for (const std::string& line : known.lines)
    if (!line.empty() && nm::unescapeTerse(line) == name) {
      d.connection = name;
      return d;
    }
  if (!interfaceExists(name)) return d;
  nm::Answer active =
      nm::query({"-g", "GENERAL.CONNECTION", "device", "show", name}, deadline.left());
  if (!active.answered) return {false, {}, false};
  if (active.exitCode == 0 && !active.lines.empty())
    d.connection = nm::unescapeTerse(active.lines.front());
  if (!d.connection.empty()) return d;
  nm::Answer state = nm::query({"-g", "GENERAL.STATE", "device", "show", name}, deadline.left());
  if (!state.answered) return {false, {}, false};
  // "100 (connected)", "30 (disconnected)", "10 (unmanaged)", ...
  d.managedDevice = state.exitCode == 0 && !state.lines.empty() && !state.lines.front().empty() &&
                    state.lines.front().find("unmanaged") == std::string::npos;
  return d;
}

// Whether `connection` is active (or activating) on a device now.
std::optional<bool> connectionActive(const std::string& connection, const Deadline& deadline) {
  nm::Answer state =
      nm::query({"-g", "GENERAL.STATE", "connection", "show", "id", connection}, deadline.left());
  if (!state.answered || state.exitCode != 0) return std::nullopt;
  return !state.lines.empty() && !state.lines.front().empty();
}

// The seconds an `nmcli --wait` may take so that it ends by `end`; at least 1.
int waitSeconds(std::uint64_t end) {
  const std::uint64_t t = now();
  return static_cast<int>(std::max<std::uint64_t>(1, t >= end ? 0 : (end - t) / 1000));
}

// After a change of `connection` that failed once its activation had begun: the saved profile
// gets back the values read before, and the live connection follows it. An activation that
// nmcli gave up on goes on inside NetworkManager, so the connection is activated again with
// the old values (or taken down when it was not active before), within what is left of the
// deadline. The exit status and message of the whole change.
int rollBackNetworkManager(const std::string& what, const ProfileSnapshot& saved,
                           const std::string& connection, bool wasActive, bool activationBegun,
                           const Deadline& deadline) {
  std::vector<std::string> restore = {"nmcli"};
  for (std::string& a : restoreProfileArgs(saved, connection)) restore.push_back(std::move(a));
  const int restored = runStep({restore, false}, deadline.end);
  if (restored != 0)
    return fail(kHalfDone,
                what + "; putting back the connection's previous IPv4 settings failed too (" +
                    stepFailure({restore, false}, restored) + ")");
  if (!activationBegun)
    return fail(kFailed, what + "; the connection's previous IPv4 settings were put back");
  const Step again = reactivationStep(connection, wasActive, waitSeconds(deadline.end));
  const int code = runStep(again, deadline.end);
  // "down" of a connection that is no longer active says so (10): nothing to take down.
  if (code == 0 || (!wasActive && code == 10))
    return fail(kFailed, what + "; the connection's previous IPv4 settings were put back and " +
                             (wasActive ? "activated again" : "it was taken down again"));
  return fail(kHalfDone, what +
                             "; the connection's previous IPv4 settings were put back, but "
                             "the connection does not run with them (" +
                             stepFailure(again, code) + ")");
}

int changeThroughNetworkManager(const NetshRequest& request, const std::string& connection,
                                const Deadline& deadline) {
  nm::Answer read = nm::query({"-t", "-f", kProfileFields, "connection", "show", "id", connection},
                              deadline.left());
  if (!read.answered)
    return fail(kFailed, std::string("NetworkManager did not answer in time") + kUnchanged);
  std::optional<ProfileSnapshot> saved =
      read.exitCode == 0 ? parseProfileSnapshot(lines(read.lines)) : std::nullopt;
  if (!saved)
    return fail(kFailed,
                "cannot read the IPv4 settings of connection \"" + connection + "\"" + kUnchanged);
  const std::optional<bool> wasActive = connectionActive(connection, deadline);
  if (!wasActive)
    return fail(kFailed,
                "cannot tell whether connection \"" + connection + "\" is active" + kUnchanged);

  if (deadline.left() < kMinNmChangeMs) return fail(kFailed, tooLittleTime(deadline.left()));
  const std::uint64_t stepEnd = deadline.keeping(kNmRestoreReserveMs);
  const int seconds =
      static_cast<int>(std::min<std::uint64_t>(kActivationSeconds, (stepEnd - now()) / 1000));
  std::vector<Step> plan = networkManagerPlan(request, connection, std::max(seconds, 1));
  std::string missing;
  if (!checkInstalled(plan, missing))
    return fail(kFailed, missing + " is not installed" + kUnchanged);

  for (std::size_t i = 0; i < plan.size(); ++i) {
    const int code = runStep(plan[i], stepEnd);
    if (code == 0) continue;
    const std::string what = stepFailure(plan[i], code);
    // A modify that NetworkManager refused changed nothing; one that was ended may have
    // changed the saved profile, but not the live connection, which only an activation does.
    if (i == 0 && code > 0) return fail(kFailed, what + kUnchanged);
    return rollBackNetworkManager(what, *saved, connection, *wasActive, i > 0, deadline);
  }
  return kChanged;
}

// --- iproute2 ------------------------------------------------------------------------------

int changeThroughIproute(const NetshRequest& request, const std::string& name,
                         const Deadline& deadline) {
  process::RunResult addr =
      process::run("ip", {"-4", "-o", "addr", "show", "dev", name}, deadline.left());
  process::RunResult route =
      process::run("ip", {"-4", "route", "show", "dev", name}, deadline.left());
  if (!addr.finished || !route.finished || addr.exitCode != 0 || route.exitCode != 0)
    return fail(kFailed, "cannot read the current settings of " + name + kUnchanged);
  std::optional<LinkSnapshot> saved = parseLinkSnapshot(addr.output, route.output);
  if (!saved)
    return fail(kFailed, "the current settings of " + name + " cannot be read back" + kUnchanged);

  const bool dhclientRan = fileExists(dhclientPidFile(name));
  std::vector<Step> plan = iproutePlan(request, name, dhclientRan);
  std::string missing;
  if (!checkInstalled(plan, missing))
    return fail(kFailed, missing + " is not installed" + kUnchanged);
  if (deadline.left() < kMinIpChangeMs) return fail(kFailed, tooLittleTime(deadline.left()));

  const std::uint64_t stepEnd = deadline.keeping(kIpRestoreReserveMs);
  for (const Step& step : plan) {
    const int code = runStep(step, stepEnd);
    if (code == 0 || step.mayFail) continue;
    const std::string what = stepFailure(step, code);
    // -force: one line that fails does not keep the others from putting back what they can.
    const Step restore{{"ip", "-4", "-force", "-batch", "-"}, false, restoreBatch(*saved, name)};
    const int restored = runStep(restore, deadline.end);
    if (restored != 0)
      return fail(kHalfDone, what + "; putting back the previous addresses and routes of " + name +
                                 " failed too (" + stepFailure(restore, restored) + ")");
    if (dhclientRan)  // it was stopped above; the link had its address by DHCP
      runStep({{"dhclient", "-4", "-nw", "-pf", dhclientPidFile(name), "-lf",
                dhclientLeaseFile(name), name},
               true},
              deadline.end);
    return fail(kFailed,
                what + "; the previous addresses and routes of " + name + " were put back");
  }
  return kChanged;
}

// --- authorization -------------------------------------------------------------------------

// Takes a leading "--time-limit=MS" off `args`; it can only shorten `limit`. The program
// passes it on to the copy it runs through pkexec, and tests use it to keep their waits short.
bool takeTimeLimit(std::vector<std::string>& args, std::uint64_t& limit) {
  if (args.empty() || args[0].rfind(kTimeLimitOption, 0) != 0) return true;
  const std::string digits = args[0].substr(std::strlen(kTimeLimitOption));
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  limit = std::min<std::uint64_t>(limit, std::stoull(digits));
  args.erase(args.begin());
  return true;
}

// Whether `code` is one the copy run through pkexec ends with.
bool ownExitStatus(int code) { return code >= kChanged && code <= kUnknown; }

// Runs this program again through pkexec with the same request; its exit status. The copy
// reports on its standard output when authorization is over; from then on it has `limit` ms,
// what is left of this change's time, and ends itself by then, since as root it is beyond
// our signals. When it has not ended a moment after that, or ends in a way of its own that
// is none of ours, it may still be changing or putting back the address: the outcome is
// unknown, and saying "as before" could be wrong.
//
// pkexec stays in our process group. Without a graphical agent it falls back to a text agent
// on the terminal; in a process group that does not own the terminal that agent is stopped
// (SIGTTOU, SIGTTIN) and would wait for ever, so a stop ends the attempt at once.
int elevate(const std::vector<std::string>& args, std::uint64_t limit) {
  std::string self = process::selfExecutablePath();
  if (self.empty())
    return fail(kFailed, "cannot find this program's own path to run it through pkexec");
  if (process::findExecutable("pkexec").empty())
    return fail(kFailed,
                std::string("changing the address needs root rights, and pkexec is not installed") +
                    kUnchanged);
  std::vector<std::string> argv = {self, kTimeLimitOption + std::to_string(limit)};
  argv.insert(argv.end(), args.begin(), args.end());
  process::StartOptions options;
  options.captureOutput = true;
  process::Process p;
  if (!p.start("pkexec", argv, {}, options))
    return fail(kFailed, std::string("cannot run pkexec") + kUnchanged);

  std::string said;
  bool authorized = false;
  std::uint64_t until = now() + limits::kAuthorizationMs;
  for (;;) {
    p.readOutput(said);
    if (!authorized && said.find(kAuthorizedLine) != std::string::npos) {
      authorized = true;
      until = now() + limit + limits::kReportGraceMs;
    }
    if (std::optional<int> code = p.poll()) {
      p.readOutput(said);  // what it wrote just before it ended
      authorized = authorized || said.find(kAuthorizedLine) != std::string::npos;
      if (!authorized && (*code == limits::kExitNotAuthorized || *code == limits::kExitNotAllowed))
        return fail(*code, std::string("the change was not authorized") + kUnchanged);
      if (!authorized)
        return fail(kFailed, "pkexec ended with status " + std::to_string(*code) +
                                 " before the change began" + kUnchanged);
      if (!ownExitStatus(*code))
        return fail(kUnknown, "the change ended with status " + std::to_string(*code) +
                                  "; whether the PC's address changed is unknown");
      return *code;
    }
    const int stop = p.stopSignal();
    if (stop == SIGTTOU || stop == SIGTTIN) {
      p.kill();
      finish(p, now() + limits::kEndMs);
      return fail(kNoAgent, std::string("no authentication agent is running") + kUnchanged);
    }
    if (now() >= until) {
      p.kill();
      finish(p, now() + limits::kEndMs);
      if (!authorized)
        return fail(kFailed, std::string("the change was not authorized in time") + kUnchanged);
      return fail(kUnknown,
                  "the change did not report within its time; it may still be changing the "
                  "PC's address, which is unknown until it ends");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t limit = kDeadlineMs;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!takeTimeLimit(args, limit))
    return fail(kRefused, "the time limit is not a number of milliseconds");
  std::string error;
  std::optional<NetshRequest> request = parseNetshRequest(args, error);
  if (!request) return fail(kRefused, error);
  const std::string& name = request->name;

  // Run through pkexec: authorization is over. Say so, then keep our standard output (a pipe
  // the caller reads) away from the programs we start.
  const bool elevated = std::getenv("PKEXEC_UID") != nullptr;
  if (elevated) {
    std::fputs(kAuthorizedLine, stdout);
    std::fflush(stdout);
    ::dup2(2, 1);
  }
  const Deadline deadline{now() + limit};

  // NetworkManager first: a connection it handles must be changed through it, by the user.
  NmDecision nmd = askNetworkManager(name, deadline);
  if (!nmd.answered)
    return fail(kFailed, std::string("NetworkManager did not answer in time") + kUnchanged);
  if (!nmd.connection.empty()) {
    if (elevated)
      return fail(
          kRefused,
          "NetworkManager manages \"" + name +
              "\"; its change goes through NetworkManager as the user, never through pkexec");
    return changeThroughNetworkManager(*request, nmd.connection, deadline);
  }
  if (nmd.managedDevice)
    return fail(kFailed, "NetworkManager manages " + name +
                             " but no connection is active on it; give the connection's name");
  if (!interfaceExists(name))
    return fail(kRefused, "no interface or connection is named \"" + name + "\"");
  if (!batchSafeName(name))
    return fail(kRefused, "the interface name \"" + name + "\" cannot be handed to ip");

  // iproute2 needs CAP_NET_ADMIN; the DHCP client writes system files and needs root.
  const bool privileged =
      request->dhcp ? ::geteuid() == 0 : platform::privileges::processHasNetAdmin();
  if (privileged) return changeThroughIproute(*request, name, deadline);
  if (elevated) return fail(kFailed, std::string("still not privileged after pkexec") + kUnchanged);
  // The copy gets what NetworkManager's queries left of the change's time; a password is not
  // asked for a change that could not start anyway.
  if (deadline.left() < kMinIpChangeMs) return fail(kFailed, tooLittleTime(deadline.left()));
  return elevate(args, deadline.left());
}
