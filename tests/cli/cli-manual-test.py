#!/usr/bin/env python3
"""lanvo-cli(1) and `lanvo-cli --help` describe the same program, in both directions.

    tests/cli/cli-manual-test.py LANVO_CLI MAN_PAGE

Read from the two texts themselves, so that a command or option added to one of them fails
here until the other names it too:
  - every command of --help has an entry under COMMANDS in the manual, and every entry there
    is a command of --help;
  - the options each command takes (on its synopsis lines in --help, on its entry's first
    line in the manual) are the same in both;
  - every option --help names anywhere has an entry of its own under OPTIONS, and every
    entry there is an option --help names;
  - every LANVO_ variable --help names is under ENVIRONMENT, and the other way round.
"""
import re
import subprocess
import sys

OPTION = re.compile(r"--[a-z][a-z0-9-]*")
VARIABLE = re.compile(r"\bLANVO_[A-Z_]+\b")


def help_text(program):
    run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30)
    if run.returncode != 0:
        sys.exit(f"{program} --help failed with status {run.returncode}: {run.stderr}")
    return run.stdout


def help_commands(text):
    """{command: options on its synopsis lines}. A command line is indented by exactly two
    spaces and begins with a lower-case word; its synopsis goes on over lines that begin with
    '[' after deeper indentation."""
    commands = {}
    current = None
    for line in text.splitlines():
        m = re.match(r"  ([a-z][a-z-]*)( |$)", line)
        if m:
            current = m.group(1)
            # Up to the description, which begins after a run of three spaces or more.
            synopsis = re.split(r"\S\s{3,}", line.strip(), maxsplit=1)[0]
            commands[current] = set(OPTION.findall(synopsis))
            continue
        if current and re.match(r"\s{4,}\[", line):
            commands[current] |= set(OPTION.findall(line))
        else:
            current = None
    return commands


def plain(roff):
    """The words of a roff line: font changes and escapes dropped, \\- as -."""
    s = roff.replace("\\-", "-").replace("\\(dq", '"')
    s = re.sub(r"\\f[BIRP]", "", s)
    s = re.sub(r'^\.[A-Z]+\s*', "", s)
    return s.replace('"', "")


def sections(roff):
    """{section name: [lines]} of a manual page's source."""
    out = {}
    name = None
    for line in roff.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            out[name] = []
        elif name:
            out[name].append(line)
    return out


def tagged_items(lines):
    """The first line (the tag) of each .TP item, in plain words."""
    tags = []
    for i, line in enumerate(lines):
        if line.strip() == ".TP" and i + 1 < len(lines):
            tags.append(plain(lines[i + 1]).strip())
    return tags


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, page = sys.argv[1], sys.argv[2]
    text = help_text(program)
    with open(page, encoding="utf-8") as f:
        man = sections(f.read())
    failures = []

    for needed in ("COMMANDS", "OPTIONS", "ENVIRONMENT"):
        if needed not in man:
            failures.append(f"the manual has no {needed} section")
            man[needed] = []

    # Commands and their options.
    hcmds = help_commands(text)
    mcmds = {}
    for tag in tagged_items(man["COMMANDS"]):
        words = tag.split()
        if words:
            mcmds[words[0]] = set(OPTION.findall(tag))
    for cmd in sorted(set(hcmds) - set(mcmds)):
        failures.append(f"--help shows the command {cmd}, which the manual does not describe")
    for cmd in sorted(set(mcmds) - set(hcmds)):
        failures.append(f"the manual describes the command {cmd}, which --help does not show")
    for cmd in sorted(set(hcmds) & set(mcmds)):
        for opt in sorted(hcmds[cmd] - mcmds[cmd]):
            failures.append(f"--help gives {cmd} the option {opt}; the manual's {cmd} lacks it")
        for opt in sorted(mcmds[cmd] - hcmds[cmd]):
            failures.append(f"the manual gives {cmd} the option {opt}; --help's {cmd} lacks it")

    # Every option, each with an entry of its own.
    hopts = set(OPTION.findall(text))
    mopts = set()
    for tag in tagged_items(man["OPTIONS"]):
        first = OPTION.match(tag)
        if first:
            mopts.add(first.group(0))
    for opt in sorted(hopts - mopts):
        failures.append(f"--help names {opt}, which has no entry under OPTIONS in the manual")
    for opt in sorted(mopts - hopts):
        failures.append(f"the manual's OPTIONS describe {opt}, which --help does not name")

    # Environment variables.
    hvars = set(VARIABLE.findall(text))
    mvars = set(VARIABLE.findall(plain("\n".join(man["ENVIRONMENT"]))))
    for var in sorted(hvars - mvars):
        failures.append(f"--help names {var}, which the manual's ENVIRONMENT lacks")
    for var in sorted(mvars - hvars):
        failures.append(f"the manual's ENVIRONMENT names {var}, which --help does not")

    if not hcmds or not hopts:
        failures.append("no command or no option read from --help: its layout changed")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(hcmds)} commands, {len(hopts)} options, {len(hvars)} variables compared")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
