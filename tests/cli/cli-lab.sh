#!/usr/bin/env bash
# lanvo-cli against zebsim in the lab: every command, its output, its exit status and what
# reached the devices (zebsim's JSON-lines log). Run by scripts/lab; $1 is the program.
set -uo pipefail
cli=${1:?program}
log=${LANVO_LAB_SIM_LOG:?run inside scripts/lab}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export LANVO_CLI_REPORT_THREADS=1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# run NAME EXPECTED-STATUS ARGS...: stdout in $out/NAME.out, stderr in $out/NAME.err
run() {
  local name=$1 want=$2; shift 2
  local t0=$(date +%s%N)
  "$cli" "$@" >"$out/$name.out" 2>"$out/$name.err"
  local rc=$? ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  [ "$rc" -eq "$want" ] || fail "$name: status $rc, wanted $want; $(cat "$out/$name.err")"
  [ "$want" -eq 2 ] || grep -q "threads at exit: 1$" "$out/$name.err" || fail "$name: threads left at exit: $(grep threads "$out/$name.err")"
  echo "$name: status $rc in $ms ms"
  last_ms=$ms
}
events() { jq -c "select(.kind == \"$1\")" "$log"; }

# --- scan: three forms, the request as the window sends it ---
run scan-table 0 scan --workstation
[ "$(wc -l <"$out/scan-table.out")" -eq 5 ] || fail "scan-table: $(cat "$out/scan-table.out")"
head -1 "$out/scan-table.out" | grep -q '^Name  *Type  *Current IP  *MAC  *Version  *HTTP  *HTTPS  *ZEB+  *Class$' || fail "scan-table header"
sed -n 2p "$out/scan-table.out" | grep -q '^Workstation  *Workstation  *10.77.0.1 .* 4097$' || fail "scan-table: workstation row"
grep -q '^Camera 0001  .*10.77.1.1  *02-4c-56-00-00-01  *01.23.06  *80  *443  *1756  *2$' "$out/scan-table.out" || fail "scan-table: camera row"
[ "$(events scan | jq -s 'map(select(.param1 == 255 and .param2 == 0 and .reply_port > 0)) | length')" -eq 1 ] || fail "scan request fields"

run scan-json 0 scan --format json
jq -e 'length == 3 and (map(keys) | unique == [["currentIp","deviceClass","dhcp","gateway","httpPort","httpsPort","mac","mask","name","type","version","zebPort"]])
       and .[0].mac == "02-4c-56-00-00-01" and .[0].currentIp == "10.77.1.1" and .[0].zebPort == 1756
       and all(.mask == "255.255.0.0" and .gateway == "10.77.0.254" and .dhcp == false)
       and (map(.name) | index("Workstation")) == null' "$out/scan-json.out" >/dev/null || fail "scan-json: $(cat "$out/scan-json.out")"

run scan-csv 0 scan --format csv --multicast
[ "$(head -1 "$out/scan-csv.out" | tr -d '\r')" = "name,type,currentIp,mac,version,httpPort,httpsPort,zebPort,deviceClass" ] || fail "scan-csv header"
[ "$(wc -l <"$out/scan-csv.out")" -eq 4 ] || fail "scan-csv rows"
[ "$(events scan-multicast | wc -l)" -eq 1 ] || fail "multicast scan did not reach the devices"
grep -q $'\r' "$out/scan-csv.err" && fail "scan: progress written while standard error is no terminal"

# On a terminal the window's progress shows on standard error and is wiped before the list.
if command -v script >/dev/null; then
  script -qec "$cli scan --format csv 2>&1" /dev/null >"$out/scan-tty.out" </dev/null
  grep -q 'Scanning\.\.\. [0-9]' "$out/scan-tty.out" || fail "scan: no progress on a terminal"
  grep -q '^02-\|,02-4c-56-00-00-01,' "$out/scan-tty.out" || fail "scan on a terminal: $(cat -v "$out/scan-tty.out")"
fi

