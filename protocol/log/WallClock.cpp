/*
 * Turns wall-clock times into the local-time texts of the log; both formatters go through `split`,
 * which separates the whole seconds, broken down by the platform helper, from the milliseconds
 * that strftime cannot print.
 */
#include "protocol/log/WallClock.h"

#include <cstdio>

#include "platform/LocalTime.h"

namespace zebplus::detail {
namespace {

struct Split {
  std::tm local;
  int ms;
};

Split split(WallTime t) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  auto secs = ms / 1000;
  auto rest = ms % 1000;
  if (rest < 0) {  // before 1970: keep the millisecond part positive
    // The remainder takes the sign of the dividend: -1 ms divides into 0 s and -1, which becomes
    // 999 ms of second -1.
    rest += 1000;
    secs -= 1;
  }
  return {platform::localtime::toLocal(static_cast<std::time_t>(secs)), static_cast<int>(rest)};
}

}  // namespace

WallTime systemWallTime() { return std::chrono::system_clock::now(); }

std::string formatDayFolder(WallTime t) {
  Split s = split(t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d/", &s.local);
  return buf;
}

std::string formatTimeStamp(WallTime t) {
  Split s = split(t);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &s.local);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s.%03d ", date, s.ms);
  return buf;
}

}  // namespace zebplus::detail
