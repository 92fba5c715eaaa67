#pragma once
// Conversions between wall-clock seconds and the local calendar (the process's time zone).
//
// The protocol library names its day folders and stamps its log lines in local time, and
// decides the age of a day folder from that day's local midnight. Thread-safe (reentrant
// libc calls, serialised: glibc guards its time-zone state with a lock of its own that
// ThreadSanitizer cannot see, so all of Lanvo's local-time conversions go through here).
#include <ctime>

namespace platform::localtime {

// The local calendar fields of `t` (std::tm, year since 1900, month from 0).
std::tm toLocal(std::time_t t);

// The instant of the local calendar time `tm` (tm_isdst -1 lets the zone decide); (time_t)-1
// when it cannot be represented. `tm` is normalised as by mktime.
std::time_t fromLocal(std::tm& tm);

// The instant of local midnight that begins the given day (month 1-12); (time_t)-1 when the
// date cannot be represented.
std::time_t localMidnight(int year, int month, int day);

}  // namespace platform::localtime
