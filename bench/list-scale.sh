#!/usr/bin/env bash
# scripts/bench list-scale [N]: the device list with N devices (default 10000) in the real main
# window, under an X server of its own in a private network namespace (scripts/gui-test).
# Times the scan timer's path (rebuild, refilter, the view painted once), one filter keystroke
# and a sort by Current IP, each until the view has drawn; the figure is the GUI thread's CPU time
# (the wall-clock times come on the line before). Last line:
# "list: show S ms, filter F ms, sort T ms for N rows".
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-10000}
build=${LANVO_BENCH_BUILD:-build/release}
exe="$build/bench/list-scale/list-scale-window"
[ -x "$exe" ] || cmake --build "$build" --target list-scale-window >/dev/null
exec scripts/gui-test "$exe" "$n"
