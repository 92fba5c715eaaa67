#pragma once
// What one scan window did beyond its table: whether its request left the PC, and whether the
// kernel dropped answers. Filled by NetworkScanner::getScanReport for the last published
// window, so a caller can tell "no device answered" from "nothing was sent" or "answers
// were lost".
namespace zebplus::types {

struct ScanReport {
  int linksTried = 0;                  // network links the request was to leave on (0: none was up)
  int linksSent = 0;                   // links it left on; 0 means the request was not sent at all
  unsigned long datagramsDropped = 0;  // datagrams the kernel dropped on the scan socket
  // Why the window could not listen for answers, or stopped listening before its end (an
  // errno: no socket, the receiver thread could not start, its wait or every read failed);
  // 0 when it listened throughout. A table after such a window may be empty or short
  // although devices answered.
  int receiveError = 0;
  // ONVIF devices (a window opened with ScanFlagOnvif): the links the probe left on, and the
  // answers refused as hostile or broken (too large, malformed, a document type, a forged
  // endpoint). The kernel's drops on its sockets count in datagramsDropped.
  bool onvif = false;
  int onvifLinksSent = 0;
  unsigned long onvifRefused = 0;
};

}  // namespace zebplus::types