# --- commands by MAC address: exact datagrams ---
run blink 0 blink 02:4C:56:00:00:02
[ "$last_ms" -lt 2000 ] || fail "blink took $last_ms ms"
events command | jq -e 'select(.mac == "02-4c-56-00-00-02" and .command == 0 and .payload_hex == "0000000a"
  and .hex == "024c560000020000000000040000000a")' >/dev/null || fail "blink datagram: $(events command)"

run dhcp 0 dhcp 02-4c-56-00-00-03
events command | jq -e 'select(.mac == "02-4c-56-00-00-03" and .command == 1 and .payload_hex == "00000001")' >/dev/null \
  || fail "dhcp datagram: $(events command)"

run set-address 0 set-address 02-4c-56-00-00-02 10.77.5.20 255.255.0.0 10.77.0.254
events set-address | jq -e 'select(.mac == "02-4c-56-00-00-02" and .ip == "10.77.5.20" and .mask == "255.255.0.0"
  and .gateway == "10.77.0.254" and .hex == "024c560000020000" + "0a4d0514ffff00000a4d00fe00000000")' >/dev/null \
  || fail "set-address datagram: $(events set-address)"
run set-address-no-gw 0 set-address 02-4c-56-00-00-03 10.77.5.21 255.255.0.0
events set-address | jq -e 'select(.mac == "02-4c-56-00-00-03" and .gateway == "0.0.0.0")' >/dev/null || fail "set-address without gateway"

# --- snapshot: the request, the file, and no file on failure ---
run snapshot 0 snapshot 02-4c-56-00-00-01 "$out/snap.jpg"
[ "$(head -c 2 "$out/snap.jpg" | od -An -tx1 | tr -d ' ')" = "ffd8" ] || fail "snapshot file is no JPEG"
events mac-request | jq -e 'select(.mac == "02-4c-56-00-00-01" and .command == "0x099e0c30" and .session_id == 0
  and .num == 1 and .payload_length == 30 and (.hex | endswith("024c5600000101000000")))' >/dev/null \
  || fail "snapshot request: $(events mac-request)"

run snapshot-timeout 1 snapshot 02-4c-56-00-00-99 "$out/none.jpg" --timeout 800
grep -q "did not answer the snapshot request within 800 ms" "$out/snapshot-timeout.err" || fail "snapshot-timeout words"
[ "$last_ms" -lt 3000 ] || fail "snapshot-timeout took $last_ms ms"
run snapshot-unwritable 4 snapshot 02-4c-56-00-00-01 "$out/no/such/dir/x.jpg"
ls "$out" | grep -q 'none.jpg\|XXXXXX\|\.jpg\.' && fail "partial snapshot files left: $(ls "$out")"

# --- request through a client connection ---
run request 0 request http://10.77.1.1 0x00241431 004c006f0062006200790000
grep -q '^action: 1$' "$out/request.out" && grep -q '^error: 0x00$' "$out/request.out" || fail "request reply: $(cat "$out/request.out")"
events name | jq -e 'select(.mac == "02-4c-56-00-00-01")' >/dev/null || fail "name request did not reach the device"
# (device 2 has moved to 10.77.5.20 above)
run request-error 3 request http://10.77.1.1 0x00241431
grep -q '^error: 0x80$' "$out/request-error.out" || fail "request-error: $(cat "$out/request-error.out")"
run request-unreachable 1 request http://mavu:s3cret@10.77.9.9 0x00241431 --timeout 1000
grep -q 's3cret' "$out/request-unreachable.err" "$out/request-unreachable.out" && fail "password shown: $(cat "$out/request-unreachable.err")"
grep -q 'mavu:\*' "$out/request-unreachable.err" || fail "request-unreachable words: $(cat "$out/request-unreachable.err")"

# --- argument errors never send anything ---
before=$(wc -l <"$log")
run bad-mac 2 blink 02-4c-56-00-01
grep -q 'is not a MAC address' "$out/bad-mac.err" || fail "bad-mac words"
[ "$(wc -l <"$log")" -eq "$before" ] || fail "a refused command line reached the devices"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all lanvo-cli lab checks passed"
