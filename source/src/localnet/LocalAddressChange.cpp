#include "source/src/localnet/LocalAddressChange.h"

#include <mutex>

#include "platform/Process.h"
#include "settings/LogSink.h"
#include "source/src/devices/InstalledPath.h"
#include "source/src/devices/Translate.h"
#include "source/src/localnet/AdapterTable.h"
#include "source/src/localnet/ChildProcess.h"

// The helper's install folder, relative to the prefix; the build passes the real one.
#ifndef LANVO_INSTALL_HELPERDIR
#define LANVO_INSTALL_HELPERDIR "libexec/lanvo"
#endif

namespace lanvo {
namespace {

constexpr const char* kCategory = "Networking";

std::mutex g_programMutex;
std::string g_program;

LocalChangeOutcome outcomeOf(int exitCode) {
  namespace limits = netsh_limits;
  switch (exitCode) {
    case limits::kExitChanged: return LocalChangeOutcome::kChanged;
    case limits::kExitFailed: return LocalChangeOutcome::kFailed;
    case limits::kExitRefused: return LocalChangeOutcome::kRefused;
    case limits::kExitNoAgent: return LocalChangeOutcome::kNoAgent;
    case limits::kExitHalfDone: return LocalChangeOutcome::kHalfDone;
    case limits::kExitUnknown: return LocalChangeOutcome::kUnknown;
    case limits::kExitNotAuthorized:
    case limits::kExitNotAllowed: return LocalChangeOutcome::kNotAuthorized;
    // Killed by a signal or a status the helper never uses: whatever it was doing may have
    // been cut off half-way.
    default: return LocalChangeOutcome::kUnknown;
  }
}

LocalChangeOutcome runNetsh(const std::string& name, const IpAddress& address,
                            const IpAddress& mask, const IpAddress& gateway) {
  tlmlib::log(0, kCategory, "Set ip address for interface %s to %s.", name.c_str(),
              address.isSet() ? address.toString().c_str() : "dhcp");
  ChildProcess process;
  LocalChangeOutcome outcome = LocalChangeOutcome::kNotRun;
  const std::string program = netshProgram();
  if (!program.empty() &&
      process.start(program, netshArguments(name, address, mask, gateway), "")) {
    if (process.wait(kNetshWaitMs)) {
      outcome = outcomeOf(process.status().exitCode);
    } else {
      // The helper and whatever it started: nothing may change the address later. A copy
      // running as root is beyond this signal, so what the PC has now is not known.
      process.kill();
      outcome = LocalChangeOutcome::kUnknown;
    }
  }
  tlmlib::log(0, kCategory, outcome == LocalChangeOutcome::kChanged ? "Successfull" : "Error");
  process.close();
  return outcome;
}

}  // namespace

std::vector<std::string> netshArguments(const std::string& connectionName, const IpAddress& address,
                                        const IpAddress& mask, const IpAddress& gateway) {
  std::vector<std::string> args = {"interface", "ip", "set", "address", connectionName};
  // The list ends at "dhcp" here, so mask and gateway are ignored when the address is unset.
  if (!address.isSet()) {
    args.push_back("dhcp");
    return args;
  }
  args.push_back("static");
  args.push_back("addr=" + address.toString());
  args.push_back("mask=" + mask.toString());
  if (gateway.isSet()) {
    args.push_back("gateway=" + gateway.toString());
    args.push_back("1");
  } else {
    args.push_back("gateway=none");
  }
  return args;
}

std::string installedNetshPath(const std::string& self) {
  return installedPath(self, std::string(LANVO_INSTALL_HELPERDIR) + "/lanvo-netsh");
}

std::string netshProgram() {
  {
    std::lock_guard<std::mutex> lock(g_programMutex);
    if (!g_program.empty()) return g_program;
  }
  std::string self = platform::process::selfExecutablePath();
  if (std::size_t slash = self.rfind('/'); slash != std::string::npos) {
    std::string beside = self.substr(0, slash + 1) + "lanvo-netsh";
    if (!platform::process::findExecutable(beside).empty()) return beside;
  }
  // Built from the text of the path alone, without looking at the disk.
  return installedNetshPath(self);
}

void setNetshProgram(const std::string& program) {
  std::lock_guard<std::mutex> lock(g_programMutex);
  g_program = program;
}

std::wstring localChangeText(LocalChangeOutcome outcome) {
  switch (outcome) {
    case LocalChangeOutcome::kChanged: return translate(L"This PC's address was changed");
    case LocalChangeOutcome::kFailed:
      return translate(L"Changing this PC's address failed; its previous settings were kept");
    case LocalChangeOutcome::kRefused:
      return translate(L"The new settings do not fit this PC; its address was not changed");
    case LocalChangeOutcome::kNoAgent:
      return translate(L"No authentication agent is running; the PC's address was not changed");
    case LocalChangeOutcome::kHalfDone:
      return translate(
          // The continuation has no L of its own: the template's extractor ends a text at a
          // second wide literal.
          L"Changing this PC's address failed, and its previous settings could not all be put "
          "back");
    case LocalChangeOutcome::kUnknown:
      return translate(
          L"Changing this PC's address did not end in time; its settings may still be changing");
    case LocalChangeOutcome::kNotAuthorized:
      return translate(L"Changing this PC's address was not authorized");
    case LocalChangeOutcome::kNotRun: break;
  }
  return translate(L"This PC's address could not be changed");
}

LocalChangeOutcome changeLocalAdapter(const MacAddress& mac, const IpAddress& address,
                                      const IpAddress& mask, const IpAddress& gateway) {
  std::string name;
  {
    // Held across the count and the reads, so that a reload under the same lock cannot change the
    // table between them.
    std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
    // The last entry with this MAC decides, as on Windows.
    std::size_t count = adapterCount();  // loads the table if needed
    for (std::size_t i = 0; i < count; ++i) {
      AdapterInfo entry = adapterEntry(i);
      // A later match replaces the name even when its own is empty, and the change then ends as
      // kNotRun.
      if (entry.mac == mac) name = entry.connectionName;
    }
  }
  if (name.empty()) return LocalChangeOutcome::kNotRun;
  const LocalChangeOutcome outcome = runNetsh(name, address, mask, gateway);
  // Also after a failure: part of the change may have happened, and the PC's own row must
  // show the address the PC really has.
  loadAdapters();
  return outcome;
}

bool setLocalAdapterAddress(const MacAddress& mac, const IpAddress& address, const IpAddress& mask,
                            const IpAddress& gateway) {
  return changeLocalAdapter(mac, address, mask, gateway) == LocalChangeOutcome::kChanged;
}

bool setLocalAdapterDhcp(const MacAddress& mac) {
  return setLocalAdapterAddress(mac, IpAddress(), IpAddress(), IpAddress());
}

}  // namespace lanvo
