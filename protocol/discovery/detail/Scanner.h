#pragma once
// The one scanner of the process behind NetworkScanner: the open window with its socket,
// listeners and pending table, and the published result of the last window. Internal to
// zebplus. Every member takes the library lock itself (re-entrant), except where noted.
//
// The request leaves once on every broadcast link (platform/BroadcastSend.h), read afresh for
// each window; the window's report tells whether it left at all.
//
// The scan socket is the one the request leaves from, on port 1758 when free; where the system
// limits its receive buffer (an ordinary user on a stock desktop) further sockets join it on
// the same port (platform::SocketGroup), so the burst of answers from every device finds room.
// While a window is open a receiver thread of its own (platform::BatchReceiver) reads them in
// batches as one socket and does nothing else; it
// wakes the worker through the completion port (a posted kUdpReceive completion with this
// object as target), and the worker examines the datagrams under the library lock. At the
// window's end the receiver is stopped and what it read is examined before the table is
// published; the datagrams the kernel dropped anyway are logged and reported.
//
// Hook for the runtime: System::unregisterCallback(callback, ctx) must call
// `Scanner::removeListeners(callback, ctx)` (lock held) so that removed listeners get no
// end-of-window notification.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/BatchReceiver.h"
#include "platform/CompletionPort.h"
#include "platform/SocketGroup.h"
#include "protocol/discovery/AutoDetectResponseStruct.h"
#include "protocol/discovery/OnvifDevice.h"
#include "protocol/discovery/ScanReport.h"
#include "protocol/discovery/detail/OnvifScan.h"
#include "protocol/discovery/detail/PublishedScan.h"
#include "protocol/discovery/detail/ScanCollector.h"
#include "protocol/discovery/detail/ScanRequest.h"
#include "protocol/packet/ResponseCallback.h"
#include "protocol/runtime/CompletionTarget.h"

namespace zebplus::detail {

class Scanner : public CompletionTarget {
 public:
  // The process's scanner; never destroyed, so the worker may finish with it at exit.
  static Scanner& instance();

  void triggerScan(int flags, unsigned char scanParam1, unsigned char scanParam2,
                   ResponseCallback callback, void* context);

  // The published address list, read without the lock.
  const unsigned long* deviceList() const { return published_->addressList(); }

  int getDeviceInfo(int index, char* buffer, int length);
  int getXmlDeviceDetails(std::uint32_t address, int index, char* buffer, int length);
  int getDeviceDetails(std::uint32_t address, int index, types::AutoDetectResponseStruct* out);
  void releaseDetailBuffers();
  // The report of the last published window.
  types::ScanReport report();
  // The ONVIF devices of the last published window (empty unless it looked for them).
  std::vector<types::OnvifDevice> onvifDevices();

  // Drops every listener of `context` whose callback is `callback` (any callback when null).
  static void removeListeners(ResponseCallback callback, void* context);

  bool scanning();

  // The receiver's wake-ups (worker thread, lock held): examines what it read.
  void onCompletion(const platform::Completion& completion) override;

  // Stops the receiver thread of an open window (the runtime ends; lock held).
  void stopReceiving();

 private:
  struct Listener {
    ResponseCallback callback;
    void* context;
    int flags;
  };

  Scanner();
  static void onWindowEnd(void* context, const ZebHeader& header, ZebInputStream& payload);
  void openSocket(int flags, unsigned char scanParam1, unsigned char scanParam2,
                  std::uint64_t window);
  void closeWindow();
  void closeSocket();
  void drain();
  void handleDatagram(const unsigned char* data, int length);

  std::vector<Listener> listeners_;         // the newest at the back
  std::unique_ptr<ScanCollector> pending_;  // present exactly while a window is open
  std::unique_ptr<PublishedScan> published_;
  types::ScanReport pendingReport_;
  types::ScanReport publishedReport_;
  std::uint32_t requestId_ = 0;
  std::uint64_t window_ = 0;  // counts windows, so a late socket set-up knows its window ended
  std::mt19937 random_;

  std::vector<types::OnvifDevice> publishedOnvif_;
  OnvifScan onvif_;  // the window's WS-Discovery part, when it looks for ONVIF devices

  platform::SocketGroup group_;  // the scan socket; empty while no window has one
  platform::BatchReceiver receiver_{ScanRequest::kReceiveBufferBytes};
};

}  // namespace zebplus::detail
