# Sourced by the lanvo-cli lab scripts that configure zebsim's devices: the program ($1), a
# scratch folder, the failure count, one run of the program, and what zebsim's log says a
# device did. Each script ends with `finish WHAT`.
set -uo pipefail
cli=${1:?program}
log=${LANVO_LAB_SIM_LOG:?run inside scripts/lab}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# run NAME STATUS ARGS...: the program with ARGS, its output in $out/NAME.out and .err.
run() {
  local name=$1 want=$2; shift 2
  "$cli" "$@" >"$out/$name.out" 2>"$out/$name.err"
  local rc=$?
  [ "$rc" -eq "$want" ] || fail "$name: status $rc, wanted $want; $(cat "$out/$name.out" "$out/$name.err")"
  echo "$name: status $rc"
}
# The last address a device took, and the last DNS server it accepted.
took() { jq -r "select(.kind == \"address-taken\" and .mac == \"$1\") | .ip" "$log" | tail -1; }
dns() { jq -r "select(.kind == \"dns\" and .mac == \"$1\") | .dns" "$log" | tail -1; }
# Everything that configures a device: set-address, commands, ZEB+ connections.
sends() { jq -c 'select(.kind == "set-address" or .kind == "command" or .kind == "connect")' "$log" | wc -l; }
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
  echo "all $1 checks passed"
}
