#!/usr/bin/env bash
# lanvo-cli with devices whose login was changed (fleet cli-login-fleet.json: user "installer"
# and a password with a space and a ':'; one device takes challenges, one only the plain
# login, so it gets the password only with --allow-plain-login; cli-plain-login-lab.sh tests
# that). Without the login, and with a wrong one, they fail "login refused"; with --user and
# --password-file, or LANVO_PASSWORD, they get their address and DNS server (zebsim's log); a
# password file others can read stops everything before a datagram leaves. The password shows
# in no output and in no file under --log-dir. $1 is the program.
source "$(dirname "$0")/cli-lab-checks.sh"
secret='door 7:north'
a=02-4c-56-00-02-01
b=02-4c-56-00-02-02
logins() { jq -c "select(.kind == \"login\" and .mac == \"$1\" and .ok == $2)" "$log" | wc -l; }
refused() {  # NAME MAC: the device's row says failed, login refused
  grep -q "^$2 .*failed.*login refused" "$out/$1.out" || fail "$1: $2 not reported as a refused login: $(cat "$out/$1.out")"
}

printf '%s\nnot the password\n' "$secret" >"$out/pw"
chmod 600 "$out/pw"

# --- no login given: both refused, nothing configured past the address ---
run none 3 configure --start-ip 10.77.20.1 --mask 255.255.0.0 --dns 10.77.0.53 "$a" "$b"
refused none "$a"
refused none "$b"
[ "$(logins "$a" false)" -ge 1 ] && [ "$(logins "$b" false)" -ge 1 ] || fail "none: no refused login in zebsim's log"
[ -z "$(dns "$a")$(dns "$b")" ] || fail "none: a DNS server reached a device that refused the login"

# --- a password file others can read: status 2, its words, nothing sent ---
cp "$out/pw" "$out/open-pw"
chmod 644 "$out/open-pw"
before=$(sends)
run open-file 2 configure --start-ip 10.77.21.1 --mask 255.255.0.0 --user installer --password-file "$out/open-pw" "$a"
grep -q "$out/open-pw is readable by other users" "$out/open-file.err" || fail "open-file: $(cat "$out/open-file.err")"
[ "$(sends)" -eq "$before" ] || fail "open-file: something was sent"
# A password the device URL cannot carry: refused before anything is sent, too.
printf 'pass@word\n' >"$out/at-pw"
chmod 600 "$out/at-pw"
run at-sign 2 configure --start-ip 10.77.21.1 --mask 255.255.0.0 --user installer --password-file "$out/at-pw" "$a"
grep -q "cannot contain '@'" "$out/at-sign.err" || fail "at-sign: $(cat "$out/at-sign.err")"
[ "$(sends)" -eq "$before" ] || fail "at-sign: something was sent"

# --- the right login from the file: address and DNS server, logs without the password ---
mkdir "$out/logs"
run file 0 --log-dir "$out/logs" configure --start-ip 10.77.22.1 --mask 255.255.0.0 --dns 10.77.0.53 \
  --user installer --password-file "$out/pw" --allow-plain-login "$a" "$b"
[ "$(took "$a")" = 10.77.22.1 ] && [ "$(took "$b")" = 10.77.22.2 ] || fail "file: took $(took "$a") $(took "$b")"
[ "$(dns "$a")" = 10.77.0.53 ] && [ "$(dns "$b")" = 10.77.0.53 ] || fail "file: DNS $(dns "$a") $(dns "$b")"
[ "$(logins "$a" true)" -ge 1 ] && [ "$(logins "$b" true)" -ge 1 ] || fail "file: no accepted login in zebsim's log"
[ "$(grep -c ' done$' "$out/file.out")" -eq 2 ] || fail "file: $(cat "$out/file.out")"
[ -n "$(find "$out/logs" -type f -name '*.log')" ] || fail "file: the library wrote no log"

# --- LANVO_PASSWORD instead of a file; a wrong user with the right password is refused ---
LANVO_PASSWORD=$secret run env 0 configure --start-ip 10.77.23.1 --mask 255.255.0.0 --dns 10.77.0.54 \
  --user installer --log-dir "$out/logs" "$a"
[ "$(took "$a")" = 10.77.23.1 ] && [ "$(dns "$a")" = 10.77.0.54 ] || fail "env: took $(took "$a"), DNS $(dns "$a")"
LANVO_PASSWORD=$secret run wrong-user 3 configure --start-ip 10.77.24.1 --mask 255.255.0.0 --dns 10.77.0.55 \
  --user installr "$a" "$b"
refused wrong-user "$a"
refused wrong-user "$b"
LANVO_PASSWORD='door 7:south' run wrong-password 3 configure --start-ip 10.77.25.1 --mask 255.255.0.0 \
  --dns 10.77.0.56 --user installer "$a" "$b"
refused wrong-password "$a"
refused wrong-password "$b"
[ -z "$(jq -r 'select(.kind == "dns" and (.dns == "10.77.0.55" or .dns == "10.77.0.56"))' "$log")" ] ||
  fail "a DNS server reached a device whose login was wrong"

# --- request takes the same login options ---
run request-refused 3 request "http://$(took "$b"):80" 0x002F1030
grep -q "login refused" "$out/request-refused.err" || fail "request-refused: $(cat "$out/request-refused.err")"
run request 0 request "http://$(took "$b"):80" 0x002F1030 --user installer --password-file "$out/pw" \
  --allow-plain-login --log-dir "$out/logs"
grep -q '^action: 1$' "$out/request.out" || fail "request: $(cat "$out/request.out")"

# --- the password in no output and in no file under --log-dir ---
if grep -rlF -- "$secret" "$out"/*.out "$out"/*.err "$out/logs"; then fail "the password was written out"; fi
for f in "$out"/*.out "$out"/*.err; do
  if grep -qF -- "north" "$f"; then fail "$f shows part of the password"; fi
done
if grep -rqF -- "north" "$out/logs"; then fail "a log shows part of the password"; fi

finish login
