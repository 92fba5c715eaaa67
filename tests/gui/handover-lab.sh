#!/usr/bin/env bash
# handover-lab.sh PROGRAM [ARGS...]: the switch namespace also holds 10.77.1.1, device 1's
# address (lab --own-links, 2 devices); runs the GUI test program with an X server of its own
# in the lab's client namespace.
set -euo pipefail
[ -n "${LANVO_LAB_SWITCH_NS-}" ] || { echo "handover-lab: run me inside scripts/lab" >&2; exit 2; }
ip -n "$LANVO_LAB_SWITCH_NS" addr add 10.77.1.1/16 dev br0
exec "$(cd "$(dirname "$0")/../.." && pwd)/scripts/gui-test" --in-lab "$@"
