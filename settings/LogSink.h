#pragma once
// The settings library's log hook: one process-wide receiver for library log lines.
//
// tlmlib reports through it (an INI file that cannot be saved), and so does the local-PC
// address change ("Networking"). Nothing is logged unless an application installs a sink.
// Install it before other threads log: the hook itself takes no lock.
//
//   struct Printer : tlmlib::LogSink {
//     void write(int level, const char* category, const char* text) override { ... }
//   } printer;
//   tlmlib::setLogSink(&printer);
//   tlmlib::log(0, "Networking", "Set ip address for interface %s to %s.", name, "dhcp");
#include <cstddef>

namespace tlmlib {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // `text` is valid only during the call.
  virtual void write(int level, const char* category, const char* text) = 0;
};

// Installs `sink` (not owned) or, with nullptr, removes it.
void setLogSink(LogSink* sink);
LogSink* logSink();

// Longest text handed to a sink; longer texts are cut.
constexpr std::size_t kLogTextMax = 255;

// Formats printf-style (at most kLogTextMax characters) and hands the text to the sink, if any.
void log(int level, const char* category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace tlmlib
