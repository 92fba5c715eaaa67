/*
 * Turns a send report into log lines: one when no link was up, otherwise one per failed link, so
 * full success stays silent.
 */
#include "protocol/discovery/detail/LinkSendLog.h"

#include "protocol/discovery/detail/ScanLog.h"

namespace zebplus::detail {

void logLinkSend(const platform::broadcast::SendReport& report, const char* tag) {
  if (report.links == 0) {
    scanLog(tag, "No network link is up to send on");
    return;
  }
  for (const auto& f : report.failures)
    scanLog(tag, "sendto error %d on %s", f.error, f.link.c_str());
}

}  // namespace zebplus::detail
