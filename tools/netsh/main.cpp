// lanvo-netsh: changes one IPv4 interface of this PC, taking netsh's address arguments.
//
// Lanvo's local-PC layer runs it in place of Windows' netsh. It validates the request, then
// applies it through NetworkManager when NetworkManager handles the connection, else through
// iproute2 and dhclient, re-running itself through pkexec when it lacks the rights for that.
// Exit status: 0 success, 1 the change failed, 2 the request was refused, 126/127 from pkexec
// when the user did not authorize it.
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Runs one program to its end, at most `timeoutMs`; its exit code, or -1 when it could not
// start or had to be killed.
int runStep(const std::vector<std::string>& argv, std::uint64_t timeoutMs) {
  platform::process::Process p;
  if (!p.start(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()))) return -1;
  const std::uint64_t start = platform::clock::systemMs();
  for (;;) {
    if (std::optional<int> code = p.poll()) return *code;
    if (platform::clock::systemMs() - start >= timeoutMs) {
      p.kill();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int runPlan(const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (platform::process::findExecutable(step.argv[0]).empty()) {
      if (step.mayFail) continue;
      return fail(kFailed, step.argv[0] + " is not installed");
    }
    int code = runStep(step.argv, (kActivationSeconds + 2) * 1000);
    if (code != 0 && !step.mayFail) {
      return fail(kFailed, "\"" + joined(step.argv) + "\" " +
                               (code < 0 ? std::string("did not finish in time") : "failed with status " + std::to_string(code)));
    }
  }
  return 0;
}

// Runs this program again through pkexec with the same arguments; its exit status.
int elevate(const std::vector<std::string>& args) {
  if (std::getenv("PKEXEC_UID")) return fail(kFailed, "still not privileged after pkexec");
  std::string self = platform::process::selfExecutablePath();
  if (self.empty()) return fail(kFailed, "cannot find this program's own path to run it through pkexec");
  if (platform::process::findExecutable("pkexec").empty())
    return fail(kFailed, "changing the address needs root rights, and pkexec is not installed");
  std::vector<std::string> argv = {"pkexec", self};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::process::Process p;
  if (!p.start("pkexec", std::vector<std::string>(argv.begin() + 1, argv.end())))
    return fail(kFailed, "cannot run pkexec");
  for (;;) {
    if (std::optional<int> code = p.poll()) {
      if (code == 126 || code == 127) fail(*code, "the change was not authorized");
      return *code;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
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
  if (!connection.empty()) return runPlan(networkManagerPlan(*request, connection));
  if (managedDevice)
    return fail(kFailed, "NetworkManager manages " + name + " but no connection is active on it; give the connection's name");
  if (!interfaceExists(name)) return fail(kRefused, "no interface or connection is named \"" + name + "\"");

  // iproute2 needs CAP_NET_ADMIN; the DHCP client writes system files and needs root.
  bool privileged = request->dhcp ? ::geteuid() == 0 : platform::privileges::processHasNetAdmin();
  if (!privileged) return elevate(args);
  return runPlan(iproutePlan(*request, name, fileExists(dhclientPidFile(name))));
}
