#pragma once
// ProfileSnapshot: the IPv4 settings of a NetworkManager connection profile, read before
// lanvo-netsh modifies the profile, and the `nmcli connection modify` that puts them back.
//
//   nmcli -t -f ipv4.method,ipv4.addresses,ipv4.gateway connection show id CONN
//     ipv4.method:manual
//     ipv4.addresses:192.168.1.20/24
//     ipv4.gateway:192.168.1.1
//
// `connection modify` changes the saved profile at once; when the activation that follows
// fails or is ended, the profile must not keep the new values, or the PC takes them at its
// next activation. Pure: tests feed it text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanvo::netsh {

struct ProfileSnapshot {
  std::string method;     // "auto", "manual", "disabled", ...
  std::string addresses;  // "" or "A/P[, A/P...]"
  std::string gateway;    // "" or "A"
};

// The three fields nmcli reads, in the order of the query.
extern const char* const kProfileFields;

// Parses the terse output above; nullopt when a field is missing.
std::optional<ProfileSnapshot> parseProfileSnapshot(std::string_view terseOutput);

// nmcli's arguments (without the program) that write `snapshot` back into `connection`.
std::vector<std::string> restoreProfileArgs(const ProfileSnapshot& snapshot,
                                            const std::string& connection);

}  // namespace lanvo::netsh
