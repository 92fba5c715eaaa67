#!/usr/bin/env bash
# The handover report and the comparison with a later visit, end to end in the lab:
# `lanvo-cli report` against one fleet, the report opened by headless Chromium (a screenshot,
# a PDF that pdftotext reads back), then a second fleet (one device gone, one added, one moved,
# one with other firmware) scanned with `scan --compare` against the site file and against a
# scan's JSON. Each fleet has a device that speaks ZEB+ and ONVIF and one that speaks ONVIF only
# (moved in the second): the report lists them with their protocols, and `scan --onvif
# --compare` marks them. Run by scripts/lab --no-sim: this script plays both fleets with zebsim in the
# devices' namespace. $1 lanvo-cli, $2 zebsim, $3 and $4 the fleets; LANVO_SITE_KEEP=DIR keeps
# the report, its screenshot and PDF.
set -uo pipefail
cli=${1:?lanvo-cli} zebsim=${2:?zebsim} fleet_a=${3:?fleet} fleet_b=${4:?fleet}
: "${LANVO_LAB_DEVICE_NS:?run inside scripts/lab}"
out=$(mktemp -d)
sim_pid=""
stop_sim() {
  [ -n "$sim_pid" ] || return 0
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
  sim_pid=""
}
trap 'stop_sim; [ -n "${LANVO_SITE_KEEP:-}" ] && cp -r "$out/." "$LANVO_SITE_KEEP/"; rm -rf "$out"' EXIT
export LANVO_CLI_REPORT_THREADS=1
# No run report of this machine's user may leak into the test's report.
export XDG_STATE_HOME="$out/state"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
run() {
  local name=$1 want=$2; shift 2
  "$cli" "$@" >"$out/$name.out" 2>"$out/$name.err"
  local rc=$?
  [ "$rc" -eq "$want" ] || fail "$name: status $rc, wanted $want; $(cat "$out/$name.err")"
  echo "$name: status $rc"
}
# start_sim FLEET: zebsim in the devices' namespace, awaited through its ready file (30 s).
start_sim() {
  rm -f "$out/ready"
  ip netns exec "$LANVO_LAB_DEVICE_NS" "$zebsim" --interface lab0 --fleet "$1" \
    --log "$out/sim.jsonl" --ready-file "$out/ready" >"$out/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 600); do
    [ -e "$out/ready" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || { cat "$out/sim.out" >&2; fail "zebsim exited early"; exit 1; }
    sleep 0.05
  done
  fail "zebsim not ready after 30 s"; exit 1
}
# The ONVIF-only device's MAC is the neighbour table's (the lab's shared one without own links).
macs_a=$(jq -r '.devices[] | select(.onvif != "only") | .mac' "$fleet_a")
password=$(jq -r '.defaults.password' "$fleet_a")

# --- the first visit: the report, its site file and a scan's JSON ---
start_sim "$fleet_a"
# A run report of the window: its result shows beside the device.
mkdir -p "$XDG_STATE_HOME/lanvo/runs"
printf '[\n {"mac": "02-4c-56-39-00-04", "oldIp": "10.77.5.4", "newIp": "10.77.5.40", "name": "", "result": "failed", "reason": "login refused"}\n]\n' \
  >"$XDG_STATE_HOME/lanvo/runs/20261102-101500.json"
run report 0 report "$out/site.html" --title 'Depot <north> & "south"'
grep -q "report of 6 devices written to $out/site.html, site file $out/site.json" "$out/report.out" || fail "report: $(cat "$out/report.out")"
jq -e '.format == "lanvo-site" and .version == 1 and .title == "Depot <north> & \"south\""
       and .pcAddress == "10.77.0.1" and (.devices | length) == 6 and .summary.failures == 1
       and (.devices[] | select(.name == "Gate") | .protocols == ["zeb+", "onvif"])
       and (.devices[] | select(.name == "Lobby") | .protocols == ["onvif"] and .ip == "10.77.5.7"
            and .type == "IPC 5/2 Pro" and .firmware == "")
       and (.devices[] | select(.name == "Yard") | .protocols == ["zeb+"])
       and (.devices[] | select(.mac == "02-4c-56-39-00-04") | .lastRun.reason == "login refused"
            and .lastRun.time == "2026-11-02 10:15:00" and .ip == "10.77.5.4" and .mask == "255.255.0.0"
            and .serialNumber == "01000107:06500123")' "$out/site.json" >/dev/null || fail "site file: $(cat "$out/site.json")"
run scan-a 0 scan --format json
ls "$out" | grep -q '\.tmp\|~$' && fail "a temporary file was left: $(ls "$out")"

# --- the report in a real browser, with no network: screenshot, PDF, the DOM it built ---
browser=$(command -v chromium || command -v chromium-browser)
if [ -z "$browser" ]; then
  fail "chromium is not installed (scripts/install-deps installs it)"
else
  profile=$(mktemp -d)
  flags=(--headless --disable-gpu --no-first-run --disable-background-networking
         --disable-component-update --disable-sync "--user-data-dir=$profile")
  [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
  # Chromium ends on its own once the page is done; the timeout only bounds a hang.
  timeout 60 "$browser" "${flags[@]}" --window-size=1100,900 --screenshot="$out/report.png" "file://$out/site.html" >"$out/chromium.log" 2>&1 \
    || fail "chromium screenshot: $(tail -5 "$out/chromium.log")"
  timeout 60 "$browser" "${flags[@]}" --no-pdf-header-footer --print-to-pdf="$out/report.pdf" "file://$out/site.html" >>"$out/chromium.log" 2>&1 \
    || fail "chromium PDF: $(tail -5 "$out/chromium.log")"
  timeout 60 "$browser" "${flags[@]}" --dump-dom "file://$out/site.html" >"$out/dom.html" 2>>"$out/chromium.log" \
    || fail "chromium DOM: $(tail -5 "$out/chromium.log")"
  rm -rf "$profile"
  [ -s "$out/report.png" ] || fail "no screenshot"
  pdftotext -layout "$out/report.pdf" "$out/report.txt" || fail "pdftotext"
  pdftotext -raw "$out/report.pdf" "$out/report-raw.txt" || fail "pdftotext -raw"
  for mac in $macs_a; do grep -q "$mac" "$out/report.txt" || fail "the PDF lacks $mac"; done
  # The device sends its name as XML text, escaped, and the list keeps it as sent (no entity
  # is decoded): that text, '&' and all, must come out of the browser unchanged.
  # Names wrap in their column: compared without white space.
  tr -d '[:space:]' <"$out/report-raw.txt" | grep -qF '&lt;script&gt;alert(1)&lt;/script&gt;&amp;Co' || fail "the device's name is not shown as text: $(grep -i alert "$out/report.txt")"
  grep -q 'Türer\|Tür Süd' "$out/report.txt" || fail "the umlauts are lost"
  grep -q 'Depot <north> & "south"' "$out/report.txt" || fail "the title"
  grep -q 'ZEB+, ONVIF' "$out/report.txt" && grep -q 'Lobby' "$out/report.txt" || fail "the ONVIF devices: $(cat "$out/report.txt")"
  # The browser built no element from a device's text.
  [ "$(grep -c '<script' "$out/dom.html")" -eq 0 ] || fail "a script element in the DOM: $(grep '<script' "$out/dom.html")"
  pages=$(pdfinfo "$out/report.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
  echo "report: PDF of ${pages:-?} page(s), screenshot $(stat -c %s "$out/report.png") bytes"
fi
for f in site.html site.json report.txt dom.html; do
  [ -e "$out/$f" ] && grep -qF "$password" "$out/$f" && fail "the fleet's password is in $f"
done
grep -qiE '(src|href)=|url\(|@import' "$out/site.html" && fail "the report refers to an outside resource"

# --- the next visit: another fleet, compared with the saved site ---
stop_sim
start_sim "$fleet_b"
run compare-json 0 scan --compare "$out/site.json" --format json
changes() { jq -c --arg m "$1" '[.[] | select(.mac == $m) | .changes] | .[0]' "$out/compare-json.out"; }
[ "$(changes 02-4c-56-39-00-01)" = '[]' ] || fail "unchanged device: $(changes 02-4c-56-39-00-01)"
[ "$(changes 02-4c-56-39-00-02)" = '["moved"]' ] || fail "moved device: $(changes 02-4c-56-39-00-02)"
[ "$(changes 02-4c-56-39-00-03)" = '["firmware"]' ] || fail "firmware: $(changes 02-4c-56-39-00-03)"
[ "$(changes 02-4c-56-39-00-05)" = '["missing"]' ] || fail "missing device: $(changes 02-4c-56-39-00-05)"
[ "$(changes 02-4c-56-39-00-06)" = '["new"]' ] || fail "new device: $(changes 02-4c-56-39-00-06)"
jq -e 'length == 6 and (.[-1].mac == "02-4c-56-39-00-05") and (.[-1].currentIp == "10.77.5.5")' "$out/compare-json.out" >/dev/null \
  || fail "the missing device's row: $(cat "$out/compare-json.out")"
grep -q "Since $(date +%F): 1 new, 1 missing, 1 moved, 1 firmware changed" "$out/compare-json.err" || fail "summary: $(cat "$out/compare-json.err")"
# Looking for ONVIF devices too: the ONVIF-only device moved, the other keeps both protocols.
run compare-onvif 0 scan --onvif --compare "$out/site.json" --format json
jq -e '(.[] | select(.name == "Lobby") | .changes == ["moved"] and .protocols == ["onvif"])
       and (.[] | select(.name == "Gate") | .changes == [] and .protocols == ["zeb+", "onvif"])
       and length == 7' "$out/compare-onvif.out" >/dev/null || fail "compared with ONVIF: $(cat "$out/compare-onvif.out")"
grep -q "Since $(date +%F): 1 new, 1 missing, 2 moved, 1 firmware changed" "$out/compare-onvif.err" || fail "summary with ONVIF: $(cat "$out/compare-onvif.err")"
# Against a scan's JSON output: the same marks.
run compare-scan 0 scan --compare "$out/scan-a.out" --format json
jq -e 'map(.changes) | sort == ([["firmware"], ["missing"], ["moved"], ["new"], [], []] | sort)' "$out/compare-scan.out" >/dev/null \
  || fail "compared with the scan's JSON: $(cat "$out/compare-scan.out")"
run compare-table 0 scan --compare "$out/site.json"
head -1 "$out/compare-table.out" | grep -q 'Class  *Change$' || fail "table header: $(head -1 "$out/compare-table.out")"
grep -q '^Tür Süd .* firmware changed$' "$out/compare-table.out" || fail "table row: $(cat "$out/compare-table.out")"
grep -q '^Dock .* missing$' "$out/compare-table.out" || fail "table: missing row"
# A file that is no site: status 2, nothing sent.
echo '{"format": "other"}' >"$out/other.json"
run compare-bad 2 scan --compare "$out/other.json"
grep -q 'not a site file' "$out/compare-bad.err" || fail "bad site file: $(cat "$out/compare-bad.err")"
# A report that cannot be written: status 4, no file left.
run report-unwritable 4 report "$out/no/such/folder/r.html"

stop_sim
[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "site report lab: all checks passed"
