#include "platform/LocalTime.h"

namespace platform::localtime {

std::tm toLocal(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::time_t localMidnight(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;  // let the zone decide whether that day starts in summer time
  return mktime(&tm);
}

}  // namespace platform::localtime
