# Sourced by the tests that run the system's own daemons (NetworkManager, polkitd) against a
# system D-Bus of their own, so that nothing of the machine's is touched: the machine may run
# no system bus at all, or its own, which must never see these.
#
#   private_system_enter "$0" "$@"   re-runs the calling script in a private mount namespace
#                                    (returns only inside it)
#   private_system_files             throw-away layers over /etc, /run and /var/lib; the lab's
#                                    network namespaces stay reachable (ip netns exec)
#   private_system_bus               starts dbus-daemon --system on the private /run/dbus
#   private_system_stop              ends what the functions here started, by process id
#   await WHAT SECONDS COMMAND...    runs COMMAND until it succeeds, at most SECONDS (times
#                                    LANVO_TEST_TIME_SCALE); fails saying WHAT was awaited
# Everything mounted here lives in the private namespace and goes with it.

private_started=()

private_system_enter() {
  if [ -z "${LANVO_PRIVATE_SYSTEM:-}" ]; then
    export LANVO_PRIVATE_SYSTEM=1
    exec unshare --mount --propagation private -- "$@"
  fi
}

private_system_files() {
  private_scratch=$(mktemp -d /tmp/lanvo-private-system.XXXXXX)
  mount -t tmpfs -o size=64m,mode=0755 tmpfs "$private_scratch"
  # The lab's namespaces are bind mounts below /run/netns, which an overlay would hide.
  mkdir "$private_scratch/netns"
  if [ -d /run/netns ]; then mount --rbind /run/netns "$private_scratch/netns"; fi
  local n=0 target
  for target in /etc /run /var/lib; do
    mkdir "$private_scratch/u$n" "$private_scratch/w$n"
    mount -t overlay overlay \
      -o "lowerdir=$target,upperdir=$private_scratch/u$n,workdir=$private_scratch/w$n" "$target"
    n=$((n + 1))
  done
  if [ -d "$private_scratch/netns" ]; then
    mkdir -p /run/netns
    mount --rbind "$private_scratch/netns" /run/netns
  fi
  # Whatever the machine's /run holds of its own daemons is not ours to talk to; removed from
  # the layer only, never from the machine.
  local fs
  for target in /etc /run /var/lib; do
    fs=$(findmnt -n -o FSTYPE --mountpoint "$target" | tail -1)
    [ "$fs" = overlay ] || { echo "FAIL: $target is not a private layer ($fs)" >&2; exit 1; }
  done
  rm -rf /run/dbus /run/NetworkManager /run/polkit-1
  mkdir -p /run/dbus
}

private_system_bus() {
  dbus-daemon --system --nofork --nopidfile --nosyslog >"$private_scratch/dbus.log" 2>&1 &
  private_started+=($!)
  private_bus_pid=$!
  await "the private system bus" 10 test -S /run/dbus/system_bus_socket
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
}

private_system_stop() {
  local pid
  for pid in "${private_started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${private_started[@]}"; do wait "$pid" 2>/dev/null || true; done
  private_started=()
  # The scratch folder's mount lives in this namespace only; the empty folder is the
  # machine's.
  if [ -n "${private_scratch:-}" ]; then
    umount -l "$private_scratch" 2>/dev/null || true
    rmdir "$private_scratch" 2>/dev/null || true
  fi
}

await() {
  local what=$1 seconds=$2
  shift 2
  # Stretched on a slow machine as every test bound is (LANVO_TEST_TIME_SCALE, a factor).
  seconds=$(awk -v s="$seconds" -v f="${LANVO_TEST_TIME_SCALE:-1}" \
    'BEGIN { if (f + 0 < 1) f = 1; printf "%d", s * f + 0.999 }')
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$end" ]; then
      echo "FAIL: $what did not happen within $seconds s" >&2
      return 1
    fi
    sleep 0.1
  done
}
