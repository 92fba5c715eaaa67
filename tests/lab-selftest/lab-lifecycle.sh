#!/usr/bin/env bash
# lab-lifecycle.sh ZEBSIM: the lab's namespaces come up, and go away after a passing
# command, a failing one and an interrupted lab; a simulator that dies fails the lab; two
# labs run side by side.
set -u
zebsim=${1:?usage: lab-lifecycle.sh ZEBSIM}
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
cd "$(dirname "$0")/../.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
gone() { ! ip netns list | awk '{print $1}' | grep -qx "$1"; }

# A passing command: the lab is there while it runs, with MTU 1500 and (routed) a default route.
scripts/lab --zebsim "$zebsim" --devices 2 --setup routed -- sh -c "
  echo \$LANVO_LAB_CLIENT_NS \$LANVO_LAB_SWITCH_NS \$LANVO_LAB_DEVICE_NS > $out/names
  ip -o link show lab0 > $out/link; ip route show default > $out/route; ip netns list > $out/list
  test -s \$LANVO_LAB_SIM_LOG && echo \$LANVO_LAB_SIM_PID > $out/simpid" || fail "lab with a passing command"
read -r c s d < "$out/names"
for ns in "$c" "$s" "$d"; do
  grep -q "^$ns" "$out/list" || fail "namespace $ns missing during the run"
  gone "$ns" || fail "namespace $ns left behind"
done
grep -q "mtu 1500" "$out/link" || fail "client link MTU: $(cat "$out/link")"
grep -q "^default dev lab0" "$out/route" || fail "no default route: $(cat "$out/route")"
[ -s "$out/simpid" ] || fail "zebsim log or pid missing"
! kill -0 "$(cat "$out/simpid")" 2>/dev/null || fail "zebsim still runs"

# A failing command: its status comes back and the lab goes away.
scripts/lab --no-sim -- sh -c "echo \$LANVO_LAB_CLIENT_NS > $out/failing; exit 7"
rc=$?
[ "$rc" -eq 7 ] || fail "exit status $rc instead of 7"
gone "$(cat "$out/failing")" || fail "lab left behind after a failing command"

# A simulator that dies during the run fails a lab whose command passed.
scripts/lab --zebsim "$zebsim" --devices 1 -- sh -c 'kill -KILL $LANVO_LAB_SIM_PID' 2>/dev/null
rc=$?
[ "$rc" -eq 3 ] || fail "a dead zebsim gave status $rc instead of 3"

# An interrupted lab: SIGTERM while the command runs removes it, zebsim and the command.
scripts/lab --zebsim "$zebsim" --devices 2 -- sh -c "echo \$LANVO_LAB_CLIENT_NS \$LANVO_LAB_SIM_PID \$\$ > $out/term; sleep 60" &
lab=$!
for _ in $(seq 1 200); do [ -s "$out/term" ] && break; sleep 0.1; done
[ -s "$out/term" ] || fail "interrupted lab did not start"
read -r ns simpid cmdpid < "$out/term"
kill -TERM "$lab"
wait "$lab"
rc=$?
[ "$rc" -ne 0 ] || fail "interrupted lab reported success"
gone "$ns" || fail "lab left behind after SIGTERM"
! kill -0 "$simpid" 2>/dev/null || fail "zebsim survived SIGTERM"
! kill -0 "$cmdpid" 2>/dev/null || fail "the command survived SIGTERM"

# Two labs at once do not disturb each other.
scripts/lab --no-sim -- sh -c "sleep 1; echo \$LANVO_LAB_CLIENT_NS > $out/one" &
first=$!
scripts/lab --no-sim -- sh -c "sleep 1; echo \$LANVO_LAB_CLIENT_NS > $out/two" || fail "second lab"
wait "$first" || fail "first lab"
[ "$(cat "$out/one")" != "$(cat "$out/two")" ] || fail "two labs shared a namespace"
echo "lab lifecycle: ok"
