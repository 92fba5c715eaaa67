#!/usr/bin/env bash
# tests/ansible/ansible-lab.sh: a lab of two sites managed from one control machine, for
# the lanvo.devices collection. Runs one command in the control namespace and removes
# everything afterwards, also when the command fails or the lab is interrupted.
#
#   control ns  lanvo-x-c-PID   m-a 10.90.1.1/24, m-b 10.90.2.1/24    ansible-playbook runs here
#   site A PC   lanvo-x-a-PID   mgmt0 10.90.1.2/24 (sshd), cam0 10.77.0.1/16
#   site A devs lanvo-x-da-PID  lab0 10.77.0.2/16                      zebsim with fleet A
#   site B PC   lanvo-x-b-PID   mgmt0 10.90.2.2/24 (sshd), cam0 10.77.0.1/16
#   site B devs lanvo-x-db-PID  lab0 10.77.0.2/16                      zebsim with fleet B
#
# Every link is a veth pair at MTU 1500 between two of these namespaces, so nothing leaves
# them. The two sites use the same device addresses, as unrelated sites do; the management
# links have no route to the device links. Each site PC runs sshd bound to its management
# address only, with a host key, authorized keys and pid file of this lab (key login as
# root, no passwords, no PAM); the client key and the known hosts are the lab's too.
#
# Usage:
#   tests/ansible/ansible-lab.sh --zebsim PATH --fleet-a FILE --fleet-b FILE -- COMMAND [ARGS...]
#
# The command gets:
#   LANVO_ALAB_DIR           the lab's scratch folder (removed afterwards)
#   LANVO_ALAB_SSH_KEY       the client's private key
#   LANVO_ALAB_KNOWN_HOSTS   the known hosts file with both sites' host keys
#   LANVO_ALAB_HOST_A/_B     the site PCs' management addresses (10.90.1.2, 10.90.2.2)
#   LANVO_ALAB_SIM_LOG_A/_B  each site's zebsim log (JSON lines of what the devices received)
#   LANVO_ALAB_SIM_START_A/_B  when each zebsim started (ms since the epoch; its log's "t"
#                            counts from there)
#   LANVO_ALAB_SITE_NS_A/_B  the site PCs' namespaces
#
# Exit status: the command's; 77 when the lab cannot be made (not root, no netns support,
# no sshd); 2 for a usage error; 3 when zebsim or sshd does not come up.
set -euo pipefail

usage() { sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' >&2; exit 2; }

zebsim=""
fleet_a=""
fleet_b=""
while [ $# -gt 0 ]; do
  case "$1" in
    --zebsim) zebsim=${2:?}; shift 2 ;;
    --fleet-a) fleet_a=${2:?}; shift 2 ;;
    --fleet-b) fleet_b=${2:?}; shift 2 ;;
    --) shift; break ;;
    -h|--help) usage ;;
    *) echo "ansible-lab: unknown option $1" >&2; usage ;;
  esac
