#!/usr/bin/env bash
# One scan window as an ordinary user on a stock desktop: not root, the scan socket's receive
# buffer capped at 212,992 bytes (registry value ZebpScanReceiveBuffer), 1,000 devices whose
# answers arrive at 1 Gbit/s. Fails when one device is missing. Run by scripts/lab; $1 is
# the scan-scale client.
set -uo pipefail
client=${1:?client}
: "${LANVO_LAB_DIR:?run inside scripts/lab}"
reg=$LANVO_LAB_DIR/registry
key=$reg/HKLM/Software/Tovrin/Nivex
mkdir -p "$key" && printf '"ZebpScanReceiveBuffer"=dword:00034000\n' >"$key/.values"
# The ordinary user may not reach the build tree (a clone in a 0700 home folder): it runs a
# copy from the lab's folder.
cp "$client" "$LANVO_LAB_DIR/scan-client"
chmod -R a+rX "$LANVO_LAB_DIR"
out=$(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
  env LANVO_REGISTRY_MACHINE="$reg" HOME=/nonexistent "$LANVO_LAB_DIR/scan-client" 1000)
echo "$out"
echo "$out" | grep -q 'uid 65534' || { echo "FAIL: the scan did not run as an ordinary user" >&2; exit 1; }
echo "$out" | tail -1 | grep -q '^scan: found 1000 of 1000 devices' || { echo "FAIL: devices missing" >&2; exit 1; }
