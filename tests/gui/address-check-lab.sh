#!/usr/bin/env bash
# address-check-lab.sh PROGRAM [ARGS...]: gives the lab's device namespace the plain host
# addresses 10.77.0.3 and 10.77.0.9 (no device answers there) and runs the GUI test program with an X server
# of its own in the lab's client namespace.
set -euo pipefail
[ -n "${LANVO_LAB_DEVICE_NS-}" ] || { echo "address-check-lab: run me inside scripts/lab" >&2; exit 2; }
for a in 10.77.0.3 10.77.0.9; do ip netns exec "$LANVO_LAB_DEVICE_NS" ip addr add "$a/16" dev lab0; done
exec "$(cd "$(dirname "$0")/../.." && pwd)/scripts/gui-test" --in-lab "$@"
