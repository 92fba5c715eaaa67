// lanvo-netsh: changes one IPv4 interface of this PC, taking netsh's address arguments.
//
// Lanvo's local-PC layer runs it in place of Windows' netsh. It validates the request, then
// applies it through NetworkManager when NetworkManager handles the connection, else through
// iproute2 and dhclient, re-running itself through pkexec when it lacks the rights for that.
// Exit status: 0 success, 1 the change failed, 2 the request was refused, 126/127 from pkexec
// when the user did not authorize it. The whole change ends within 25 s, below the 30 s its
// caller waits: a step still running then is ended with everything it started.
#include <net/if.h>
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
#include "tools/netsh/NetshPlan.h"
#include "tools/netsh/NetshRequest.h"

namespace {

using namespace lanvo::netsh;

constexpr int kFailed = 1;
constexpr int kRefused = 2;

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "lanvo-netsh: %s\n", message.c_str());
  return code;
}

bool interfaceExists(const std::string& name) { return name.size() < IF_NAMESIZE && ::if_nametoindex(name.c_str()) != 0; }

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const std::string& a : argv) s += (s.empty() ? "" : " ") + (a.empty() ? std::string("\"\"") : a);
  return s;
}

std::uint64_t now() { return platform::clock::systemMs(); }

// Waits for `p` until `deadline` (monotonic ms); then ends it (with its group, when it leads
// one) and waits for it to be gone. Its exit code, or -1 when it had to be ended.
int finish(platform::process::Process& p, std::uint64_t deadline) {
  for (;;) {
    if (std::optional<int> code = p.poll()) return *code;
    if (now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  p.kill();
  for (int i = 0; i < 100 && !p.poll(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return -1;
}

// Runs one program to its end, at most until `deadline`, in a process group of its own so
// that ending it also ends what it started; its exit code, or -1 when it could not start or
// had to be ended.
int runStep(const Step& step, std::uint64_t deadline) {
  platform::process::StartOptions options;
  options.ownProcessGroup = true;
  if (!step.input.empty()) options.input = step.input;
  platform::process::Process p;
  if (!p.start(step.argv[0], std::vector<std::string>(step.argv.begin() + 1, step.argv.end()), {}, options)) return -1;
  return finish(p, deadline);
}

int runPlan(const std::vector<Step>& steps, std::uint64_t deadline) {
  for (const Step& step : steps) {
    if (platform::process::findExecutable(step.argv[0]).empty()) {
      if (step.mayFail) continue;
      return fail(kFailed, step.argv[0] + " is not installed");
    }
    int code = runStep(step, deadline);
    if (code != 0 && !step.mayFail) {
      return fail(kFailed, "\"" + joined(step.argv) + "\" " +
                               (code < 0 ? std::string("did not finish in time") : "failed with status " + std::to_string(code)));
    }
  }
  return 0;
}

constexpr const char* kDeadlineOption = "--deadline=";
// Time the privileged copy gets past the deadline to report before it is given up.
constexpr std::uint64_t kReportGraceMs = 1000;

// Takes a leading "--deadline=MS" (a CLOCK_MONOTONIC reading, as this program passes its own
// deadline to the copy it runs through pkexec) off `args`; it can only bring `deadline` closer.
bool takeDeadline(std::vector<std::string>& args, std::uint64_t& deadline) {
  if (args.empty() || args[0].rfind(kDeadlineOption, 0) != 0) return true;
  const std::string digits = args[0].substr(std::strlen(kDeadlineOption));
  if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  deadline = std::min<std::uint64_t>(deadline, std::stoull(digits));
  args.erase(args.begin());
  return true;
}

// Runs this program again through pkexec with the same request and deadline; its exit status.
// pkexec stays in our process group (its password agent may need our terminal), and the copy
// ends itself by the deadline, since as root it is beyond our signals.
int elevate(const std::vector<std::string>& args, std::uint64_t deadline) {
  if (std::getenv("PKEXEC_UID")) return fail(kFailed, "still not privileged after pkexec");
  std::string self = platform::process::selfExecutablePath();
  if (self.empty()) return fail(kFailed, "cannot find this program's own path to run it through pkexec");
  if (platform::process::findExecutable("pkexec").empty())
    return fail(kFailed, "changing the address needs root rights, and pkexec is not installed");
  std::vector<std::string> argv = {self, kDeadlineOption + std::to_string(deadline)};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::process::Process p;
  if (!p.start("pkexec", argv)) return fail(kFailed, "cannot run pkexec");
  int code = finish(p, deadline + kReportGraceMs);
  if (code < 0) return fail(kFailed, "the change did not finish in time");
  if (code == 126 || code == 127) fail(code, "the change was not authorized");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t deadline = now() + kDeadlineMs;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!takeDeadline(args, deadline)) return fail(kRefused, "the deadline is not a number of milliseconds");
  std::string error;
  std::optional<NetshRequest> request = parseNetshRequest(args, error);
  if (!request) return fail(kRefused, error);
  const std::string& name = request->name;

  // NetworkManager first: a connection it handles must be changed through it.
  std::string connection;
  bool managedDevice = false;
  if (platform::nm::available() && platform::nm::running()) {
    std::vector<std::string> known = platform::nm::connections();
    if (std::find(known.begin(), known.end(), name) != known.end()) {
      connection = name;
    } else if (interfaceExists(name)) {
      connection = platform::nm::deviceConnection(name);
      managedDevice = connection.empty() && platform::nm::deviceManaged(name);
    }
  }
  if (!connection.empty()) return runPlan(networkManagerPlan(*request, connection), deadline);
  if (managedDevice)
    return fail(kFailed, "NetworkManager manages " + name + " but no connection is active on it; give the connection's name");
  if (!interfaceExists(name)) return fail(kRefused, "no interface or connection is named \"" + name + "\"");

  // iproute2 needs CAP_NET_ADMIN; the DHCP client writes system files and needs root.
  bool privileged = request->dhcp ? ::geteuid() == 0 : platform::privileges::processHasNetAdmin();
  if (!batchSafeName(name)) return fail(kRefused, "the interface name \"" + name + "\" cannot be handed to ip");
  if (!privileged) return elevate(args, deadline);
  return runPlan(iproutePlan(*request, name, fileExists(dhclientPidFile(name))), deadline);
}
