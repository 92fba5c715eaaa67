#!/usr/bin/env bash
# Runs a command with the library's scan receive buffer capped at 212,992 bytes (registry
# value ZebpScanReceiveBuffer), as a stock desktop limits an ordinary user: the scan then
# reads its port through a group of sockets. Run by scripts/lab.
set -euo pipefail
: "${LANVO_LAB_DIR:?run inside scripts/lab}"
reg=$LANVO_LAB_DIR/registry
key=$reg/HKLM/Software/Tovrin/Nivex
mkdir -p "$key" && printf '"ZebpScanReceiveBuffer"=dword:00034000\n' >"$key/.values"
LANVO_REGISTRY_MACHINE=$reg exec "$@"
