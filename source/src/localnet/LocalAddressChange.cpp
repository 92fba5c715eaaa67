#include "source/src/localnet/LocalAddressChange.h"

#include <mutex>

#include "platform/Process.h"
#include "settings/LogSink.h"
#include "source/src/localnet/AdapterTable.h"
#include "source/src/localnet/ChildProcess.h"

namespace lanvo {
namespace {

constexpr const char* kCategory = "Networking";

std::mutex g_programMutex;
std::string g_program;

bool runNetsh(const std::string& name, const IpAddress& address, const IpAddress& mask, const IpAddress& gateway) {
  tlmlib::log(0, kCategory, "Set ip address for interface %s to %s.", name.c_str(),
              address.isSet() ? address.toString().c_str() : "dhcp");
  ChildProcess process;
  bool ok = false;
  if (process.start(netshProgram(), netshArguments(name, address, mask, gateway), "")) {
    if (process.wait(kNetshTimeoutMs))
      ok = process.status().exitCode == 0;
    else
      process.kill();  // the helper and whatever it started: nothing may change the address later
  }
  tlmlib::log(0, kCategory, ok ? "Successfull" : "Error");
  process.close();
  return ok;
}

}  // namespace

std::vector<std::string> netshArguments(const std::string& connectionName, const IpAddress& address,
                                        const IpAddress& mask, const IpAddress& gateway) {
  std::vector<std::string> args = {"interface", "ip", "set", "address", connectionName};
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
  std::string onPath = platform::process::findExecutable("lanvo-netsh");
  return onPath.empty() ? std::string("lanvo-netsh") : onPath;
}

void setNetshProgram(const std::string& program) {
  std::lock_guard<std::mutex> lock(g_programMutex);
  g_program = program;
}

bool setLocalAdapterAddress(const MacAddress& mac, const IpAddress& address, const IpAddress& mask,
                            const IpAddress& gateway) {
  std::string name;
  {
    std::lock_guard<std::recursive_mutex> lock(adapterTableLock());
    // The last entry with this MAC decides, as on Windows.
    std::size_t count = adapterCount();  // loads the table if needed
    for (std::size_t i = 0; i < count; ++i) {
      AdapterInfo entry = adapterEntry(i);
      if (entry.mac == mac) name = entry.connectionName;
    }
  }
  if (name.empty()) return false;
  const bool ok = runNetsh(name, address, mask, gateway);
  // Also after a failure: part of the change may have happened, and the PC's own row must
  // show the address the PC really has.
  loadAdapters();
  return ok;
}

bool setLocalAdapterDhcp(const MacAddress& mac) { return setLocalAdapterAddress(mac, IpAddress(), IpAddress(), IpAddress()); }

}  // namespace lanvo
