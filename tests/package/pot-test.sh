#!/usr/bin/env bash
# The translation template holds the texts of the window, including those that reach the
# lookup through a variable or a helper (they must be marked with wxTRANSLATE), and the
# core's texts that pass through its translation hook.
#   tests/package/pot-test.sh build/release/po/lanvo.pot
set -euo pipefail
pot=$1
[ -s "$pot" ] || { echo "no translation template at $pot"; exit 1; }
msgfmt --check-format -o /dev/null "$pot" || { echo "the template does not parse"; exit 1; }

texts=(
  # The Apply command, its status and its two questions.
  "Apply Configuration"
  "Setting IP addresses..."
  "Some of the devices will get IPs that are outside the subnet configured. Do you want to continue?"
  "Some devices are not in the same subnet as the gateway address. Do you want to continue?"
  "Warning"
  # Laid out by the window: direct, through a table of labels, through a helper.
  "Network Settings"
  "Print"
  "Refresh"
  "MAC"
  # The core's hook.
  "Workstation"
  # Core texts the window shows: a run's reason (marked in a table, shown read back), a plan
  # file's problem, a comparison's change.
  "refused the DNS server (error %s)"
  'line %1$s: %2$s'
  "firmware changed"
  # The desktop entry and the AppStream file.
  "Find networked cameras and encoders and set their addresses"
  "camera;encoder;IP;address;DHCP;scan;"
  "Export the list as a CSV file or print it"
)
missing=0
for t in "${texts[@]}"; do
  if ! grep -qxF "msgid \"$t\"" "$pot"; then
    echo "missing from the template: \"$t\""
    missing=1
  fi
done
# Plural forms where a count is in the text.
for t in "%u device selected" "%s moved"; do
  grep -A1 -xF "msgid \"$t\"" "$pot" | grep -q '^msgid_plural ' || {
    echo "no plural form for \"$t\""
    missing=1
  }
done
# Every entry names where it comes from, and no source is outside the repository.
if grep -E '^#: /' "$pot"; then
  echo "the template names absolute paths"
  missing=1
fi
[ $missing -eq 0 ] && echo "translation template: $(grep -c '^msgid "[^"]' "$pot") texts, all expected ones present"
exit $missing
