#pragma once
// Whether this program may change the PC's own network settings.
//
// The main window asks once at start-up; without the right, the own-PC list is not built and
// the PC's address is never changed. True for root, CAP_NET_ADMIN, or a user whom
// NetworkManager lets modify system connections. May take a moment (it can ask nmcli).
namespace lanvo {

bool isUserAdministrator();

}  // namespace lanvo
