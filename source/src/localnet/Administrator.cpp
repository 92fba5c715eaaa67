/*
 * Answers by asking the platform layer whether network settings may be changed.
 */
#include "source/src/localnet/Administrator.h"

#include "platform/Privileges.h"

namespace lanvo {

bool isUserAdministrator() { return platform::mayChangeNetworkSettings(); }

}  // namespace lanvo
