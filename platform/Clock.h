#pragma once
// The monotonic millisecond clock that every timed rule of Lanvo reads.
//
// The runtime's tick, time-outs, the configuration jobs and the child-process wait all ask
// `platform::clock::nowMs()`. Tests swap in a source of their own so that rules of 15, 30 or
// 90 seconds are checked without waiting. Thread-safe; the source is a plain function pointer
// so that reading the clock costs no lock.
#include <cstdint>

namespace platform::clock {

using Source = std::uint64_t (*)();

// Milliseconds from CLOCK_MONOTONIC (or from the installed test source); never goes back.
std::uint64_t nowMs();

// Installs a replacement source; nullptr restores the system clock. Meant for tests.
void setSource(Source source);

// The system's own reading, whatever source is installed.
std::uint64_t systemMs();

}  // namespace platform::clock
