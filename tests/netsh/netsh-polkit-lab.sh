#!/usr/bin/env bash
# lanvo-netsh through Debian's real pkexec and polkitd, run by an ordinary user:
#   tests/netsh/netsh-polkit-lab.sh BUILD_DIR        (through scripts/lab --no-sim)
# In a private mount namespace (throw-away /etc, /run, /var/lib and the two folders of /usr
# the package installs into) with a system D-Bus of its own:
#   - the build is installed into /usr as the package installs it, so the polkit action and
#     the helper are the package's own files;
#   - a test user with a known password exists in that namespace's /etc/passwd and
#     /etc/shadow only;
#   - a rules file makes org.lanvo.netsh ask for the user's own password (auth_self);
#   - pkttyagent answers on a terminal of its own (tests/netsh/tty-agent.py).
# The cases: the right password changes lab0's address (status 0); a wrong one (127) and a
# prompt given up (Ctrl+D: pkttyagent ends, polkit refuses; 127, or 126 where polkit counts
# it as dismissed) change nothing, and lanvo-netsh says the change was not authorized.
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${LANVO_LAB_CLIENT_IF:-}" ] || [ "$(id -u)" -ne 0 ]; then
  echo "netsh-polkit-lab: run me through scripts/lab --no-sim, as root"
  exit 77
fi
for tool in pkexec pkttyagent pkaction /usr/lib/polkit-1/polkitd dbus-daemon openssl setpriv python3 cmake; do
  command -v "$tool" >/dev/null || { echo "netsh-polkit-lab: $tool is missing: run scripts/install-deps"; exit 1; }
done
. "$here/private-system.sh"
private_system_enter "$0" "$@"

if=$LANVO_LAB_CLIENT_IF
helper=/usr/libexec/lanvo/lanvo-netsh
user=lanvo-polkit-test
password='Correct horse 7'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

private_system_files
install_root=$(mktemp -d /tmp/lanvo-polkit-install.XXXXXX)
trap 'private_system_stop; rm -rf "$install_root"' EXIT

# --- the package's files, in place ----------------------------------------------------------
DESTDIR=$install_root cmake --install "$build" --prefix /usr >/dev/null
n=0
for target in /usr/libexec /usr/share/polkit-1; do
  mkdir -p "$private_scratch/usr$n" "$private_scratch/usrw$n"
  mount -t overlay overlay \
    -o "lowerdir=$target,upperdir=$private_scratch/usr$n,workdir=$private_scratch/usrw$n" "$target"
  n=$((n + 1))
done
install -D -m 0755 "$install_root$helper" "$helper"
install -D -m 0644 "$install_root/usr/share/polkit-1/actions/org.lanvo.netsh.policy" \
  /usr/share/polkit-1/actions/org.lanvo.netsh.policy

# --- an ordinary user with a known password, in this namespace only ---------------------------
uid=$(awk -F: 'BEGIN { u = 4200 } { seen[$3] = 1 } END { while (seen[u]) u++; print u }' /etc/passwd)
echo "$user:x:$uid:$uid:Lanvo polkit test:/nonexistent:/bin/sh" >>/etc/passwd
echo "$user:x:$uid:" >>/etc/group
echo "$user:$(openssl passwd -6 -salt lanvotestsalt "$password"):20000:0:99999:7:::" >>/etc/shadow
agent_dir=$private_scratch/agent
mkdir -m 0700 "$agent_dir"
# The user may not reach the checkout (a clone in a 0700 home folder): the agent runs from a
# copy in the user's own folder.
install -m 0644 "$here/tty-agent.py" "$agent_dir/tty-agent.py"
chown "$uid:$uid" "$agent_dir"

# --- polkit: the user's own password for this action --------------------------------------------
mkdir -p /etc/polkit-1/rules.d
cat >/etc/polkit-1/rules.d/00-lanvo-test.rules <<EOF
polkit.addRule(function(action, subject) {
  if (action.id == "org.lanvo.netsh" && subject.user == "$user") return polkit.Result.AUTH_SELF;
});
EOF
private_system_bus
setpriv --reuid=polkitd --regid=polkitd --init-groups /usr/lib/polkit-1/polkitd --no-debug \
  >/run/polkitd.log 2>&1 &
private_started+=($!)
await "polkitd on the private bus" 20 pkaction --action-id org.lanvo.netsh \
  || { cat /run/polkitd.log; exit 1; }

# The action, as polkit reads it from the package's file.
action=$(pkaction --action-id org.lanvo.netsh --verbose)
echo "$action"
grep -qE "org\.freedesktop\.policykit\.exec\.path -> $helper\$" <<<"$action" \
  || fail "the action's exec.path does not name $helper"
grep -qE "implicit active: +auth_admin\$" <<<"$action" || fail "the action does not default to auth_admin"

addresses() { ip -4 -o addr show dev "$if" | awk '{print $4}' | tr '\n' ' '; }
# Runs the helper as the user, the agent answering ANSWER; sets code, out and transcript.
run_as_user() {
  local answer=$1
  shift
  set +e
  out=$(cd / && setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME=/nonexistent \
    DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" \
    python3 "$agent_dir/tty-agent.py" "$answer" "$agent_dir/transcript" -- \
    "$helper" interface ip set address "$if" "$@" 2>&1)
  code=$?
  set -e
  transcript=$(tr -d '\r' <"$agent_dir/transcript")
  echo "lanvo-netsh $* ($answer): status $code${out:+: $out}"
  echo "$transcript" | sed 's/^/  agent: /'
}
before=$(addresses)
echo "before: $if: $before"

echo "--- the right password"
run_as_user "password:$password" static addr=10.77.5.5 mask=255.255.0.0 gateway=none
[ "$code" -eq 0 ] || fail "with the right password the change ended with status $code"
grep -qF "AUTHENTICATING FOR org.lanvo.netsh" <<<"$transcript" \
  || fail "pkexec did not ask for the action org.lanvo.netsh (its exec.path did not match)"
grep -qF "Authenticating as: Lanvo polkit test ($user)" <<<"$transcript" \
  || fail "the agent did not ask for the user's own password"
grep -qF "$password" <<<"$out$transcript" && fail "the password was echoed"
[ "$(addresses)" = "10.77.5.5/16 " ] || fail "$if has \"$(addresses)\", not 10.77.5.5/16"

changed=$(addresses)
echo "--- a wrong password"
run_as_user "password:not the password" static addr=10.77.6.6 mask=255.255.0.0 gateway=none
[ "$code" -eq 127 ] || fail "with a wrong password the change ended with status $code, not 127"
grep -qF "the change was not authorized; the PC's address was not changed" <<<"$out" \
  || fail "the helper does not say that the change was not authorized"
[ "$(addresses)" = "$changed" ] || fail "a wrong password changed $if: \"$(addresses)\""

echo "--- a prompt given up"
run_as_user cancel static addr=10.77.6.6 mask=255.255.0.0 gateway=none
[ "$code" -eq 126 ] || [ "$code" -eq 127 ] || fail "a prompt given up ended with status $code, not 126 or 127"
grep -qF "the change was not authorized; the PC's address was not changed" <<<"$out" \
  || fail "the helper does not say that the change was not authorized"
[ "$(addresses)" = "$changed" ] || fail "a cancelled prompt changed $if: \"$(addresses)\""

# As the lab made it.
ip addr flush dev "$if"
for a in $before; do ip addr add "$a" dev "$if"; done

if [ "$failures" -ne 0 ]; then
  echo "--- polkitd's log"
  tail -n 30 /run/polkitd.log
  echo "$failures failure(s)"
  exit 1
fi
echo "netsh-polkit-lab passed"
