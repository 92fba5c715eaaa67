#pragma once
// Changing the PC's own IPv4 settings through netsh (our bundled lanvo-netsh).
//
// `setLocalAdapterAddress` finds the adapter by MAC address in the adapter table, runs
//   netsh interface ip set address <connection> static addr=A mask=M gateway=G 1
//   netsh interface ip set address <connection> static addr=A mask=M gateway=none
//   netsh interface ip set address <connection> dhcp
// waits for it (a program still running after the time below is killed, with every program
// it started, and the change fails), logs through the tlmlib log hook (category
// "Networking") and reloads the adapter table after the run, whatever its result. The program
// gets an argument vector, so a connection name with spaces or double quotes stays one
// argument. It blocks the calling thread (the window runs it on a thread of its own); the
// table lock is not held while netsh runs.
//
// lanvo-netsh ends the change itself within 25 s, gives up a password prompt left open for
// 90 s, and ends by itself in its worst case (NetshLimits.h); the wait here, a little longer
// than that, only catches a helper that fails to do so.
#include <string>
#include <vector>

#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"
#include "source/src/localnet/NetshLimits.h"

namespace lanvo {

constexpr std::uint64_t kNetshWaitMs = netsh_limits::kWorstCaseMs + 3000;
static_assert(kNetshWaitMs > netsh_limits::kWorstCaseMs,
              "the wait must outlast the helper's longest run, or a change still under way "
              "would be reported as failed");

// How a change of the PC's own address ended (lanvo-netsh's exit status, lanvo-netsh(8)).
enum class LocalChangeOutcome {
  kChanged,        // 0
  kFailed,         // 1: the PC's settings are as before
  kRefused,        // 2: the settings are not valid for this PC; nothing changed
  kNoAgent,        // 3: no authentication agent to ask for the password; nothing changed
  kHalfDone,       // 4: failed, and the previous settings could not all be put back
  kUnknown,        // 5, or the helper did not end in time: it may still be changing the address
  kNotAuthorized,  // 126, 127: the password was not given
  kNotRun,         // no such adapter, no connection name, or no helper
};

// A short text for the user, through the core's translation hook.
std::wstring localChangeText(LocalChangeOutcome outcome);

// Static settings, or DHCP when `address` is unset.
LocalChangeOutcome changeLocalAdapter(const MacAddress& mac, const IpAddress& address,
                                      const IpAddress& mask, const IpAddress& gateway);

// Static settings, or DHCP when `address` is unset. False when no adapter has `mac`, its
// connection name is empty, or netsh fails.
bool setLocalAdapterAddress(const MacAddress& mac, const IpAddress& address, const IpAddress& mask,
                            const IpAddress& gateway);
bool setLocalAdapterDhcp(const MacAddress& mac);

// The arguments given to netsh (without the program).
std::vector<std::string> netshArguments(const std::string& connectionName, const IpAddress& address,
                                        const IpAddress& mask, const IpAddress& gateway);

// The netsh program: lanvo-netsh beside the running executable (the build tree), else the
// installed helper (`installedNetshPath`); empty when there is none. Never looked up on PATH:
// what it names may run as root through pkexec. Tests may name another program; an empty
// text restores the lookup.
std::string netshProgram();
void setNetshProgram(const std::string& program);

// The helper installed with the program at `self`: <prefix>/<libexec>/lanvo/lanvo-netsh when
// `self` is <prefix>/<bin>/<name> (the folders as the build installs them, usually bin and
// libexec); empty for a program outside such a folder.
//   installedNetshPath("/usr/bin/lanvo") == "/usr/libexec/lanvo/lanvo-netsh"
std::string installedNetshPath(const std::string& self);

}  // namespace lanvo
