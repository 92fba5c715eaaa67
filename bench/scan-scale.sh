#!/usr/bin/env bash
# scripts/bench scan-scale [N] [--unprivileged] [--link-rate RATE] [--same-address]: N simulated devices
# (default 10000) answer one scan at once, each with its binary answer and an XML description
# of about 700 bytes, in a private lab network.
#   --unprivileged     the client runs as an ordinary user (nobody) with the scan socket's
#                      receive buffer capped at 212,992 bytes (the library's registry value
#                      ZebpScanReceiveBuffer), as on a stock desktop
#   --link-rate RATE   the switch delivers the answers at RATE (scripts/lab --link-rate), as
#                      "1gbit"; without it they arrive at memory speed
#   --same-address     every device has the one address 10.77.1.1, as devices fresh from the
#                      factory all carry the same default address
# Last line: "scan: found F of N devices in one window, worker cpu C ms".
set -euo pipefail
cd "$(dirname "$0")/.."
n=10000
unprivileged=0
rate=()
same=()
while [ $# -gt 0 ]; do
  case "$1" in
    --unprivileged) unprivileged=1; shift ;;
    --link-rate) rate=(--link-rate "${2:?--link-rate needs a rate}"); shift 2 ;;
    --same-address) same=(--set ip=10.77.1.1); shift ;;
    [0-9]*) n=$1; shift ;;
    *) echo "scan-scale: unknown argument $1" >&2; exit 2 ;;
  esac
done
build=${LANVO_BENCH_BUILD:-build/release}
client="$PWD/$build/bench/scan-scale/scan-scale-client"
zebsim="$PWD/$build/tools/zebsim/zebsim"
[ -x "$client" ] && [ -x "$zebsim" ] || cmake --build "$build" --target scan-scale-client zebsim >/dev/null
# Pad each description to about 700 bytes, as real devices' descriptions run.
pad=$(printf 'x%.0s' $(seq 1 135))
run=("$client" "$n")
if [ "$unprivileged" -eq 1 ]; then
  # A machine registry of its own inside the lab's folder, readable by the ordinary user.
  run=(sh -c '
    reg=$LANVO_LAB_DIR/registry; key=$reg/HKLM/Software/Tovrin/Nivex
    mkdir -p "$key" && printf "\"ZebpScanReceiveBuffer\"=dword:00034000\n" >"$key/.values"
    # The ordinary user may not reach the build tree (a clone in a 0700 home folder).
    cp "$1" "$LANVO_LAB_DIR/scan-scale-client"
    chmod -R a+rX "$LANVO_LAB_DIR"
    shift
    exec setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
      env LANVO_REGISTRY_MACHINE="$reg" HOME=/nonexistent "$LANVO_LAB_DIR/scan-scale-client" "$@"' scan-scale "$client" "$n")
fi
exec scripts/lab --devices "$n" --zebsim "$zebsim" "${rate[@]}" \
  --zebsim-args "${same[*]} --set extra_xml={\"notes\":\"$pad\"}" -- "${run[@]}"
