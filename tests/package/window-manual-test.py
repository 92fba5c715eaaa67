#!/usr/bin/env python3
"""lanvo(1) names every command of the window.

    tests/package/window-manual-test.py SOURCE_DIR MAN_PAGE

The commands are read from the window's sources, so that one added there fails here until
the manual names it: the toolbar's tools, the buttons, links and check boxes made with a
translated label, and menu items. Mnemonics ('&') and accelerators ("\\tCtrl+E") are not
part of the name.
"""
import glob
import os
import re
import sys

PATTERNS = [
    # {toolPrint, wxTRANSLATE("Print"), ...}
    re.compile(r'\{tool\w+, wxTRANSLATE\("([^"]+)"\)'),
    re.compile(r'new (?:wxButton|wxHyperlinkCtrl|wxCheckBox)\([^;]*?wxGetTranslation\("([^"]+)"\)',
               re.S),
    re.compile(r'->Append\([^;]*?wxGetTranslation\("([^"]+)"\)', re.S),
]


def plain_roff(text):
    s = text.replace("\\-", "-")
    s = re.sub(r"\\f[BIRP]", "", s)
    s = re.sub(r"^\.[A-Z]+ ?", "", s, flags=re.M)
    s = s.replace('"', "")
    return " ".join(s.split())


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, page = sys.argv[1], sys.argv[2]
    commands = {}
    for path in sorted(glob.glob(os.path.join(source, "source", "src", "*.cpp"))):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for pattern in PATTERNS:
            for m in pattern.finditer(text):
                name = m.group(1).split("\\t")[0].replace("&", "").rstrip(".").strip()
                if name:
                    commands.setdefault(name, os.path.basename(path))
    with open(page, encoding="utf-8") as f:
        manual = plain_roff(f.read())
    failures = [f'the window\'s command "{name}" ({where}) is not named in lanvo(1)'
                for name, where in sorted(commands.items()) if name not in manual]
    if len(commands) < 4:
        failures.append(f"only {len(commands)} commands read from the sources: their form changed")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(commands)} window commands checked: {', '.join(sorted(commands))}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
