#pragma once
// One figure of a benchmark, printed as the line that `scripts/bench compare` and
// `scripts/bench all` read (bench/figure.sh prints the same line from a shell script):
//   figure: NAME = VALUE UNIT (lower is better; goal < 50)
// NAME has no spaces; the goal, where the figure has one, is "<", ">" or "=" and a number in
// the figure's unit. The benchmark's own summary stays its last line.
#include <cstdio>

namespace bench {

enum class Better { kLower, kHigher };

inline void printFigure(const char* name, double value, const char* unit, Better better,
                        const char* goal = nullptr) {
  std::printf("figure: %s = %.6g %s (%s is better%s%s)\n", name, value, unit,
              better == Better::kLower ? "lower" : "higher", goal != nullptr ? "; goal " : "",
              goal != nullptr ? goal : "");
}

}  // namespace bench
