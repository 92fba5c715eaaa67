#!/usr/bin/env bash
# lanvo-cli without a network: --help, --version and refused command lines (status 2, the
# reason on standard error, nothing on standard output). $1 is the program.
set -uo pipefail
cli=${1:?program}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() {  # WANT-STATUS STDOUT-PATTERN STDERR-PATTERN ARGS...
  local want=$1 outp=$2 errp=$3; shift 3
  local o e rc
  o=$("$cli" "$@" 2>/tmp/cli-usage.$$); rc=$?; e=$(cat /tmp/cli-usage.$$); rm -f /tmp/cli-usage.$$
  [ "$rc" -eq "$want" ] || fail "$*: status $rc, wanted $want"
  if [ -n "$outp" ]; then grep -q -- "$outp" <<<"$o" || fail "$*: stdout '$o'"; else [ -z "$o" ] || fail "$*: stdout '$o'"; fi
  if [ -n "$errp" ]; then grep -q -- "$errp" <<<"$e" || fail "$*: stderr '$e'"; else [ -z "$e" ] || fail "$*: stderr '$e'"; fi
}
check 0 '^Usage: lanvo-cli' '' --help
check 0 '^Usage: lanvo-cli' '' scan --help
check 0 '^lanvo-cli [0-9]' '' --version
check 2 '' 'no command given' 
check 2 '' 'unknown command "scna"' scna
check 2 '' 'is not a MAC address' blink 00-1b-2c-3d-4e
check 2 '' 'is not an IPv4 address' set-address 00-1b-2c-3d-4e-5f 10.0.0.300 255.255.255.0
check 2 '' 'is not a subnet mask' set-address 00-1b-2c-3d-4e-5f 10.0.0.3 255.255.0.255
check 2 '' '--timeout needs milliseconds' snapshot 00-1b-2c-3d-4e-5f x.jpg --timeout -5
# An unknown link name is a command-line error, found before anything is sent.
check 2 '' 'no network interface named "lanvo-no-such0"' blink 00-1b-2c-3d-4e-5f --interface lanvo-no-such0
check 2 '' 'no network interface named' scan --interface lanvo-no-such0
check 2 "" "belong to request and configure" blink 00-1b-2c-3d-4e-5f --user installer
# The words stay English whatever the desktop's language, also where the build has a catalog
# for it: scripts read them. A plan's problem is found before anything is sent.
plan=$(mktemp /tmp/cli-usage-plan.XXXXXX)
printf 'mac\nzz\n' >"$plan"
LANGUAGE=de LANG=C.UTF-8 check 2 '' "line 2: 'zz' is not a MAC address" configure --plan "$plan"
LANGUAGE=fr:es LC_ALL=C.UTF-8 check 2 '' 'unknown command "scna"' scna
rm -f "$plan"
[ "$failures" -eq 0 ] || exit 1
echo "all usage checks passed"
