#!/usr/bin/env bash
# Devices that answer the challenge request (0xFF050C30) with InvalidCmd and so ask for the
# password in plain text (fleet cli-plain-login-fleet.json: "Old lobby" with the user
# "installer" and a password, "Old stairs" with the default login). A host that claims a
# camera's MAC can answer just so. Without --allow-plain-login the password never reaches the
# device: it is asked for a challenge, gets no login, and fails "login refused: the device
# asked for a plain-text password" (status 3). With the option the login works. The default
# user without a password still logs in plainly. $1 is the program.
source "$(dirname "$0")/cli-lab-checks.sh"
secret='door 7:north'
a=02-4c-56-00-03-01
b=02-4c-56-00-03-02
count() { jq -c "select(.kind == \"$1\" and .mac == \"$2\")" "$log" | wc -l; }
logins() { jq -c "select(.kind == \"login\" and .mac == \"$1\" and .method == \"plain\" and .ok == $2)" "$log" | wc -l; }
printf '%s\n' "$secret" >"$out/pw"
chmod 600 "$out/pw"
reason='login refused: the device asked for a plain-text password'

# --- without the option: asked for a challenge, then nothing; the run fails with the reason ---
challenges=$(count challenge "$a")
run refused 3 configure --start-ip 10.77.30.1 --mask 255.255.0.0 --dns 10.77.0.60 \
  --user installer --password-file "$out/pw" "$a"
grep -q "^$a .*failed: $reason\$" "$out/refused.out" || fail "refused: $(cat "$out/refused.out")"
[ "$(count challenge "$a")" -gt "$challenges" ] || fail "refused: the device was never asked for a challenge"
[ "$(count login "$a")" -eq 0 ] || fail "refused: a login reached the device: $(jq -c "select(.kind == \"login\" and .mac == \"$a\")" "$log")"
[ -z "$(dns "$a")" ] || fail "refused: the DNS server reached the device"
run refused-json 3 configure --start-ip 10.77.30.1 --mask 255.255.0.0 --dns 10.77.0.60 \
  --user installer --password-file "$out/pw" --format json "$a"
[ "$(jq -r '.[0].reason' "$out/refused-json.out")" = "$reason" ] || fail "refused-json: $(cat "$out/refused-json.out")"
run request-refused 3 request "http://10.77.30.1:80" 0x002F1030 --user installer --password-file "$out/pw"
grep -q "$reason" "$out/request-refused.err" || fail "request-refused: $(cat "$out/request-refused.err")"
[ "$(count login "$a")" -eq 0 ] || fail "request-refused: a login reached the device"

# --- with --allow-plain-login: the login goes and works ---
run allowed 0 configure --start-ip 10.77.31.1 --mask 255.255.0.0 --dns 10.77.0.61 \
  --user installer --password-file "$out/pw" --allow-plain-login "$a"
[ "$(took "$a")" = 10.77.31.1 ] && [ "$(dns "$a")" = 10.77.0.61 ] || fail "allowed: took $(took "$a"), DNS $(dns "$a")"
[ "$(logins "$a" true)" -ge 1 ] || fail "allowed: no accepted plain login in zebsim's log"
run request-allowed 0 request "http://10.77.31.1:80" 0x002F1030 --user installer --password-file "$out/pw" \
  --allow-plain-login
grep -q '^action: 1$' "$out/request-allowed.out" || fail "request-allowed: $(cat "$out/request-allowed.out")"

# --- the default user without a password: plain as ever, no option needed ---
run default 0 configure --start-ip 10.77.32.1 --mask 255.255.0.0 --dns 10.77.0.62 "$b"
[ "$(dns "$b")" = 10.77.0.62 ] || fail "default: DNS $(dns "$b")"
[ "$(logins "$b" true)" -ge 1 ] || fail "default: no accepted plain login in zebsim's log"

if grep -rlF -- "north" "$out"/*.out "$out"/*.err; then fail "the password was written out"; fi
finish plain-login
