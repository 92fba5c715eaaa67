#pragma once
// A handle through which an application talks to one device, identified by a URL. All
// handles for the same URL text share one connection, which connects on the first request,
// registers (logs in), numbers and queues requests, matches replies, times them out, watches
// the link with live checks and delivers unsolicited messages to subscribers. Handles never
// free connections; a connection nobody refers to any more closes at its next live check.
//
//   static void onReply(void* ctx, const zebplus::ZebHeader& h, zebplus::ZebInputStream& in) {
//     if (h.errorCode) { /* device error, or 0x101 time-out, 0x104 bad address, 0x107 reset */ }
//   }
//   zebplus::ZebClient client("http://10.1.2.3:80", 0, 1);
//   zebplus::ZebOutputStream name(L"Entrance");
//   client.sendRequest(0, 0x00241431, name, onReply, this);
//
// URL forms: "http://host[:port]" (HTTP tunnel of the web port, default 80),
// "zebp://host[:port]" and "host[:port]" (ZEB+ over TCP, default 1756), each optionally with
// "user[:password]@" before the host (user "mavu" by default). "https" URLs are refused
// (requests fail with InvalidAddress): this library has no TLS.
//
// Threads: every member may be called from any thread, also from inside a callback. Callbacks
// run on the library's worker thread (or the thread calling System::dispatchCallback), never
// with the library lock held. `sendRequestSync` blocks and must not run on the worker thread
// (it raises WouldBlock there).
#include <cstdint>

#include "protocol/packet/ResponseCallback.h"

namespace zebplus {

class ZebInputStream;
class ZebOutputStream;
namespace detail {
class Connection;
class TcpConnection;
}  // namespace detail

class ZebClient {
 public:
  // Finds the connection of this exact URL text (one more handle) or makes one.
  ZebClient(const char* url, unsigned long sessionId = 0, unsigned short num = 0);
  // Shares the other handle's connection with a session id and num of its own.
  ZebClient(ZebClient& other, unsigned long sessionId, unsigned short num);
  ZebClient(const ZebClient& other);
  ZebClient& operator=(const ZebClient& other);
  virtual ~ZebClient();

  // Starts connecting when the connection is idle; nothing otherwise.
  void connect();
  // As connect(); result -1 when the connection is registered already (nothing done), else 0.
  void connect(int& result);
  // Closes the connection ("Client disconnect"); pending requests complete with 0x107.
  void disconnect();

  // Asynchronous requests; each returns the sequence number. `timeout` in ms, 0 for the
  // default. The payload stream is emptied. The callback gets the reply, a device error or a
  // local error (0x101 time-out, 0x104 failed connection, 0x107 reset by a close).
  // Throws BadParameter (nothing sent) when payload and value table reach 0xFFE0 bytes.
  int sendRequest(int timeout, unsigned long command, ZebOutputStream& payload,
                  ResponseCallback callback, void* ctx);
  int sendRequest(int timeout, unsigned long command, ResponseCallback callback, void* ctx);
  int sendRequest(int timeout, unsigned long command, unsigned long sessionId, unsigned short num,
                  ZebOutputStream& payload, ResponseCallback callback, void* ctx);
  // The reply will be handed to `response` (its readers, or `response.wait()`, block until it
  // is there); these do not wait themselves.
  int sendRequest(int timeout, unsigned long command, ZebOutputStream& payload,
                  ZebInputStream& response);
  int sendRequest(int timeout, unsigned long command, ZebInputStream& response);
  // Sends and waits for the reply; raises the reply's error (device error, ResponseTimeout,
  // InvalidAddress, UnknownError for a reset). WouldBlock on the worker thread, nothing sent.
  int sendRequestSync(int timeout, unsigned long command, ZebOutputStream& payload,
                      ZebInputStream& response);

  // The catch-all subscription of the connection (one; a new call replaces it): every
  // message and connection event. With codes, the device is asked for those message codes;
  // without, for all.
  void registerMessageCallback(ResponseCallback callback, void* ctx);
  void registerMessageCallback(ResponseCallback callback, void* ctx, const unsigned long* codes,
                               int count);
  // A filtered subscription (one per ctx): messages and events whose code (the upper 16 bits
  // of the command words given, at most 32) is listed.
  void subscribeMessageCallback(ResponseCallback callback, void* ctx, const unsigned long* codes,
                                int count);
  void unsubscribeMessageCallback(void* ctx);
  // As System::unregisterCallback: afterwards no callback for ctx runs or will run.
  void unregisterCallback(ResponseCallback callback, void* ctx);

  unsigned short getClientId() const;
  const char* getUrl() const;
  int getPrivilegeLevel() const;  // under the lock, like the client id
  bool isEncrypted() const;
  unsigned short getNum() const { return num_; }
  void setNum(unsigned short num) { num_ = num; }
  unsigned long getSessionId() const { return sessionId_; }
  void setSessionId(unsigned long sessionId) { sessionId_ = sessionId; }

  // Allows the connection's login to carry the password in plain text when the device asks
  // for that (it knows no challenges). Off by default; then such a login is not sent and the
  // requests fail with PlainLoginRefused (0x10C). A login without a password always goes.
  void setPlainLoginAllowed(bool allowed);

  // Live-check interval of the connection in seconds; 0 turns it off (default 5).
  void setLiveCheckInterval(int seconds);

  // Default response time-out in ms for requests that pass 0 (initially 5000).
  static void setDefaultTimeout(int ms);
  // Connect time-out in ms (initially 3000): its absolute value is the registration
  // requests' time-out; a positive value also allows the ICMP poke where it is on.
  static void setConnectTimeout(int ms);
  // The local IPv4 address used towards devices, host byte order; 0 until a connection has
  // registered.
  static unsigned long getOwnAddress();
  // That address as text ("" until known).
  static const char* getOwnUrl();
  // The hardware address of the first local adapter whose subnet holds the own address,
  // looked up once and kept; all zero when none is found.
  static const unsigned char* getOwnMacAddress();

  // The connection shared by this handle (library-internal use).
  detail::Connection* connection() const { return connection_; }

 private:
  detail::TcpConnection* tcp() const;
  int send(int timeout, unsigned long command, unsigned long sessionId, unsigned short num,
           ZebOutputStream* payload, ResponseCallback callback, void* ctx,
           ZebInputStream* response);

  detail::Connection* connection_ = nullptr;
  unsigned long sessionId_ = 0;
  unsigned short num_ = 0;
};

}  // namespace zebplus