done
[ $# -gt 0 ] || { echo "ansible-lab: no command given" >&2; usage; }
[ -x "$zebsim" ] || { echo "ansible-lab: --zebsim needs the zebsim program" >&2; exit 2; }
for f in "$fleet_a" "$fleet_b"; do
  [ -r "$f" ] || { echo "ansible-lab: cannot read fleet '$f'" >&2; exit 2; }
done

if [ "$(id -u)" -ne 0 ]; then
  echo "ansible-lab: needs root (network namespaces); skipped" >&2
  exit 77
fi
sshd=/usr/sbin/sshd
for tool in "$sshd" ssh ssh-keygen ansible-playbook; do
  command -v "$tool" >/dev/null || { echo "ansible-lab: $tool is not installed (scripts/install-deps); skipped" >&2; exit 77; }
done

id=$$
ctl="lanvo-x-c-$id"
declare -A pc=([a]="lanvo-x-a-$id" [b]="lanvo-x-b-$id")
declare -A devs=([a]="lanvo-x-da-$id" [b]="lanvo-x-db-$id")
declare -A mgmt=([a]=10.90.1 [b]=10.90.2)
declare -A fleet=([a]="$fleet_a" [b]="$fleet_b")
dir=$(mktemp -d "/tmp/lanvo-ansible-lab.$id.XXXXXX")
pids=()
made=()

cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  set +e
  # Only what this lab started, by its ids; then whatever is left in our namespaces (ssh
  # masters, sessions), which nothing else can have entered.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  for ns in "${made[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
  done
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 77 ]; then
    for f in "$dir"/*.out; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  fi
  for ns in "${made[@]}"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$dir"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Labs killed outright cannot clean up: remove the namespaces of labs whose script is gone.
for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^lanvo-x-(c|a|b|da|db)-[0-9]+$' || true); do
  owner=${ns##*-}
  if ! kill -0 "$owner" 2>/dev/null; then
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    ip netns del "$ns" 2>/dev/null || true
  fi
done

mkns() {
  if ! ip netns add "$1" 2>"$dir/netns.err"; then
    echo "ansible-lab: cannot make network namespace $1: $(cat "$dir/netns.err"); skipped" >&2
    exit 77
  fi
  made+=("$1")
  ip -n "$1" link set lo up
}
# veth NS1 IF1 ADDR1 NS2 IF2 ADDR2: one link between two namespaces, up, MTU 1500.
veth() {
  ip -n "$1" link add "$2" mtu 1500 type veth peer name "$5" netns "$4"
  ip -n "$4" link set "$5" mtu 1500
  ip -n "$1" addr add "$3" dev "$2"
  ip -n "$4" addr add "$6" dev "$5"
  ip -n "$1" link set "$2" up
  ip -n "$4" link set "$5" up
}

mkns "$ctl"
for s in a b; do
  mkns "${pc[$s]}"
  mkns "${devs[$s]}"
  veth "$ctl" "m-$s" "${mgmt[$s]}.1/24" "${pc[$s]}" mgmt0 "${mgmt[$s]}.2/24"
  veth "${pc[$s]}" cam0 10.77.0.1/16 "${devs[$s]}" lab0 10.77.0.2/16
  # Devices answer from addresses outside the PC's subnet and reach it from any of them.
  ip -n "${devs[$s]}" route add default dev lab0
  for ns in "${pc[$s]}" "${devs[$s]}"; do
    ip netns exec "$ns" sysctl -qw net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0
  done
done

# Keys: one client key, one host key per site, all in the lab's folder.
ssh-keygen -q -t ed25519 -N '' -C lanvo-ansible-lab -f "$dir/client_key"
cp "$dir/client_key.pub" "$dir/authorized_keys"
: >"$dir/known_hosts"
# sshd refuses to start without its privilege separation folder.
[ -d /run/sshd ] || install -d -m 0755 /run/sshd
for s in a b; do
  host="${mgmt[$s]}.2"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key_$s"
  echo "$host $(cut -d' ' -f1,2 "$dir/host_key_$s.pub")" >>"$dir/known_hosts"
  cat >"$dir/sshd_$s.conf" <<EOF
Port 22
ListenAddress $host
HostKey $dir/host_key_$s
AuthorizedKeysFile $dir/authorized_keys
PidFile $dir/sshd_$s.pid
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AcceptEnv LANG LC_*
Subsystem sftp internal-sftp
EOF
  ip netns exec "${pc[$s]}" "$sshd" -D -e -f "$dir/sshd_$s.conf" >"$dir/sshd_$s.out" 2>&1 &
  pids+=($!)
done

for s in a b; do
  start_ms=$(date +%s%3N)
  ip netns exec "${devs[$s]}" "$zebsim" --interface lab0 --fleet "${fleet[$s]}" \
    --log "$dir/zebsim_$s.jsonl" --ready-file "$dir/zebsim_$s.ready" >"$dir/zebsim_$s.out" 2>&1 &
  pids+=($!)
  echo "$start_ms" >"$dir/zebsim_$s.start"
done

# Ready when zebsim's devices are in place and each sshd accepts a connection from the
# control namespace: polled, bounded at 30 s.
ready() {
  for s in a b; do
    [ -e "$dir/zebsim_$s.ready" ] || return 1
    ip netns exec "$ctl" timeout 2 bash -c "exec 3<>/dev/tcp/${mgmt[$s]}.2/22" 2>/dev/null || return 1
  done
}
for _ in $(seq 1 300); do
  ready && break
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null || { echo "ansible-lab: sshd or zebsim exited early" >&2; exit 3; }
  done
  sleep 0.1
done
ready || { echo "ansible-lab: sshd or zebsim not ready after 30 s" >&2; exit 3; }

export LANVO_ALAB_DIR="$dir" LANVO_ALAB_SSH_KEY="$dir/client_key"
export LANVO_ALAB_KNOWN_HOSTS="$dir/known_hosts"
export LANVO_ALAB_HOST_A=10.90.1.2 LANVO_ALAB_HOST_B=10.90.2.2
export LANVO_ALAB_SIM_LOG_A="$dir/zebsim_a.jsonl" LANVO_ALAB_SIM_LOG_B="$dir/zebsim_b.jsonl"
LANVO_ALAB_SIM_START_A=$(cat "$dir/zebsim_a.start")
LANVO_ALAB_SIM_START_B=$(cat "$dir/zebsim_b.start")
export LANVO_ALAB_SIM_START_A LANVO_ALAB_SIM_START_B
export LANVO_ALAB_SITE_NS_A="${pc[a]}" LANVO_ALAB_SITE_NS_B="${pc[b]}"

set +e
ip netns exec "$ctl" "$@" <&0 &
wait $!
rc=$?
set -e
exit "$rc"
