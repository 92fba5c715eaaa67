// EventLog: the JSON-lines record of what reached the simulated devices, one object per
// datagram or request, so that a test can assert on what a device received. Every object
// has "t" (milliseconds since the simulator started), "kind" and, when one device is
// concerned, "mac" ("02-4c-56-00-00-01"). Passwords and auth strings are never written.
// Single-threaded: owned and called by the simulator's loop.
#pragma once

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
    // Writes one object as a line and flushes it, so readers see it at once. Adds "t".
    void write(nlohmann::json event, int64_t nowMs);

    static std::string hex(std::span<const uint8_t> bytes);

private:
    FILE* file_ = nullptr;
    bool ownsFile_ = false;
    int64_t startMs_ = 0;
};

}  // namespace zebsim
