/*
 * Turns log calls from many threads into stamped, masked lines in one general file and one file
 * per attached connection. A write first tests the atomic `enabled_` without the lock, then takes
 * `mu_`, gets a handle from `acquireLocked` and writes the whole entry at once. Changes of
 * settings or day go through `reopenAllLocked`, which closes and opens the files again and may
 * start an erase thread. Methods ending in `Locked` expect the caller to hold `mu_`, which is not
 * recursive, so they must not call the public methods that take it.
 */
#include "protocol/log/Logger.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Clock.h"
#include "platform/OsVersion.h"
#include "protocol/log/LogEraser.h"
#include "protocol/log/LogFileName.h"
#include "protocol/log/SecretMask.h"

namespace zebplus::detail {
namespace {

// General-log lines are formatted into a buffer of this size (terminator included).
constexpr std::size_t kGeneralLineBuffer = 1024;

}  // namespace

Logger& Logger::process() {
  // Never destroyed: connections live until the process ends and detach from it then.
  static Logger* instance = new Logger;
  return *instance;
}

Logger::Logger() {
  general_.url = kGeneralUrl;
  general_.host = kGeneralUrl;
  general_.ipv4 = 0x7F010101;
  general_.port = 1756;
}

Logger::~Logger() {
  // Must come before the lock: a running eraser needs `mu_` for its closing line, and its thread
  // uses this object until it ends.
  waitForErasers();
  std::lock_guard lock(mu_);
  closeLocked(general_);
  for (ConnectionLog* log : attached_) {
    closeLocked(*log);
    log->owner = nullptr;
  }
  attached_.clear();
}

void Logger::applyRegistry(const platform::registry::Key& key) {
  std::lock_guard lock(mu_);
  if (!settings_.applyRegistry(key)) return;
  enabled_.store(settings_.hasDirectory(), std::memory_order_release);
  if (settings_.hasDirectory()) reopenAllLocked();
}

Logger::Result Logger::setDirectory(const char* dir) {
  std::lock_guard lock(mu_);
  Result r = settings_.setDirectory(dir);
  if (r != LogSettings::Applied) return r;
  enabled_.store(settings_.hasDirectory(), std::memory_order_release);
  // Also runs when the directory was cleared: `openLocked` closes each file before it looks at the
  // settings, so this is what shuts the logs.
  reopenAllLocked();
  return r;
}

Logger::Result Logger::setRetention(int days) {
  std::lock_guard lock(mu_);
  Result r = settings_.setRetention(days);
  // Without a directory the day folder is left as it is; the next `setDirectory` works it out from
  // the new retention.
  if (r == LogSettings::Applied && settings_.hasDirectory()) reopenAllLocked();
  return r;
}

Logger::Result Logger::setFilter(const char* pattern) {
  std::lock_guard lock(mu_);
  Result r = settings_.setFilter(pattern);
  if (r == LogSettings::Applied) reopenAllLocked();
  return r;
}

// Attaching twice to the same logger does nothing. The pseudo-connection stays out of `attached_`,
// so reopens skip it and its writes are routed by its `general` flag.
void Logger::attach(ConnectionLog& log) {
  std::lock_guard lock(mu_);
  if (log.owner == this) return;
  log.owner = this;
  if (log.url == kGeneralUrl) {
    log.general = true;  // shares the general log's file
    return;
  }
  attached_.insert(&log);
  openLocked(log);
}

void Logger::detach(ConnectionLog& log) {
  std::lock_guard lock(mu_);
  if (log.owner != this) return;
  closeLocked(log);
  attached_.erase(&log);
  log.owner = nullptr;
  log.general = false;
}

// The URL text stays as it was, so the filter's verdict on this connection does not change.
void Logger::setIdentity(ConnectionLog& log, std::string host, std::uint32_t ipv4,
                         std::uint16_t port) {
  std::lock_guard lock(mu_);
  log.host = std::move(host);
  log.ipv4 = ipv4;
  log.port = port;
}

void Logger::reopenAll() {
  std::lock_guard lock(mu_);
  reopenAllLocked();
}

void Logger::onTick() {
  std::lock_guard lock(mu_);
  // Empty means the logs are not split by day, so midnight changes nothing.
  if (dayFolder_.empty()) return;
  if (formatDayFolder(nowLocked()) != dayFolder_) reopenAllLocked();
}

void Logger::line(ConnectionLog* target, const char* tag, std::string_view text,
                  std::size_t limit) {
  if (!enabled()) return;
  std::lock_guard lock(mu_);
  std::FILE* f = acquireLocked(target);
  if (!f) return;
  // Masked before the cut, so that a cut can never leave part of a secret unmasked.
  std::string masked = maskSecrets(text);
  if (masked.size() > limit) masked.resize(limit);
  writeLineLocked(f, tag, masked);
}

// `line` has released `mu_` by the time it is taken again here. The echo does not depend on a log
// directory, and it is written after the lock is released, so a slow standard error does not hold
// up other writers.
void Logger::warn(const char* tag, std::string_view text) {
  line(nullptr, tag, text);
  std::string echo;
  {
    std::lock_guard lock(mu_);
    if (warningEcho_.empty()) return;
    echo = warningEcho_ + ": " + maskSecrets(text) + "\n";
  }
  // One write, so that the line never interleaves with another thread's output.
  std::fwrite(echo.data(), 1, echo.size(), stderr);
}

void Logger::setWarningEcho(std::string prefix) {
  std::lock_guard lock(mu_);
  warningEcho_ = std::move(prefix);
}

void Logger::linef(ConnectionLog* target, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vlinef(target, tag, fmt, ap);
  va_end(ap);
}

void Logger::vlinef(ConnectionLog* target, const char* tag, const char* fmt, va_list args) {
  if (!enabled()) return;
  std::lock_guard lock(mu_);
  std::FILE* f = acquireLocked(target);
  if (!f) return;
  // Formatting takes two passes and the first uses up its argument list, hence the copy. "Erasing
  // files took %d ms" with 12 measures n = 24; the buffer gets 25 for the terminator, and the
  // resize drops it again.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, args);
  text.resize(static_cast<std::size_t>(n));
  std::string masked = maskSecrets(text);
  bool general = !target || target->general;
  if (general && masked.size() > kGeneralLineBuffer - 1) masked.resize(kGeneralLineBuffer - 1);
  writeLineLocked(f, tag, masked);
}

void Logger::dump(ConnectionLog* target, const char* tag, const PacketView& packet) {
  if (!enabled() || !packet.header) return;
  std::lock_guard lock(mu_);
  std::FILE* f = acquireLocked(target);
  if (!f) return;
  std::string out = formatTimeStamp(nowLocked());
  formatPacketDump(out, tag, packet);
  std::fwrite(out.data(), 1, out.size(), f);
  std::fflush(f);
}

void Logger::dump(ConnectionLog* target, const char* tag, const ZebPacket& packet) {
  if (!enabled()) return;
  dump(target, tag, packetViewOf(packet));
}

bool Logger::isOpen(const ConnectionLog* target) const {
  std::lock_guard lock(mu_);
  if (!target || target->general) return general_.file != nullptr;
  // Tests the path and not the handle, so a parked log still counts as open.
  return target->owner == this && !target->path.empty();
}

std::string Logger::directory() const {
  std::lock_guard lock(mu_);
  return settings_.directory();
}

int Logger::retention() const {
  std::lock_guard lock(mu_);
  return settings_.retention();
}

std::string Logger::filter() const {
  std::lock_guard lock(mu_);
  return settings_.filter();
}

std::string Logger::dayFolder() const {
  std::lock_guard lock(mu_);
  return dayFolder_;
}

void Logger::setWallClock(WallClock clock) {
  std::lock_guard lock(mu_);
  clock_ = std::move(clock);
}

void Logger::waitForErasers() {
  std::list<Eraser> running;
  {
    std::lock_guard lock(mu_);
    // Takes over the runs known at this moment; one started later is not waited for.
    running.swap(erasers_);
  }
  // Joined without the lock: an eraser takes it for its closing line.
  for (Eraser& e : running) e.thread.join();
}

// The clock is called with `mu_` held, so a clock that is set here must not call back into the
// logger.
WallTime Logger::nowLocked() const { return clock_ ? clock_() : systemWallTime(); }

std::FILE* Logger::acquireLocked(ConnectionLog* target) {
  if (!target || target->general) return general_.file;
  if (target->owner != this || target->path.empty()) return nullptr;
  if (target->file) {
    // Moves the entry to the front as the most recently written. Splicing keeps list iterators
    // valid, so the one stored in `openAt_` needs no update.
    open_.splice(open_.begin(), open_, openAt_[target]);
    return target->file;
  }
  // Parked: append where it left off. A failure loses this line only.
  target->file = std::fopen(target->path.c_str(), "a");
  if (target->file) trackLocked(*target);
  return target->file;
}

// The record must not be in the list yet. With a bound of 64, a 65th log goes to the front and the
// one at the back, written longest ago, is parked.
void Logger::trackLocked(ConnectionLog& log) {
  open_.push_front(&log);
  openAt_[&log] = open_.begin();
  while (open_.size() > maxOpen_) parkLocked(*open_.back());
}

void Logger::parkLocked(ConnectionLog& log) {
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
  // The general log is closed through here too but is not tracked, so a missing entry is normal.
  if (auto it = openAt_.find(&log); it != openAt_.end()) {
    open_.erase(it->second);
    openAt_.erase(it);
  }
}

void Logger::closeLocked(ConnectionLog& log) {
  parkLocked(log);
  // The empty path is what tells closed from parked: `acquireLocked` reopens only a record that
  // still has one.
  log.path.clear();
}

void Logger::setMaxOpenFiles(std::size_t count) {
  std::lock_guard lock(mu_);
  // With a bound of 0, `trackLocked` would park the very file it had just been given.
  maxOpen_ = count > 0 ? count : 1;
  while (open_.size() > maxOpen_) parkLocked(*open_.back());
}

void Logger::openLocked(ConnectionLog& log) {
  closeLocked(log);
  if (!settings_.hasDirectory()) return;
  if (&log != &general_ && !settings_.matches(log.url)) return;
  const std::string path = logFilePath(settings_.directory(), dayFolder_, log);
  log.file = std::fopen(path.c_str(), "a");
  // The first log of a day usually finds no folder, so it is created and the open tried once more.
  // Only this last level is created; the log directory itself must exist. The error code is
  // ignored because the second open decides.
  if (!log.file && !dayFolder_.empty()) {
    std::error_code ec;
    std::filesystem::create_directory(settings_.directory() + "/" + dayFolder_, ec);
    log.file = std::fopen(path.c_str(), "a");
  }
  if (!log.file) return;  // no log for this connection until the next reopen
  log.path = path;
  // Leaving the general log untracked is what keeps it from being parked.
  if (&log != &general_) trackLocked(log);
}

void Logger::reopenAllLocked() {
  // Must precede the opens, which build their paths from `dayFolder_`. A negative retention such
  // as -1 gives day folders too, but starts no erase run below.
  if (settings_.retention() != 0) {
    dayFolder_ = formatDayFolder(nowLocked());
  } else {
    dayFolder_.clear();
  }
  openLocked(general_);
  for (ConnectionLog* log : attached_) openLocked(*log);
  if (general_.file) {
    const platform::OsVersion os = platform::osVersion();
    char text[64];
    std::snprintf(text, sizeof text, "os %d %08x", os.major, static_cast<unsigned>(os.word));
    writeLineLocked(general_.file, "init", text);
  }
  // Without a directory there is nothing of ours to erase (and no folder to list).
  if (settings_.retention() > 0 && settings_.hasDirectory()) startEraserLocked();
}

void Logger::writeLineLocked(std::FILE* f, const char* tag, std::string_view text) {
  std::string out = formatTimeStamp(nowLocked());
  out += tag;
  out += ' ';
  out += text;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), f);
  // Flushed per line, so that what was logged last is not left in the buffer if the process dies.
  std::fflush(f);
}

