#!/usr/bin/env bash
# The translation catalogs are complete: German, French and Spanish are there; msgfmt
# --check --statistics reports every catalog's messages all translated (no fuzzy, no
# untranslated); each header carries its language's plural rule; and the build's desktop
# entry and AppStream file carry every catalog's translations.
#   tests/package/catalogs-test.sh PO_DIR BUILD_PO_DIR
set -uo pipefail
po_dir=$1
build_po=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

required=(de fr es)
# The plural rule of each language (gettext's, as the catalogs' headers carry it).
declare -A plural_rule=(
  [de]="nplurals=2; plural=(n != 1);"
  [es]="nplurals=2; plural=(n != 1);"
  [fr]="nplurals=2; plural=(n > 1);"
)
for lang in "${required[@]}"; do
  [ -f "$po_dir/$lang.po" ] || fail "no catalog $po_dir/$lang.po"
done

squeeze() { tr -d ' \t'; }
shopt -s nullglob
for po in "$po_dir"/*.po; do
  lang=$(basename "$po" .po)
  stats=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1)
  status=$?
  summary=$(tail -1 <<<"$stats")
  if [ $status -ne 0 ]; then
    fail "$lang: msgfmt --check fails:"$'\n'"$stats"
  elif ! grep -qE '^[0-9]+ translated messages?\.$' <<<"$summary"; then
    fail "$lang: not complete: $summary"
  else
    echo "$lang: $summary"
  fi
  # The header's field (the header is the first entry; no text starts a line with it).
  header=$(sed -n 's/^"Plural-Forms: *\(.*\)\\n"$/\1/p' "$po" | head -1)
  expected=${plural_rule[$lang]:-}
  if [ -z "$expected" ]; then
    fail "$lang: no plural rule known for it: add it to this test's table"
  elif [ "$(squeeze <<<"$header")" != "$(squeeze <<<"$expected")" ]; then
    fail "$lang: Plural-Forms is '$header', not '$expected'"
  fi
  [ -s "$build_po/$lang/lanvo.mo" ] || fail "$lang: the build compiled no $build_po/$lang/lanvo.mo"
  desktop=$build_po/lanvo.desktop
  for key in GenericName Comment Keywords; do
    grep -q "^$key\[$lang\]=" "$desktop" || fail "$lang: the desktop entry has no $key[$lang]"
  done
  metainfo=$build_po/org.lanvo.Lanvo.metainfo.xml
  for element in summary p li keyword; do
    grep -qF "<$element xml:lang=\"$lang\">" "$metainfo" \
      || fail "$lang: the AppStream file has no <$element xml:lang=\"$lang\">"
  done
done
[ $failures -eq 0 ] && echo "catalogs: ${required[*]} present and complete"
exit $((failures > 0))
