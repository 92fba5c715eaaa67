#pragma once
// NetshLimits: what lanvo-netsh and the programs that run it agree on: its exit statuses and
// its time limits, so that a caller's wait is derived from the helper's own worst case and
// the two cannot drift apart. Header only: lanvo-netsh includes it without linking the core.
#include <cstdint>

namespace lanvo::netsh_limits {

// Exit statuses (lanvo-netsh(8) lists them with their messages).
constexpr int kExitChanged = 0;
constexpr int kExitFailed = 1;    // failed; the PC's settings are as before
constexpr int kExitRefused = 2;   // the request was refused; nothing changed
constexpr int kExitNoAgent = 3;   // no authentication agent; nothing changed
constexpr int kExitHalfDone = 4;  // failed, and what was there could not all be put back
// The privileged copy did not report within its time: it may still be changing the address
// or putting it back, so nothing is known about the PC's settings.
constexpr int kExitUnknown = 5;
// From pkexec: the password was not given (126) or the action is not allowed (127).
constexpr int kExitNotAuthorized = 126;
constexpr int kExitNotAllowed = 127;

// The change, NetworkManager's queries included, ends within this time, counted from the
// moment the change may begin; the time spent asking before a password prompt counts too.
constexpr std::uint64_t kChangeMs = 25000;
// How long a password prompt may stay open; then the change is given up, unchanged.
constexpr std::uint64_t kAuthorizationMs = 90000;
// Time the privileged copy gets past its deadline to report before it is given up: a step it
// ends at the deadline takes up to a second to go.
constexpr std::uint64_t kReportGraceMs = 2000;
// Time the helper takes at most to end pkexec once it gives up on it.
constexpr std::uint64_t kEndMs = 1000;

// The longest lanvo-netsh can run: its whole change time, a password prompt left open to its
// end, the grace for the report and the end of pkexec.
constexpr std::uint64_t kWorstCaseMs = kChangeMs + kAuthorizationMs + kReportGraceMs + kEndMs;

}  // namespace lanvo::netsh_limits
