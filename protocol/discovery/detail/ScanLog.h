#pragma once
// The discovery code's log lines: printf-style texts with a four-character tag ("scan",
// "udps") into the library's general log. Internal; any thread, lock held or not.
namespace zebplus::detail {

void scanLog(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zebplus::detail