void Logger::startEraserLocked() {
  // Reap the runs that have finished; their threads are at their very end.
  for (auto it = erasers_.begin(); it != erasers_.end();) {
    // Only finished runs are joined here. Joining an unfinished one with `mu_` held would
    // deadlock, as it needs `mu_` to log its closing line.
    if (it->done->load(std::memory_order_acquire)) {
      it->thread.join();
      it = erasers_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Copied while the lock is held, so that the thread does not read `settings_` while a setter
  // changes it.
  std::string dir = settings_.directory();
  int retention = settings_.retention();
  WallTime now = nowLocked();
  try {
    std::thread t([this, dir = std::move(dir), retention, now, done] {
      eraseRun(dir, retention, now);
      done->store(true, std::memory_order_release);
    });
    erasers_.push_back({std::move(t), done});
  } catch (const std::system_error&) {
    // No thread: old days stay until the next reopen. Logging must not fail the caller.
  }
}

// Runs on the erase thread without `mu_`, so other threads can go on logging during a long
// deletion; only `linef` takes the lock.
void Logger::eraseRun(std::string directory, int retention, WallTime now) {
  const std::uint64_t start = platform::clock::nowMs();
  eraseExpiredDayFolders(directory, retention, now);
  const std::uint64_t took = platform::clock::nowMs() - start;
  linef(nullptr, "eras", "Erasing files took %d ms", static_cast<int>(took));
}

}  // namespace zebplus::detail
