#pragma once
// The wall clock that the log reads for its time stamps, day folders and the age of old days.
//
// Tests install a clock of their own in the `Logger` so that day changes and retention are
// checked without waiting; everything else uses the system clock. Texts are in local time.
#include <chrono>
#include <functional>
#include <string>

namespace zebplus::detail {

using WallTime = std::chrono::system_clock::time_point;
using WallClock = std::function<WallTime()>;

// The system's wall clock.
WallTime systemWallTime();

// "%Y-%m-%d/" of the local date of `t`: the name of that day's log folder with its slash.
std::string formatDayFolder(WallTime t);

// "%Y-%m-%d %H:%M:%S.%03d " of the local time of `t`: the stamp that opens every log line.
std::string formatTimeStamp(WallTime t);

}  // namespace zebplus::detail
