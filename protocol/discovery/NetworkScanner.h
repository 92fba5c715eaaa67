#pragma once
// Discovery of ZEB+ devices on the local network, and commands to single devices by their
// MAC address. All members are static and act on the one scanner of the process; any
// thread may call them. The application (window, device list, configuration jobs) calls
// them; nothing is thrown except by the one-index getDeviceDetails.
//
// Every datagram to 255.255.255.255 (or the multicast group) leaves once on every network
// link that is up, can broadcast and has an IPv4 address, from that link's own address, so
// devices on a link without the default route are reached too; the links are read afresh
// for each scan and command. A datagram that leaves on no link is a failure (logged; the
// commands return an error, a request completes with NotSent, a scan reports linksSent 0).
//
// A scan window: `triggerScan` sends one request to 255.255.255.255 (or a multicast group)
// and collects the devices' binary and XML answers for 2200 ms on the library's worker
// thread. At the window's end the table is published and every listener registered during
// the window gets its callback once with an empty payload. The published table stays
// readable until the next window ends.
//
//   NetworkScanner::triggerScan(ScanFlagKeepBinary | ScanFlagKeepXml, 255, 0, nullptr, nullptr);
//   ... 3 s later, on any thread:
//   char buffer[4096] = {};
//   for (int i = 0; NetworkScanner::getDeviceInfo(i, buffer, 4095) >= 0; ++i) { ... }
//
// Addresses are IPv4 in network order, as they stand in a sockaddr_in (unsigned long holds
// the 32-bit value).
#include <vector>

#include "protocol/discovery/AutoDetectResponseStruct.h"
#include "protocol/discovery/OnvifDevice.h"
#include "protocol/discovery/ScanFlags.h"
#include "protocol/discovery/ScanReport.h"
#include "protocol/packet/ResponseCallback.h"

namespace zebplus {

class ZebOutputStream;

class NetworkScanner {
 public:
  NetworkScanner() = delete;

  // Registers a listener (callback may be null) with `flags` (ScanFlags) and opens a window
  // unless one is open, in which case the listener joins it. The two option bytes go into
  // the request unchanged. Failures are logged with tag "scan"; the window still ends.
  static void triggerScan(int flags, unsigned char scanParam1, unsigned char scanParam2,
                          ResponseCallback callback, void* context);

  // The published addresses, ascending, ended by 0. Owned by the scanner and replaced when
  // the next window ends; read without the library lock.
  static const unsigned long* getDeviceList();

  // The binary answer of the device at `address` with entry index `index` (0 for the first
  // device seen at that address): copies its 32 bytes and returns 0, or returns -1.
  static int getDeviceDetails(unsigned long address, int index,
                              types::AutoDetectResponseStruct* out);
  // The same for index 0; throws AddressNotFoundException* (0x105) when there is none.
  static int getDeviceDetails(unsigned long address, types::AutoDetectResponseStruct* out);

  // Frees the published answers: until the next window ends no entry reports one.
  static void releaseDetailBuffers();

  // What the last published window did: the links its request left on (0: not sent, so an
  // empty table says nothing about the network) and the datagrams the kernel dropped.
  static void getScanReport(types::ScanReport* out);

  // The ONVIF devices the last published window heard by WS-Discovery (a window opened with
  // ScanFlagOnvif; empty otherwise), in the order first heard, one per endpoint reference.
  static std::vector<types::OnvifDevice> getOnvifDevices();

  // Sends every later scan, command and request by MAC address on the network link `name`
  // only (null or "": on every link). The caller checks that the name exists.
  static void restrictToLink(const char* name);

  // The description text of published entry `index` (arrival order) into `buffer` of
  // `length` bytes (length >= 1). Returns -1 outside the table; for a device's XML answer
  // the bytes written including the terminating zero (a longer text is cut); for the
  // minimal description made from a binary answer its length without the zero, or -1 when
  // it does not fit (nothing written then); 0 when the entry has no answer left.
  static int getDeviceInfo(int index, char* buffer, int length);

  // The newest stored XML answer of (address, entry index), copied as by getDeviceInfo;
  // the bytes written including the zero, or 0 when there is none.
  static int getXmlDeviceDetails(unsigned long address, int index, char* buffer, int length);

  // Gives the device with `mac` (6 bytes) a new address, mask and gateway: one datagram to
  // 255.255.255.255 port 1759 on every link. Fire and forget: returns 0 when it left on at
  // least one link, else the error (ENETDOWN: no link is up).
  static int setIpAddress(const unsigned char* mac, unsigned long address, unsigned long mask,
                          unsigned long gateway);

  // Sends command `command` with the stream's payload bytes (at most 1488; a longer payload
  // is not sent and is logged, EMSGSIZE) to 255.255.255.255 port 1760 on every link. Fire and
  // forget; returns 0 or the error as setIpAddress.
  static int setCommand(const unsigned char* mac, unsigned short command, ZebOutputStream& payload);

  // Sends a ZEB+ request to the device with `mac` through 255.255.255.255 port 1757 and
  // delivers its reply, or the time-out 0x101 after `timeout` ms, to callback(context) once.
  // A request that left on no link completes on the next tick with NotSent (0x10A).
  // Returns the request counter value used (1 for the first request of the process).
  static int sendRequest(int timeout, const unsigned char* mac, unsigned long command,
                         unsigned long sessionId, unsigned short num, ZebOutputStream& payload,
                         ResponseCallback callback, void* context);
  static int sendRequest(int timeout, const unsigned char* mac, unsigned long command,
                         unsigned long sessionId, unsigned short num, ResponseCallback callback,
                         void* context);
};

}  // namespace zebplus
