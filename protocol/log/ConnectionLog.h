#pragma once
// One connection's log file, as the connection (or a server-side session) holds it.
//
// The connection fills in who it is (URL text, host text, IPv4 address, port, side) and hands
// the record to `Logger::attach`, which opens the file and from then on reopens it whenever the
// log settings or the day change. The file handle and the attachment belong to the `Logger`
// and are touched only under its lock. The identity fields are filled before `attach`; once
// attached they change only through `Logger::setIdentity` (for instance when the URL has been
// parsed or a host name resolved), so that a reopen on another thread never reads them
// half-written. The new identity names the file from the next reopen on.
//
// The connection whose URL text is "127.1.1.1" is the library's local pseudo-connection: its
// record writes into the general log instead of a file of its own.
//
// Example (the runtime, under the library lock):
//   conn->log.url = urlText; conn->log.host = hostText; conn->log.ipv4 = 0x0A010203;
//   conn->log.port = 8080;  Logger::process().attach(conn->log);
#include <cstdint>
#include <cstdio>
#include <string>

namespace zebplus::detail {

class Logger;

struct ConnectionLog {
  std::string url;          // the connection's URL text, searched by the log filter
  std::string host;         // host text, names the file when there is no IPv4 address
  std::uint32_t ipv4 = 0;   // IPv4 address in host order (10.1.2.3 is 0x0A010203); 0 = none
  std::uint16_t port = 0;   // the connection's port
  bool serverSide = false;  // a session accepted by the server side: never a port suffix

  ConnectionLog() = default;
  ConnectionLog(const ConnectionLog&) = delete;
  ConnectionLog& operator=(const ConnectionLog&) = delete;
  // Detaches from its logger (closing the file) if still attached.
  ~ConnectionLog();

  // Kept by the Logger, under its lock.
  std::string path;           // this connection's log file; empty = no log
  std::FILE* file = nullptr;  // open handle, or null while parked (see Logger)
  Logger* owner = nullptr;
  bool general = false;  // the pseudo-connection: writes go to the general log
};

}  // namespace zebplus::detail
