#pragma once
// Changing the PC's own IPv4 settings through netsh (our bundled lanvo-netsh).
//
// `setLocalAdapterAddress` finds the adapter by MAC address in the adapter table, runs
//   netsh interface ip set address <connection> static addr=A mask=M gateway=G 1
//   netsh interface ip set address <connection> static addr=A mask=M gateway=none
//   netsh interface ip set address <connection> dhcp
// waits up to 30 s (a program still running then is killed, with every program it started,
// and the change fails), logs through the tlmlib log hook (category "Networking") and reloads
// the adapter table after the run, whatever its result. The program gets an argument vector, so a connection name with spaces or double
// quotes stays one argument. It blocks the calling thread; the table lock is not held while
// netsh runs.
#include <string>
#include <vector>

#include "source/src/devices/IpAddress.h"
#include "source/src/devices/MacAddress.h"

namespace lanvo {

constexpr std::uint64_t kNetshTimeoutMs = 30000;

// Static settings, or DHCP when `address` is unset. False when no adapter has `mac`, its
// connection name is empty, or netsh fails.
bool setLocalAdapterAddress(const MacAddress& mac, const IpAddress& address, const IpAddress& mask,
                            const IpAddress& gateway);
bool setLocalAdapterDhcp(const MacAddress& mac);

// The arguments given to netsh (without the program).
std::vector<std::string> netshArguments(const std::string& connectionName, const IpAddress& address,
                                        const IpAddress& mask, const IpAddress& gateway);

// The netsh program: lanvo-netsh beside the running executable, else on PATH. Tests and the
// CLI may name another program; an empty text restores the lookup.
std::string netshProgram();
void setNetshProgram(const std::string& program);

}  // namespace lanvo
