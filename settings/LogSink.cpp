#include "settings/LogSink.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace tlmlib {
namespace {
// Atomic only so that a late install is not a data race; ordering is the installer's duty.
std::atomic<LogSink*> g_sink{nullptr};
}  // namespace

void setLogSink(LogSink* sink) { g_sink.store(sink, std::memory_order_release); }

LogSink* logSink() { return g_sink.load(std::memory_order_acquire); }

void log(int level, const char* category, const char* format, ...) {
  LogSink* sink = logSink();
  if (!sink || !format) return;
  char text[kLogTextMax + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) text[0] = '\0';
  sink->write(level, category ? category : "", text);
}

}  // namespace tlmlib
