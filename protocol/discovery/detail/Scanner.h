#pragma once
// The one scanner of the process behind NetworkScanner: the open window with its socket,
// listeners and pending table, and the published result of the last window. Internal to
// zebplus. Every member takes the library lock itself (re-entrant), except where noted.
//
// The request leaves once on every broadcast link (platform/BroadcastSend.h), read afresh for
// each window; the window's report tells whether it left at all.
//
// The scan socket is attached to the runtime's completion port with this object as target.
// The port arms one receive at a time per socket; the scanner rotates through its sixteen
// buffers, arming the next one before it examines the datagram just received, so a burst of
// answers is drained from the socket's (enlarged) receive buffer without a pause.
//
// Hook for the runtime: System::unregisterCallback(callback, ctx) must call
// `Scanner::removeListeners(callback, ctx)` (lock held) so that removed listeners get no
// end-of-window notification.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/CompletionPort.h"
#include "protocol/discovery/AutoDetectResponseStruct.h"
#include "protocol/discovery/ScanReport.h"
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

  // Drops every listener of `context` whose callback is `callback` (any callback when null).
  static void removeListeners(ResponseCallback callback, void* context);

  bool scanning();

  // Completions of the scan socket (worker thread, lock held).
  void onCompletion(const platform::Completion& completion) override;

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
  void armNext(int from);
  void handleDatagram(int buffer, int length);

  std::vector<Listener> listeners_;  // the newest at the back
  std::unique_ptr<ScanCollector> pending_;  // present exactly while a window is open
  std::unique_ptr<PublishedScan> published_;
  types::ScanReport pendingReport_;
  types::ScanReport publishedReport_;
  std::uint32_t requestId_ = 0;
  std::uint64_t window_ = 0;  // counts windows, so a late socket set-up knows its window ended
  std::mt19937 random_;

  int fd_ = -1;
  platform::CompletionPort::Registration registration_ = 0;
  struct Buffer {
    bool idle = false;  // a receive into it failed: unused until the window ends
    unsigned char data[ScanRequest::kReceiveBufferBytes];
  };
  std::unique_ptr<Buffer[]> buffers_;
  int armed_ = -1;  // the buffer the port may fill, -1 for none
};

}  // namespace zebplus::detail
