#!/usr/bin/env bash
# lanvo-cli configure against zebsim in the lab (fleet cli-configure-fleet.json: devices
# 02-4c-56-00-00-01 .. 0b at 10.77.1.1 .. 11, and 0c at 10.77.1.12 refusing every name).
# Exit statuses, output, and what reached the devices by zebsim's log. $1 is the program.
source "$(dirname "$0")/cli-lab-checks.sh"
mac() { printf '02-4c-56-00-00-%02x' "$1"; }
# The last name a device accepted.
named() { jq -r "select(.kind == \"name\" and .mac == \"$1\" and (has(\"fault\") | not)) | .name" "$log" | tail -1; }

# --- a plan file with addresses and names for 10 devices (semicolons, BOM, quotes) ---
{
  printf '\xEF\xBB\xBFname;mac;ip\r\n'
  for i in $(seq 1 10); do printf '"Door %d; north";%s;10.77.80.%d\r\n' "$i" "$(mac "$i")" "$i"; done
} >"$out/plan.csv"
run plan 0 configure --plan "$out/plan.csv" --mask 255.255.0.0 --gateway 10.77.0.254 --dns 10.77.0.53
for i in $(seq 1 10); do
  [ "$(took "$(mac "$i")")" = "10.77.80.$i" ] || fail "plan: $(mac "$i") took $(took "$(mac "$i")")"
  [ "$(named "$(mac "$i")")" = "Door $i; north" ] || fail "plan: $(mac "$i") named $(named "$(mac "$i")")"
  [ "$(dns "$(mac "$i")")" = "10.77.0.53" ] || fail "plan: $(mac "$i") DNS $(dns "$(mac "$i")")"
done
[ "$(grep -c ' done$' "$out/plan.out")" -eq 10 ] || fail "plan: $(cat "$out/plan.out")"
grep -q "^$(mac 3)  10.77.1.3  *10.77.80.3  *Door 3; north  *done$" "$out/plan.out" || fail "plan: row of $(mac 3)"

# --- start IP with three MACs in the order given; 10.77.1.12 (the refuser) is skipped ---
run start-ip 0 configure --start-ip 10.77.1.12 --mask 255.255.0.0 "$(mac 3)" "$(mac 1)" "$(mac 2)" --format json
[ "$(took "$(mac 3)")" = "10.77.1.13" ] && [ "$(took "$(mac 1)")" = "10.77.1.14" ] && [ "$(took "$(mac 2)")" = "10.77.1.15" ] ||
  fail "start-ip: took $(took "$(mac 3)") $(took "$(mac 1)") $(took "$(mac 2)")"
jq -e 'length == 3 and all(.result == "done" and .reason == "") and .[0].mac == "02-4c-56-00-00-01"
       and .[0].oldIp == "10.77.80.1" and .[0].newIp == "10.77.1.14" and .[0].name == ""' "$out/start-ip.out" >/dev/null ||
  fail "start-ip json: $(cat "$out/start-ip.out")"

# --- nothing is sent: a MAC not in the scan, a dry run, a malformed plan ---
before=$(sends)
run not-found 1 configure --start-ip 10.77.90.1 --mask 255.255.0.0 "$(mac 4)" 02-4c-56-00-00-99
grep -q "02-4c-56-00-00-99 was not found in the scan" "$out/not-found.err" || fail "not-found: $(cat "$out/not-found.err")"
run dry-run 0 configure --dry-run --start-ip 10.77.90.1 --mask 255.255.0.0 "$(mac 5)" "$(mac 6)" --name "$(mac 7)=Lobby"
[ "$(cat "$out/dry-run.out")" = "MAC                Current IP  New IP      New name
$(mac 5)  10.77.80.5  10.77.90.1  -
$(mac 6)  10.77.80.6  10.77.90.2  -
$(mac 7)  10.77.80.7  -           Lobby" ] || fail "dry-run: $(cat "$out/dry-run.out")"
printf 'mac,ip,name\n%s,10.77.91.1,A\n%s,10.77.91.300,B\nnot-a-mac,,C\n%s,10.77.91.1\n' "$(mac 8)" "$(mac 9)" "$(mac 10)" >"$out/bad.csv"
run bad-plan 2 configure --plan "$out/bad.csv" --mask 255.255.0.0
grep -q "line 3: '10.77.91.300' is not an IPv4 address" "$out/bad-plan.err" &&
  grep -q "line 4: 'not-a-mac' is not a MAC address" "$out/bad-plan.err" &&
  grep -q "line 5: 2 fields where the header has 3" "$out/bad-plan.err" || fail "bad-plan: $(cat "$out/bad-plan.err")"
printf 'mac,ip\n%s,10.77.92.1\n%s,10.77.92.1\n' "$(mac 8)" "$(mac 9)" >"$out/shared.csv"
run shared 2 configure --plan "$out/shared.csv" --mask 255.255.0.0
grep -q "the new address 10.77.92.1 of $(mac 8) is shared with $(mac 9)" "$out/shared.err" || fail "shared: $(cat "$out/shared.err")"
# Reserved addresses: never planned, refused when typed; a question the window would ask
# refuses the run (nobody to answer it).
printf 'mac,ip\n%s,10.77.0.254\n%s,10.77.255.255\n' "$(mac 8)" "$(mac 9)" >"$out/reserved.csv"
run reserved 2 configure --plan "$out/reserved.csv" --mask 255.255.0.0 --gateway 10.77.0.254
grep -q "the new address 10.77.0.254 of $(mac 8) is the gateway's address" "$out/reserved.err" &&
  grep -q "the new address 10.77.255.255 of $(mac 9) is the broadcast address of the subnet" "$out/reserved.err" ||
  fail "reserved: $(cat "$out/reserved.err")"
run skips-reserved 0 configure --dry-run --start-ip 10.77.0.253 --mask 255.255.0.0 --gateway 10.77.0.254 \
  "$(mac 5)" "$(mac 6)" "$(mac 7)" --format json
jq -e '[.[].newIp] == ["10.77.0.253", "10.77.0.255", "10.77.1.0"]' "$out/skips-reserved.out" >/dev/null ||
  fail "skips-reserved: $(cat "$out/skips-reserved.out")"
run outside-subnet 2 configure --start-ip 10.77.0.253 --mask 255.255.255.0 --gateway 10.77.0.254 \
  "$(mac 5)" "$(mac 6)" "$(mac 7)"
grep -q "outside the subnet configured" "$out/outside-subnet.err" || fail "outside-subnet: $(cat "$out/outside-subnet.err")"
[ "$(sends)" -eq "$before" ] || fail "something was sent by a run that must send nothing"

# --- a device that refuses its name: the others still done, exit 3 with the reason ---
run refused 3 configure --name "$(mac 12)=Nope" --name "$(mac 11)=Yes"
grep -q "^$(mac 12)  10.77.1.12  -  *Nope  *failed: refused the name (error 0x70)$" "$out/refused.out" ||
  fail "refused: $(cat "$out/refused.out")"
grep -q "^$(mac 11)  10.77.1.11  -  *Yes  *done$" "$out/refused.out" || fail "refused: renamed one: $(cat "$out/refused.out")"
[ "$(named "$(mac 11)")" = "Yes" ] || fail "refused: $(mac 11) was not renamed"
[ "$(jq -c "select(.kind == \"set-address\" and .mac == \"$(mac 11)\")" "$log" | wc -l)" -eq 0 ] ||
  fail "a rename-only device was readdressed"

finish configure
