#pragma once
// Whether this process may change the PC's network settings.
//
// Stands in for the Administrators check: true for effective uid 0, for CAP_NET_ADMIN in the
// effective capability set, or when NetworkManager grants the user the permission to modify
// system connections (answer "yes", or "auth" when polkit will ask). The GUI calls it once at
// start-up through the local-PC layer. Thread-safe; it may run nmcli, so it can take a moment.
#include <string_view>

namespace platform {

bool mayChangeNetworkSettings();

namespace privileges {

// Whether this process itself may configure interfaces: effective uid 0 or CAP_NET_ADMIN.
bool processHasNetAdmin();

// Whether the "CapEff:" line of a /proc/<pid>/status text holds CAP_NET_ADMIN.
bool statusHasNetAdmin(std::string_view statusText);

}  // namespace privileges
}  // namespace platform
