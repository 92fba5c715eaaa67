#pragma once
// The protocol library's text logs: one file per connection plus the general log.
//
// The runtime owns the settings through this object: it hands over the registry key at
// start-up (`applyRegistry`), forwards the application's setters, attaches every connection's
// `ConnectionLog` when the connection is made, and calls `onTick` on every tick so that the
// logs move to a new day folder at midnight. Every other part of the library writes through
// `line`, `linef` and `dump`; a null target means the general log (the file of the local
// pseudo-connection "127.1.1.1"). With no directory set, every write returns before any
// formatting.
//
// Thread-safe: one internal lock guards the settings, the attached records and every file
// handle, so lines from different threads never interleave. The library lock may be held
// while calling in; the logger never calls out while holding its own lock. Old day folders
// are erased on short-lived threads of the logger's own.
//
// Open handles are bounded: with thousands of connections, one descriptor per log would eat
// the descriptors the sockets need, and logging must never change what the protocol does. The
// least recently written logs beyond `kMaxOpenFiles` are parked (closed, path kept) and opened
// again for appending on their next line. The general log is never parked.
//
//   Logger& log = Logger::process();
//   log.setDirectory("/var/log/lanvo");
//   log.linef(&conn->log, "conn", "Defer connect for %d ms (pending=%d)", delay, pending);
//   log.dump(&conn->log, "send", view);
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "protocol/log/ConnectionLog.h"
#include "protocol/log/LogSettings.h"
#include "protocol/log/PacketDump.h"
#include "protocol/log/WallClock.h"

namespace zebplus::detail {

class Logger {
 public:
  using Result = LogSettings::Result;

  // URL text of the library's local pseudo-connection, whose log is the general log.
  static constexpr const char* kGeneralUrl = "127.1.1.1";
  // Connection logs kept open at once; the rest are reopened on demand.
  static constexpr std::size_t kMaxOpenFiles = 64;

  // The one logger of the process (never destroyed, so connections may outlive main).
  static Logger& process();

  Logger();
  // Waits for running erase threads and closes every file.
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Start-up: takes the log values of the library's registry key (fixed from then on) and,
  // when that set a directory, opens the logs.
  void applyRegistry(const platform::registry::Key& key);

  // The application's setters. Refused (FixedByRegistry) for a value that came from the
  // registry; an invalid filter pattern is refused (InvalidPattern) and the old one kept.
  // When applied, all logs are reopened (retention: only while a directory is set).
  Result setDirectory(const char* dir);
  Result setRetention(int days);
  Result setFilter(const char* pattern);

  // Starts logging for a connection: opens its file now and on every reopen. The record
  // must stay in place until `detach` (or its destructor).
  void attach(ConnectionLog& log);
  void detach(ConnectionLog& log);
  // Changes who an attached (or not yet attached) connection is; takes effect at the next
  // reopen, so an open file keeps its name until then.
  void setIdentity(ConnectionLog& log, std::string host, std::uint32_t ipv4, std::uint16_t port);

  // Closes and reopens every log: new day folder (retention not 0), "os %d %08x" with tag
  // "init" in the general log, and an erase run when the retention is positive.
  void reopenAll();

  // Runtime tick: reopens everything when the local date left the current day folder.
  void onTick();

  // One line "<time stamp><tag> <text>\n"; `limit` cuts the text. Null target: general log.
  void line(ConnectionLog* target, const char* tag, std::string_view text,
            std::size_t limit = std::string_view::npos);
  // Like `line` with a printf-style text (general log lines are cut to 1023 characters).
  void linef(ConnectionLog* target, const char* tag, const char* fmt, ...)
      __attribute__((format(printf, 4, 5)));
  void vlinef(ConnectionLog* target, const char* tag, const char* fmt, va_list args);

  // Something a peer did wrong that the library recovers from: a `line` in the general log
  // and, when an echo prefix is set, "<prefix>: <text>\n" on standard error (never standard
  // output, which carries a program's results). Masked as `line` masks.
  void warn(const char* tag, std::string_view text);
  // "lanvo-cli" and the like: warnings go to standard error too. Empty: the log only.
  void setWarningEcho(std::string prefix);

  // "<time stamp>" and the packet dump (see PacketDump.h). Null target: general log.
  void dump(ConnectionLog* target, const char* tag, const PacketView& packet);
  void dump(ConnectionLog* target, const char* tag, const ZebPacket& packet);

  // True while a log directory is set (library notifications are posted only then).
  bool enabled() const { return enabled_.load(std::memory_order_acquire); }
  bool isOpen(const ConnectionLog* target) const;

  std::string directory() const;
  int retention() const;
  std::string filter() const;
  std::string dayFolder() const;

  // Tests: the wall clock used for stamps, day folders and erasing (null = system clock).
  void setWallClock(WallClock clock);
  // Tests: another bound for the open connection logs (at least 1).
  void setMaxOpenFiles(std::size_t count);
  // Tests and shutdown: waits until every erase thread started so far has finished.
  void waitForErasers();

 private:
  struct Eraser {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  WallTime nowLocked() const;
  // The handle to write `target` through, reopening a parked log; null when it has none.
  std::FILE* acquireLocked(ConnectionLog* target);
  void openLocked(ConnectionLog& log);
  void closeLocked(ConnectionLog& log);
  void parkLocked(ConnectionLog& log);
  void trackLocked(ConnectionLog& log);
  void reopenAllLocked();
  void writeLineLocked(std::FILE* f, const char* tag, std::string_view text);
  void startEraserLocked();
  void eraseRun(std::string directory, int retention, WallTime now);

  mutable std::mutex mu_;
  LogSettings settings_;
  std::string dayFolder_;
  std::atomic<bool> enabled_{false};
  ConnectionLog general_;
  std::unordered_set<ConnectionLog*> attached_;
  // Connection logs with an open handle, most recently written first.
  std::list<ConnectionLog*> open_;
  std::unordered_map<ConnectionLog*, std::list<ConnectionLog*>::iterator> openAt_;
  std::size_t maxOpen_ = kMaxOpenFiles;
  WallClock clock_;
  std::list<Eraser> erasers_;
  std::string warningEcho_;
};

}  // namespace zebplus::detail
