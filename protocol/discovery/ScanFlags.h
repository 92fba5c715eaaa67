#pragma once
// The flags a caller of NetworkScanner::triggerScan registers with. Whether an answer is
// kept in the scan table depends on the flags of every listener registered when it
// arrives, ORed together.
namespace zebplus {

enum ScanFlags : int {
  ScanFlagRaw = 1,         // hand every datagram of the window to this listener's callback
  ScanFlagKeepBinary = 2,  // keep binary answers in the table
  ScanFlagKeepXml = 4,     // keep XML answers in the table
  ScanFlagMulticast = 8,   // scan the multicast group; decided by the call opening a window
  ScanFlagOnvif = 16,      // also look for ONVIF devices (WS-Discovery); decided likewise
};

}  // namespace zebplus
