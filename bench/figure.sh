# Sourced by the benchmarks' shell scripts: figure NAME VALUE UNIT lower|higher [GOAL] prints the
# figure line of bench/BenchFigure.h, "figure: NAME = VALUE UNIT (lower is better; goal GOAL)".
figure() {
  local goal=""
  [ -n "${5-}" ] && goal="; goal $5"
  printf 'figure: %s = %s %s (%s is better%s)\n' "$1" "$2" "$3" "$4" "$goal"
}
