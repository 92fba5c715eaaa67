#include "platform/LocalTime.h"

#include <mutex>

namespace platform::localtime {
namespace {

std::mutex& zoneLock() {
  static std::mutex m;
  return m;
}

}  // namespace

std::tm toLocal(std::time_t t) {
  std::tm out{};
  std::lock_guard lock(zoneLock());
  localtime_r(&t, &out);
  return out;
}

std::time_t fromLocal(std::tm& tm) {
  std::lock_guard lock(zoneLock());
  return mktime(&tm);
}

std::time_t localMidnight(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;  // let the zone decide whether that day starts in summer time
  return fromLocal(tm);
}

}  // namespace platform::localtime
