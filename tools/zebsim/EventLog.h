#pragma once
// EventLog: the JSON-lines record of what reached the simulated devices, one object per
// datagram or request, so that a test can assert on what a device received. Every object
// has "t" (milliseconds since the simulator started), "kind" and, when one device is
// concerned, "mac" ("02-4c-56-00-00-01"). Passwords and auth strings are never written.
// Single-threaded: owned and called by the simulator's loop.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace zebsim {

class EventLog {
 public:
  EventLog() = default;
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Opens (truncates) the file; "-" is standard output. False when it cannot be opened.
  bool open(const std::string& path, int64_t startMs);
  // Writes one object as a line and flushes it, so readers see it at once. Adds "t". Inside
  // a Batch the line waits in memory until the batch ends.
  void write(nlohmann::json event, int64_t nowMs);

  // Collects the lines written while it lives and writes them out together when it ends:
  // a burst of requests costs one write instead of one per line. Whoever answers a request
  // ends the batch before the answer leaves, so a reader who saw the answer finds the line.
  class Batch {
   public:
    explicit Batch(EventLog& log) : log_(log) { ++log_.batchDepth_; }
    ~Batch() {
      if (--log_.batchDepth_ == 0) log_.flush();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    EventLog& log_;
  };

  // Writes out the lines waiting in a batch now.
  void flush();

  static std::string hex(std::span<const uint8_t> bytes);

 private:
  FILE* file_ = nullptr;
  int batchDepth_ = 0;
  bool ownsFile_ = false;
  int64_t startMs_ = 0;
};

}  // namespace zebsim
