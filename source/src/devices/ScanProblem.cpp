// Texts for a scan that could not listen for answers; see ScanProblem.h.
#include "source/src/devices/ScanProblem.h"

#include <cstring>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/discovery/ScanReport.h"
#include "source/src/devices/Translate.h"

namespace lanvo {

std::string scanReceiveProblem(int error) {
  // TRANSLATORS: %s is the system's reason (in its own language).
  return translated("the scan could not read the devices' answers (%s); the list may be incomplete",
                    {std::strerror(error)});
}

std::string lastScanProblem() {
  zebplus::types::ScanReport report;
  zebplus::NetworkScanner::getScanReport(&report);
  return report.receiveError != 0 ? scanReceiveProblem(report.receiveError) : std::string();
}

}  // namespace lanvo
