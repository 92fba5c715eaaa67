#pragma once
// How far the tests' time bounds stretch on a slow or loaded machine. A test awaits events, and
// a bound only says when to give up waiting; LANVO_TEST_TIME_SCALE (a factor, 1 by default,
// e.g. 3 on a small VM that builds while it tests) multiplies every such bound, so one
// variable lets a slow machine pass without making a fast one wait longer for a real fault.
// scripts/lab and scripts/gui-test read the same variable for their own waits.
#include <chrono>
#include <cstdlib>

namespace lanvo::test {

// The factor from LANVO_TEST_TIME_SCALE; at least 1, and 1 when unset or not a number.
inline double timeScale() {
  static const double scale = [] {
    const char* text = std::getenv("LANVO_TEST_TIME_SCALE");
    if (text == nullptr) return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && value > 1.0 ? value : 1.0;
  }();
  return scale;
}

// A bound of `ms` milliseconds, stretched.
inline int scaledMs(int ms) { return static_cast<int>(ms * timeScale()); }

inline std::chrono::milliseconds scaled(std::chrono::milliseconds bound) {
  return std::chrono::milliseconds(static_cast<long long>(bound.count() * timeScale()));
}

}  // namespace lanvo::test
