#!/usr/bin/env bash
# The example playbook (contrib/ansible/examples/site.yml) against two sites of the Ansible
# lab (tests/ansible/ansible-lab.sh): ansible-playbook in the control namespace reaches each
# site's PC over SSH, where lanvo.devices.configure runs lanvo-cli against that site's own
# zebsim fleet. What reached the devices is read from each site's zebsim log.
#
#   ansible-sites-lab.sh LANVO-CLI runs      --check --diff (plan shown, nothing sent), the
#                                            first run (every device of both sites, in
#                                            parallel), the second run (changed=0, nothing sent),
#                                            the scan module against a scan saved before the
#                                            first run (compare) with ONVIF devices; site B's
#                                            device that asks for a plain-text password gets
#                                            it (allow_plain_login)
#   ansible-sites-lab.sh LANVO-CLI refused   site B has a device that refuses its name: that
#                                            site's task fails with the reason, site A finishes;
#                                            without allow_plain_login site B's device that asks
#                                            for a plain-text password fails and never gets it
set -uo pipefail
cli=${1:?lanvo-cli}
mode=${2:?runs or refused}
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${LANVO_ALAB_DIR:?run inside tests/ansible/ansible-lab.sh}
out="$dir/test"
mkdir -p "$out" "$dir/inventory/host_vars" "$dir/remote-tmp" "$dir/reports"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- the sites: site A's four devices and site B's four get addresses and names ---
amac() { printf '02-4c-56-00-0a-%02x' "$1"; }
bmac() { printf '02-4c-56-00-0b-%02x' "$1"; }
aname() { echo "A Gate $1"; }
bname() {
  case "$1" in 2) echo 'Hof; Süd "2"' ;; *) echo "B Yard $1" ;; esac
}
{ echo "mac,ip,name"; for i in 1 2 3 4; do echo "$(amac "$i"),10.77.10.$i,$(aname "$i")"; done; } >"$out/site-a.csv"
# Semicolons and quotes, as a spreadsheet writes them.
{ echo "name;mac;ip"; for i in 1 2 3 4; do printf '"%s";%s;10.77.20.%d\n' "$(bname "$i" | sed 's/"/""/g')" "$(bmac "$i")" "$i"; done; } >"$out/site-b.csv"

ssh_args="-o UserKnownHostsFile=$LANVO_ALAB_KNOWN_HOSTS -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes -o BatchMode=yes"
cat >"$dir/inventory/hosts.yml" <<EOF
all:
  hosts:
    localhost:
      ansible_connection: local
      ansible_python_interpreter: /usr/bin/python3
  children:
    sites:
      hosts:
        site-a: { ansible_host: $LANVO_ALAB_HOST_A }
        site-b: { ansible_host: $LANVO_ALAB_HOST_B }
      vars:
        ansible_user: root
        ansible_python_interpreter: /usr/bin/python3
        ansible_ssh_private_key_file: $LANVO_ALAB_SSH_KEY
        ansible_ssh_common_args: "$ssh_args"
        ansible_remote_tmp: $dir/remote-tmp
        lanvo_cli: $cli
        lanvo_interface: cam0
        lanvo_mask: 255.255.0.0
        lanvo_gateway: 10.77.0.254
        lanvo_dns: 10.77.0.53
EOF
for s in a b; do
  cat >"$dir/inventory/host_vars/site-$s.yml" <<EOF
lanvo_plan_file: $out/site-$s.csv
lanvo_plan_dest: $dir/remote-tmp/plan-site-$s.csv
EOF
done
# Site A's devices take the site's own login (site-a-fleet.json), given as host variables.
password="Harbour:7pw"
printf 'lanvo_user: siteadmin\nlanvo_password: "%s"\n' "$password" >>"$dir/inventory/host_vars/site-a.yml"
# Site B's too; its "Old Shed" (02-4c-56-00-0b-04) answers the challenge request with
# InvalidCmd and so asks for the password in plain text, allowed in the runs only.
shed=02-4c-56-00-0b-04
plain_password="Shed 4:plain"
allow=false
[ "$mode" = runs ] && allow=true
printf 'lanvo_user: yardadmin\nlanvo_password: "%s"\nlanvo_allow_plain_login: %s\n' "$plain_password" "$allow" \
  >>"$dir/inventory/host_vars/site-b.yml"

export ANSIBLE_CONFIG="$dir/ansible.cfg" ANSIBLE_HOME="$dir/ansible-home"
: >"$ANSIBLE_CONFIG"
export ANSIBLE_COLLECTIONS_PATH="$root/contrib/ansible" ANSIBLE_LOCAL_TEMP="$dir/local-tmp"
export ANSIBLE_SSH_CONTROL_PATH_DIR="$dir/cp" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_FORKS=5 ANSIBLE_STDOUT_CALLBACK=default ANSIBLE_LOAD_CALLBACK_PLUGINS=0

# play NAME STATUS [ansible-playbook options]: the example playbook, output in $out/NAME.out.
play() {
  local name=$1 want=$2; shift 2
  ansible-playbook -i "$dir/inventory/hosts.yml" "$root/contrib/ansible/examples/site.yml" \
    -e "lanvo_report_dir=$dir/reports" "$@" >"$out/$name.out" 2>&1
  local rc=$?
  [ "$rc" -eq "$want" ] || { fail "$name: status $rc, wanted $want"; cat "$out/$name.out" >&2; }
  echo "$name: status $rc"
}
# What zebsim's log of site S says.
log() { if [ "$1" = a ]; then echo "$LANVO_ALAB_SIM_LOG_A"; else echo "$LANVO_ALAB_SIM_LOG_B"; fi; }
sends() { jq -c 'select(.kind == "set-address" or .kind == "command" or .kind == "connect")' "$(log "$1")" | wc -l; }
took() { jq -r "select(.kind == \"address-taken\" and .mac == \"$2\") | .ip" "$(log "$1")" | tail -1; }
named() { jq -r "select(.kind == \"name\" and .mac == \"$2\" and (has(\"fault\") | not)) | .name" "$(log "$1")" | tail -1; }
dns() { jq -r "select(.kind == \"dns\" and .mac == \"$2\") | .dns" "$(log "$1")" | tail -1; }
# recap NAME HOST: the host's PLAY RECAP line of a run.
recap() { grep -E "^$2 +: " "$out/$1.out"; }
# The shed's logins and challenge requests in site B's log.
shed_logins() { jq -c "select(.kind == \"login\" and .mac == \"$shed\")" "$(log b)"; }
shed_challenges() { jq -c "select(.kind == \"challenge\" and .mac == \"$shed\")" "$(log b)" | wc -l; }
# Site S's first set-address and last name, in ms since the epoch.
span() {
  local start; if [ "$1" = a ]; then start=$LANVO_ALAB_SIM_START_A; else start=$LANVO_ALAB_SIM_START_B; fi
  jq -rs --argjson s "$start" '[.[] | select(.kind == "set-address")][0].t as $a
    | [.[] | select(.kind == "name")][-1].t as $b | "\($a + $s) \($b + $s)"' "$(log "$1")"
}
check_site() {  # check_site RUN S COUNT MACFN NAMEFN SUBNET
  local run=$1 s=$2 n=$3 macfn=$4 namefn=$5 net=$6
  for i in $(seq 1 "$n"); do
    local m; m=$($macfn "$i")
    [ "$(took "$s" "$m")" = "$net.$i" ] || fail "$run: site $s $m took '$(took "$s" "$m")', wanted $net.$i"
    [ "$(named "$s" "$m")" = "$($namefn "$i")" ] || fail "$run: site $s $m named '$(named "$s" "$m")'"
    [ "$(dns "$s" "$m")" = "10.77.0.53" ] || fail "$run: site $s $m DNS '$(dns "$s" "$m")'"
  done
}

if [ "$mode" = runs ]; then
  # Each site as it was before any run, saved by a scan on its PC (both at once), for the
  # scan module's compare below.
  for s in a b; do
    if [ "$s" = a ]; then ns=$LANVO_ALAB_SITE_NS_A; else ns=$LANVO_ALAB_SITE_NS_B; fi
    ip netns exec "$ns" "$cli" scan --format json --interface cam0 >"$out/before-site-$s.json" 2>"$out/before-site-$s.err" &
  done
  wait
  jq -e 'length >= 3' "$out/before-site-a.json" "$out/before-site-b.json" >/dev/null ||
    fail "the saved scans: $(cat "$out"/before-site-*)"

  # --- check and diff: every site's plan, nothing sent ---
  play check 0 --check --diff
  for s in a b; do [ "$(sends "$s")" -eq 0 ] || fail "check: $(sends "$s") sends reached site $s"; done
  grep -q "^+ip: 10.77.10.3$" "$out/check.out" && grep -q "^-ip: 10.77.1.3$" "$out/check.out" &&
    grep -q "^+name: A Gate 3$" "$out/check.out" && grep -q '^+name: Hof; Süd "2"$' "$out/check.out" &&
    grep -q "^+ip: 10.77.20.2$" "$out/check.out" && grep -q "^+dns: 10.77.0.53$" "$out/check.out" ||
    fail "check: the diff does not show the plan: $(cat "$out/check.out")"
  jq -e 'all(.devices[]; .result == "would change") and (.devices | length) == 4' "$dir/reports/site-a.json" >/dev/null ||
    fail "check: site A's report: $(cat "$dir/reports/site-a.json")"

  # --- the first run: every device of both sites, at once ---
  play first 0
  check_site first a 4 amac aname 10.77.10
  check_site first b 4 bmac bname 10.77.20
  [ "$(shed_challenges)" -ge 1 ] || fail "first: the shed was never asked for a challenge"
  [ "$(shed_logins | wc -l)" -eq 1 ] && [ "$(shed_logins | jq -r '"\(.method) \(.ok)"')" = "plain true" ] ||
    fail "first: wanted one accepted plain login of the shed: $(shed_logins)"
  for s in a b; do
    recap first "site-$s" | grep -q "changed=[1-9].*failed=0" || fail "first: recap of site-$s: $(recap first "site-$s")"
    jq -e 'all(.devices[]; .result == "done") and .failed == false' "$dir/reports/site-$s.json" >/dev/null ||
      fail "first: site $s's report: $(cat "$dir/reports/site-$s.json")"
  done
  read -r a0 a1 <<<"$(span a)"
  read -r b0 b1 <<<"$(span b)"
  echo "first: site A sent to from $a0 to $a1 ms, site B from $b0 to $b1 ms"
  [ "$a0" -lt "$b1" ] && [ "$b0" -lt "$a1" ] || fail "first: the sites were not configured at the same time"
  grep -q "^site-a: ok, 4 device(s) changed$" "$dir/reports/summary.txt" &&
    grep -q "^site-b: ok, 4 device(s) changed$" "$dir/reports/summary.txt" ||
    fail "first: summary: $(cat "$dir/reports/summary.txt")"

  # --- the second run: nothing to do, nothing sent ---
  before_a=$(sends a) before_b=$(sends b)
  play second 0
  for s in a b; do
    recap second "site-$s" | grep -q "changed=0 .*failed=0" || fail "second: recap of site-$s: $(recap second "site-$s")"
    jq -e 'all(.devices[]; .result == "unchanged")' "$dir/reports/site-$s.json" >/dev/null ||
      fail "second: site $s's report: $(cat "$dir/reports/site-$s.json")"
  done
  [ "$(sends a)" -eq "$before_a" ] && [ "$(sends b)" -eq "$before_b" ] || fail "second: something was sent"

  # --- lanvo.devices.scan on both sites at once: each site's own devices as configured,
  # compared with the scan saved before the first run (every planned device moved and was
  # renamed); site A's devices speak ONVIF too ---
  ansible -i "$dir/inventory/hosts.yml" sites -m lanvo.devices.scan \
    -a "interface=cam0 lanvo_cli=$cli compare=$out/before-{{ inventory_hostname }}.json" \
    --tree "$out/scan" >"$out/scan.out" 2>&1 || fail "scan: $(cat "$out/scan.out")"
  jq -e '([.devices[] | [.mac, .protocols, .changes]] | sort) == [range(1; 5) | ["02-4c-56-00-0a-0\(.)", ["zeb+", "onvif"], ["moved", "renamed"]]]
      and ([.changes[].mac] | sort) == [range(1; 5) | "02-4c-56-00-0a-0\(.)"]' \
    "$out/scan/site-a" >/dev/null || fail "scan: site A's changes or protocols: $(cat "$out/scan/site-a")"
  jq -e '([.devices[] | [.mac, .protocols, .changes]] | sort) == [range(1; 5) | ["02-4c-56-00-0b-0\(.)", ["zeb+"], ["moved", "renamed"]]]
      and (.changes | length) == 4' \
    "$out/scan/site-b" >/dev/null || fail "scan: site B's changes or protocols: $(cat "$out/scan/site-b")"
  jq -e '.changed == false and .count == 4 and ([.devices[] | [.mac, .currentIp, .name, .mask, .gateway, .dhcp]] | sort)
      == [range(1; 5) | ["02-4c-56-00-0a-0\(.)", "10.77.10.\(.)", "A Gate \(.)", "255.255.0.0", "10.77.0.254", false]]' \
    "$out/scan/site-a" >/dev/null || fail "scan: site A: $(cat "$out/scan/site-a")"
  jq -e '.count == 4 and ([.devices[].mac] | sort) == ["02-4c-56-00-0b-01", "02-4c-56-00-0b-02", "02-4c-56-00-0b-03", "02-4c-56-00-0b-04"]
      and (.devices[] | select(.mac == "02-4c-56-00-0b-02") | .name) == "Hof; Süd \"2\""' "$out/scan/site-b" >/dev/null || fail "scan: site B: $(cat "$out/scan/site-b")"

else
  # --- site B's second device refuses its name: site B fails with the reason, A finishes ---
  play refused 2
  check_site refused a 4 amac aname 10.77.10
  recap refused site-a | grep -q "changed=[1-9].*failed=0" || fail "refused: recap of site-a: $(recap refused site-a)"
  recap refused site-b | grep -q "failed=1" || fail "refused: recap of site-b: $(recap refused site-b)"
  reason='login refused: the device asked for a plain-text password'
  grep -q "fatal: \[site-b\]: FAILED!.*2 device(s) failed: $(bmac 2): refused the name (error 0x70); $shed: $reason" "$out/refused.out" ||
    fail "refused: site B's task does not say why: $(grep -A3 'fatal' "$out/refused.out")"
  jq -e --arg m "$(bmac 2)" --arg s "$shed" --arg r "$reason" '.failed == true and ([.devices[] | select(.result == "failed")] | length) == 2
      and (.devices[] | select(.mac == $m) | .reason) == "refused the name (error 0x70)"
      and (.devices[] | select(.mac == $s) | .reason) == $r' "$dir/reports/site-b.json" >/dev/null ||
    fail "refused: site B's report: $(cat "$dir/reports/site-b.json")"
  # The other devices of site B were still configured.
  [ "$(named b "$(bmac 1)")" = "$(bname 1)" ] && [ "$(took b "$(bmac 3)")" = "10.77.20.3" ] || fail "refused: site B's other devices"
  grep -q "^site-a: ok, 4 device(s) changed$" "$dir/reports/summary.txt" &&
    grep -q "^site-b: FAILED, 2 device(s) changed, $(bmac 2): refused the name (error 0x70); $shed: $reason$" "$dir/reports/summary.txt" ||
    fail "refused: summary: $(cat "$dir/reports/summary.txt")"
  # The shed was asked for a challenge, and its password never reached it.
  [ "$(shed_challenges)" -ge 1 ] || fail "refused: the shed was never asked for a challenge"
  [ "$(shed_logins | wc -l)" -eq 0 ] || fail "refused: a login reached the shed: $(shed_logins)"
  [ -z "$(named b "$shed")" ] || fail "refused: the shed took its name without a login"
fi

# The password reached the devices (they took their names) and nothing else: no output, no
# log, no file left behind on the site PCs.
if grep -rlF -e "$password" -e "$plain_password" "$out" "$dir/reports" "$LANVO_ALAB_SIM_LOG_A" "$LANVO_ALAB_SIM_LOG_B"; then
  fail "the password was written out"
fi
[ -z "$(find "$dir/remote-tmp" -name 'lanvo-ansible.*')" ] ||
  fail "a private folder of the module was left behind"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all ansible $mode checks passed"
