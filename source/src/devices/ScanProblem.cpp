// Texts for a scan that could not listen for answers; see ScanProblem.h.
#include "source/src/devices/ScanProblem.h"

#include <cstring>

#include "protocol/discovery/NetworkScanner.h"
#include "protocol/discovery/ScanReport.h"

namespace lanvo {

std::string scanReceiveProblem(int error) {
  return "the scan could not read the devices' answers (" + std::string(std::strerror(error)) +
         "); the list may be incomplete";
}

std::string lastScanProblem() {
  zebplus::types::ScanReport report;
  zebplus::NetworkScanner::getScanReport(&report);
  return report.receiveError != 0 ? scanReceiveProblem(report.receiveError) : std::string();
}

}  // namespace lanvo
