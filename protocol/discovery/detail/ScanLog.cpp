/*
 * Passes printf-style discovery lines to the process-wide logger, returning before the arguments
 * are touched when logging is off.
 */
#include "protocol/discovery/detail/ScanLog.h"

#include <cstdarg>

#include "protocol/log/Logger.h"

namespace zebplus::detail {

void scanLog(const char* tag, const char* format, ...) {
  Logger& log = Logger::process();
  if (!log.enabled()) return;
  va_list args;
  va_start(args, format);
  log.vlinef(nullptr, tag, format, args);
  va_end(args);
}

}  // namespace zebplus::detail
