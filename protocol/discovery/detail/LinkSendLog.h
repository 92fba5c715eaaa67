#pragma once
// The log lines of a datagram sent on every broadcast link: a link it failed on is worth a
// line even when others carried it; no link at all is a failure. Internal to discovery.
#include "platform/BroadcastSend.h"

namespace zebplus::detail {

// "sendto error %d on %s" per failing link; "No network link is up to send on" without any.
void logLinkSend(const platform::broadcast::SendReport& report, const char* tag);

}  // namespace zebplus::detail
