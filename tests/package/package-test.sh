#!/usr/bin/env bash
# The Debian package of a build: its contents, its control fields, lintian, the desktop
# entry, the AppStream file, and an install into a scratch root with dpkg (run the programs
# from there, then remove the package and find nothing left).
#   tests/package/package-test.sh BUILD_DIR VERSION
# Run from the repository. Exit 77 (skipped) where dpkg-deb is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb: not a Debian system"; exit 77; }
for tool in lintian desktop-file-validate appstreamcli cpack; do
  command -v $tool >/dev/null || { echo "$tool is missing: run scripts/install-deps"; exit 1; }
done

tmp=$(mktemp -d /tmp/lanvo-package-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

deb=$(scripts/package "$build" "$tmp/out" | tail -1)
[ -f "$deb" ] || { echo "no package was made"; exit 1; }
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# --- contents ---------------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $1, $6}' | sed 's| \./| /|' > "$tmp/contents"
files=$(awk '$1 !~ /^d/ {print $2}' "$tmp/contents")
# The help's web engine module, in the build's library folder (WebHelpModule).
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
module=/usr/${libdir:-lib}/lanvo/lanvo-webhelp.so
expected=(
  /usr/bin/lanvo /usr/bin/lanvo-cli /usr/libexec/lanvo/lanvo-netsh "$module"
  /usr/share/polkit-1/actions/org.lanvo.netsh.policy
  /usr/share/applications/lanvo.desktop
  /usr/share/metainfo/org.lanvo.Lanvo.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/lanvo.svg
  /usr/share/man/man1/lanvo.1.gz /usr/share/man/man1/lanvo-cli.1.gz
  /usr/share/man/man8/lanvo-netsh.8.gz
  /usr/share/doc/lanvo/copyright /usr/share/doc/lanvo/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/lanvo.png")
done
# One compiled catalog for each po/<language>.po.
for po in po/*.po; do
  [ -e "$po" ] || continue
  expected+=("/usr/share/locale/$(basename "$po" .po)/LC_MESSAGES/lanvo.mo")
done
for f in "${expected[@]}"; do
  grep -qxF "$f" <<<"$files" || fail "the package lacks $f"
done
# Nothing else: no test, lab, simulator or benchmark program, no stray file.
while read -r f; do
  printf '%s\n' "${expected[@]}" | grep -qxF "$f" || fail "unexpected file in the package: $f"
done <<<"$files"
# The programs are executable, nothing else is.
while read -r mode f; do
  case "$f" in
    /usr/bin/lanvo|/usr/bin/lanvo-cli|/usr/libexec/lanvo/lanvo-netsh)
      [ "$mode" = -rwxr-xr-x ] || fail "$f has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || fail "$f has mode $mode" ;;
  esac
done < <(awk '$1 !~ /^d/' "$tmp/contents")

# --- control fields ---------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lanvo ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), the project's is $version"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Description)" ] || fail "no description"
depends=$(field Depends)
echo "Depends: $depends"
# From the shared-library scan: the C library, the C++ runtime and the toolkit.
for lib in libc6 libstdc++6 libwxgtk3.2; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

# --- the files themselves ---------------------------------------------------------------
dpkg-deb -x "$deb" "$tmp/files"
policy=$tmp/files/usr/share/polkit-1/actions/org.lanvo.netsh.policy
grep -qF '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/lanvo/lanvo-netsh</annotate>' "$policy" \
  || fail "the polkit action does not name /usr/libexec/lanvo/lanvo-netsh"
grep -q '@' "$policy" && fail "the polkit action keeps a placeholder"
# One change, one authorization: a kept one would let any program of the session change the
# PC's address for minutes without asking.
grep -q 'auth_admin_keep\|auth_self_keep' "$policy" && fail "the polkit action keeps authorizations"
zcat "$tmp/files/usr/share/man/man8/lanvo-netsh.8.gz" | grep -qF 'no authentication agent is running' \
  || fail "lanvo-netsh(8) does not list the helper's messages"
for page in man1/lanvo.1 man1/lanvo-cli.1 man8/lanvo-netsh.8; do
  zcat "$tmp/files/usr/share/man/$page.gz" | grep -qF "$version" || fail "$page does not carry the version"
  zcat "$tmp/files/usr/share/man/$page.gz" | grep -q '@[A-Z_]*@' && fail "$page keeps a placeholder"
done
grep -qF "version=\"$version\"" "$tmp/files/usr/share/metainfo/org.lanvo.Lanvo.metainfo.xml" \
  || fail "the AppStream release is not $version"
# The licence, the same in every place that states it, and no invented address anywhere.
metainfo=$tmp/files/usr/share/metainfo/org.lanvo.Lanvo.metainfo.xml
copyright=$tmp/files/usr/share/doc/lanvo/copyright
grep -qF '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" \
  || fail "the AppStream file does not say GPL-3.0-or-later"
head -1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$copyright" || fail "the copyright file does not say GPL-3+"
grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" || fail "the copyright file does not point to the licence text"
cmp -s LICENSE /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL version 3"
for lib in wxWidgets iniparser libsecret; do
  grep -q "$lib.*licence\|$lib.*LGPL\|$lib ([a-z0-9.-]*):\|$lib ([a-z0-9., -]*):" "$copyright" \
    || fail "the copyright file does not name the licence of $lib"
done
[ -z "$(field Homepage)" ] || fail "the package names a home page: $(field Homepage)"
if grep -rlI 'example\.org\|example\.com\|LicenseRef-proprietary' "$tmp/files" "$copyright"; then
  fail "the package keeps a placeholder address or licence"
fi

# Each catalog's translations reach the desktop entry and the AppStream file.
for po in po/*.po; do
  [ -e "$po" ] || continue
  lang=$(basename "$po" .po)
  grep -q "^Comment\[$lang\]=" "$tmp/files/usr/share/applications/lanvo.desktop" \
    || fail "the desktop entry has no Comment[$lang]"
  grep -qF "<summary xml:lang=\"$lang\">" "$metainfo" || fail "the AppStream file has no $lang summary"
done

echo "--- desktop-file-validate"
desktop-file-validate "$tmp/files/usr/share/applications/lanvo.desktop" || fail "desktop-file-validate"
echo "--- appstreamcli validate"
# --no-net: nothing named in it is fetched.
appstreamcli validate --no-net --explain "$tmp/files/usr/share/metainfo/org.lanvo.Lanvo.metainfo.xml" \
  || fail "appstreamcli validate"
echo "--- lintian"
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

# --- install into a scratch root, run, remove ---------------------------------------------
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The libraries the programs need are the host's: the scratch root knows no other package.
if dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$tmp/dpkg.log" 2>&1; then
  out=$("$root/usr/bin/lanvo-cli" --version) || fail "lanvo-cli --version failed"
  grep -qF "$version" <<<"$out" || fail "lanvo-cli --version says \"$out\""
  "$root/usr/bin/lanvo-cli" --help | grep -q '^Usage: lanvo-cli' || fail "lanvo-cli --help"
  # The helper runs and refuses a request it does not understand, touching nothing.
  set +e
  "$root/usr/libexec/lanvo/lanvo-netsh" interface ip show >/dev/null 2>&1
  code=$?
  set -e
  [ $code -eq 2 ] || fail "lanvo-netsh refused a bad request with status $code, not 2"
  ldd "$root/usr/bin/lanvo" | grep -F "not found" && fail "the window lacks a library"
  ldd "$root$module" | grep -F "not found" && fail "the help's web engine module lacks a library"
  dpkg --root="$root" --force-script-chrootless -r lanvo >>"$tmp/dpkg.log" 2>&1 || fail "dpkg -r failed"
  left=$(find "$root/usr" -type f 2>/dev/null || true)
  [ -z "$left" ] || fail "files left after removal: $left"
else
  cat "$tmp/dpkg.log"
  fail "dpkg could not install the package into a scratch root"
fi

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package test passed"
