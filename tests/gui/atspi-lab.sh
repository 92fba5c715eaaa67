#!/usr/bin/env bash
# tests/gui/atspi-lab.sh LANVO
# The real program read and worked through the accessibility bus alone, as a screen reader
# does: run in a lab (panel-lab.sh static) inside a private session bus (tests/keyring-session.sh
# --none), it starts the AT-SPI bus on that session bus (at-spi-bus-launcher, which activates
# at-spi2-registryd), then the program with its accessibility bridge on, then atspi-lab.py,
# which walks the program's tree and does one configuration run by AT-SPI actions.
set -uo pipefail
lanvo=${1:?lanvo}
here=$(cd "$(dirname "$0")" && pwd)
: "${DISPLAY:?run inside scripts/gui-test}" "${LANVO_LAB_SIM_LOG:?run inside scripts/lab}"
: "${DBUS_SESSION_BUS_ADDRESS:?run inside a private session bus (tests/keyring-session.sh)}"
scale=${LANVO_TEST_TIME_SCALE:-1}
out=$(mktemp -d)
pid="" launcher=""
stop() {
  for p in $pid $launcher; do
    kill "$p" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null
  done
  pid="" launcher=""
}
trap 'stop; rm -rf "$out"' EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/bus.log" 2>&1 &
launcher=$!
# The bus launcher owns org.a11y.Bus once the accessibility bus is up: at most 10 s.
up=0
for _ in $(seq 1 "$(awk -v s="$scale" 'BEGIN { if (s < 1) s = 1; printf "%d", 100 * s }')"); do
  if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    2>/dev/null | grep -q 'unix:'; then up=1; break; fi
  kill -0 "$launcher" 2>/dev/null || break
  sleep 0.1
done
[ "$up" = 1 ] || { echo "FAIL: the accessibility bus did not come up: $(cat "$out/bus.log")" >&2; exit 1; }
# Assistive technologies are on, as a desktop with a screen reader says (the toolkits read it).
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
  >/dev/null
# gui-test turns the bridge off for every other GUI test; here it is the point.
unset NO_AT_BRIDGE
# The names below are the English ones.
export LANGUAGE=en
"$lanvo" >"$out/lanvo.log" 2>&1 &
pid=$!
status=0
/usr/bin/python3 "$here/atspi-lab.py" --pid "$pid" --devices 5 \
  --device-ip 10.77.9.2 --device-mac 02-4c-56-00-09-02 \
  --start-ip 10.77.60.1 --subnet 255.255.0.0 --gateway 10.77.0.254 --login-ip 10.77.9.1 ||
  status=$?
if [ "$status" != 0 ]; then
  echo "--- lanvo's output:" >&2
  cat "$out/lanvo.log" >&2
fi
exit "$status"
