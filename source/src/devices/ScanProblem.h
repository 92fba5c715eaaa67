#pragma once
// What the window and lanvo-cli say when a scan could not listen for the devices' answers
// (zebplus::types::ScanReport::receiveError): a list read after such a scan would otherwise
// pass for a network without devices.
#include <string>

namespace zebplus::types {
struct ScanReport;
}

namespace lanvo {

// "the scan could not read the devices' answers (REASON); the list may be incomplete", with
// the system's text for `error`.
std::string scanReceiveProblem(int error);

// The problem of the last published scan, empty when it listened throughout.
std::string lastScanProblem();

}  // namespace lanvo
