#!/usr/bin/python3
"""The window as a screen reader meets it, on the session's accessibility bus (pyatspi).

Run by tests/gui/atspi-lab.sh, which starts the AT-SPI bus and the program (whose process id
is --pid). Reads the program's whole tree once, prints it as a screen reader would
list it, and fails naming every control a user acts on that has no name. Then does one whole
configuration run through AT-SPI alone: ticks the row of the device at --device-ip by its
check box's action, types the Start IP, subnet and gateway into the octet fields (editable
text), presses Apply Configuration (its action) and answers any question the window asks
the same way, awaits zebsim's log for the device's new address and the window's success
text. With --login-ip it then ticks the device whose login was changed, applies again, and
reads and cancels the login dialog the same way. Last, View > Refresh from the menu bar must
scan again.

Every wait is bounded (scaled by LANVO_TEST_TIME_SCALE) and fails naming what it awaited.
"""

import argparse
import faulthandler
import json
import os
import sys
import time

import pyatspi

SCALE = max(1.0, float(os.environ.get("LANVO_TEST_TIME_SCALE", "1") or 1))

# The roles of controls a user acts on: each must have a name.
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_TABLE_COLUMN_HEADER, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LINK,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_TOOL_BAR,
}


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def await_(what, probe, seconds):
    """probe()'s first true value within `seconds` (scaled); fails naming `what`."""
    deadline = time.monotonic() + seconds * SCALE
    pause = 0.05
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"waited {seconds * SCALE:.0f} s for {what}")
        time.sleep(pause)  # a poll's interval, not a wait for something
        pause = min(pause * 2, 0.4)


def role_name(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return "?"


def states(acc):
    try:
        return acc.getState()
    except Exception:
        return None


def fresh(acc):
    """`acc` with its cached values dropped: the next read asks the program (no event loop
    here keeps the cache up to date)."""
    acc.clear_cache()
    return acc


def has_state(acc, state):
    s = states(fresh(acc))
    return s is not None and s.contains(state)


def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def do_action(acc, wanted):
    """Runs the action named in `wanted` (the first one there is), else fails."""
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for name in wanted:
        if name in names:
            if not action.doAction(names.index(name)):
                raise Failure(f"action {name} of {describe(acc)} refused")
            return
    raise Failure(f"{describe(acc)} has none of the actions {wanted}, only {names}")


def describe(acc):
    return f"{role_name(acc)} '{acc.name}'"


def children(acc):
    try:
        count = acc.childCount
    except Exception:
        return []
    found = []
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            found.append(child)
    return found


def walk(acc, depth=0):
    yield acc, depth
    for child in children(acc):
        yield from walk(child, depth + 1)


def cell_header(acc):
    """The name of a table cell's column header (what a reader says with the cell), or ''.
    A cell inside a cell (an image beside a text) has the column of the cell it is in."""
    child, parent = acc, acc.parent
    while parent is not None and parent.getRole() == pyatspi.ROLE_TABLE_CELL:
        child, parent = parent, parent.parent
    if parent is None:
        return ""
    try:
        table = parent.queryTable()
    except NotImplementedError:
        return ""
    column = table.getColumnAtIndex(child.getIndexInParent())
    header = table.getColumnHeader(column) if column >= 0 else None
    return header.name if header is not None else ""


def show_tree(root):
    """The tree as a reader lists it: role, name, description, actions; hidden parts marked."""
    lines = []
    for acc, depth in walk(root):
        extra = []
        if acc.description:
            extra.append(f"description '{acc.description}'")
        acts = actions(acc)
        if acts:
            extra.append("actions " + "/".join(acts))
            keys = acc.queryAction().getKeyBinding(0)
            if keys:
                extra.append(f"keys {keys}")
        if not has_state(acc, pyatspi.STATE_SHOWING):
            extra.append("not showing")
        if has_state(acc, pyatspi.STATE_CHECKED):
            extra.append("checked")
        if role_name(acc) == "table cell":
            header = cell_header(acc)
            if header:
                extra.append(f"under '{header}'")
        lines.append("  " * depth + describe(acc) + ("  (" + "; ".join(extra) + ")" if extra else ""))
    log("\n".join(lines))


def unnamed_controls(root):
    """Every control a user acts on that has no name: the interactive roles; a list's check
    box (a table cell that toggles), which must say whose box it is; and any other table cell
    with an action, which a reader names by its column when its own text is empty."""
    missing = []
    for acc, depth in walk(root):
        role = acc.getRole()
        name = acc.name.strip()
        if role == pyatspi.ROLE_TABLE_CELL:
            acts = actions(acc)
            if "toggle" in acts:
                unnamed = not name
            else:
                unnamed = bool(acts) and not name and not cell_header(acc)
        else:
            unnamed = role in INTERACTIVE and not name
        if unnamed:
            parent = acc.parent
            missing.append(f"{describe(acc)} in {describe(parent) if parent else 'nothing'}"
                           f" (actions {'/'.join(actions(acc)) or 'none'})")
    return missing


def find_all(root, predicate):
    return [acc for acc, _ in walk(root) if predicate(acc)]


def find_one(root, what, predicate):
    found = find_all(root, predicate)
    if len(found) != 1:
        raise Failure(f"{len(found)} of {what}, not one")
    return found[0]


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def frames(app):
    return [c for c in children(app) if c.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG,
                                                         pyatspi.ROLE_ALERT)]


def table_rows(table):
    t = table.queryTable()
    rows = []
    for r in range(t.nRows):
        rows.append([t.getAccessibleAt(r, c) for c in range(t.nColumns)])
    return rows


def column_index(table, title):
    t = table.queryTable()
    for c in range(t.nColumns):
        header = t.getColumnHeader(c)
        if header is not None and header.name == title:
            return c
    raise Failure(f"no column '{title}' in {describe(table)}")


def sim_events(log_path, kind, mac=None):
    found = []
    with open(log_path, encoding="utf-8") as f:
        for line in f:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("kind") == kind and (mac is None or event.get("mac") == mac):
                found.append(event)
    return found


def type_address(window, label, address):
    for octet, value in enumerate(address.split("."), start=1):
        name = f"{label}, octet {octet} of 4"
        field = find_one(window, f"field '{name}'",
                         lambda a, n=name: a.name == n and a.getRole() == pyatspi.ROLE_TEXT)
        field.queryEditableText().setTextContents(value)
        await_(f"'{name}' to read {value}",
               lambda f=field, v=value: fresh(f).queryText().getText(0, -1) == v, 5)


def answer_questions(app, main, keep=()):
    """Presses the affirmative button of any message the window shows but those named in
    `keep`; the texts of the messages answered."""
    answered = []
    for frame in frames(app):
        if frame == main or frame.name in keep or not has_state(frame, pyatspi.STATE_SHOWING):
            continue
        buttons = find_all(frame, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and
                           has_state(a, pyatspi.STATE_SHOWING))
        for wanted in ("_Yes", "Yes", "_OK", "OK"):
            button = next((b for b in buttons if b.name == wanted), None)
            if button is not None:
                texts = [a.name for a in find_all(frame, lambda a: a.getRole() == pyatspi.ROLE_LABEL)]
                do_action(button, ["click", "press", "activate"])
                answered.append(" ".join(t for t in texts if t))
                break
    return answered


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--devices", type=int, required=True, help="rows the scan lists")
    parser.add_argument("--device-ip", required=True)
    parser.add_argument("--device-mac", required=True)
    parser.add_argument("--start-ip", required=True)
    parser.add_argument("--subnet", required=True)
    parser.add_argument("--gateway", required=True)
    parser.add_argument("--login-ip")
    parser.add_argument("--sim-log", default=os.environ.get("LANVO_LAB_SIM_LOG"))
    args = parser.parse_args()
    # A call that never returns (a program that stopped answering the bus) shows where it hung
    # before the test's time-out ends it.
    faulthandler.dump_traceback_later(float(os.environ.get("LANVO_ATSPI_HANG_S", 140)) * SCALE,
                                      exit=True)

    app = await_("the program on the accessibility bus", lambda: application(args.pid), 30)
    main_window = await_("the main window", lambda: next(
        (f for f in frames(app) if f.getRole() == pyatspi.ROLE_FRAME), None), 20)
    devices = await_("the list 'Devices'", lambda: next(
        iter(find_all(main_window, lambda a: a.name == "Devices" and
                      a.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE))), None), 20)
    await_(f"{args.devices} rows in the device list",
           lambda: fresh(devices).queryTable().nRows >= args.devices, 30)

    log("The window's accessible tree:")
    show_tree(fresh(app))
    failures = []
    missing = unnamed_controls(app)
    if missing:
        failures.append("controls without a name:\n  " + "\n  ".join(missing))

    # (b) one configuration run by AT-SPI alone.
    ip_column = column_index(devices, "Current IP")
    check_column = column_index(devices, "Selected")
    row = next((r for r in table_rows(devices) if r[ip_column].name == args.device_ip), None)
    if row is None:
        raise Failure(f"no row at {args.device_ip}")
    box = row[check_column]
    do_action(box, ["toggle", "activate"])
    await_(f"the check box of {args.device_ip} to be ticked",
           lambda: has_state(row[check_column], pyatspi.STATE_CHECKED), 5)
    type_address(main_window, "Start IP", args.start_ip)
    type_address(main_window, "Subnet", args.subnet)
    type_address(main_window, "Gateway", args.gateway)
    apply = find_one(main_window, "button 'Apply Configuration'",
                     lambda a: a.name == "Apply Configuration" and
                     a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    await_("Apply Configuration to be enabled",
           lambda: has_state(apply, pyatspi.STATE_SENSITIVE), 5)
    do_action(apply, ["click"])

    answered = []

    def address_taken():
        answered.extend(answer_questions(app, main_window))
        return [e for e in sim_events(args.sim_log, "address-taken", args.device_mac)
                if e.get("ip") == args.start_ip and "error" not in e]

    taken = await_(f"zebsim's log: {args.device_mac} takes {args.start_ip}", address_taken, 60)
    log(f"zebsim: {args.device_mac} moved from {taken[0].get('old_ip')} to {taken[0].get('ip')}")
    for text in answered:
        log(f"answered: {text}")

    busy = find_one(main_window, "the status image",
                    lambda a: a.getRole() in (pyatspi.ROLE_ANIMATION, pyatspi.ROLE_IMAGE) and
                    a.name.startswith("Setting"))
    await_("the window's success text on the status image",
           lambda: fresh(busy).name == "Setting ip addresses finished" and
           busy.getRole() == pyatspi.ROLE_IMAGE, 60)
    log(f"status image: {describe(busy)}")
    # What a reader hears in the list now: the device at its new address.
    ip_column = column_index(devices, "Current IP")
    await_(f"the list to read {args.start_ip} as a row's Current IP",
           lambda: any(fresh(r[ip_column]).name == args.start_ip for r in table_rows(devices)), 10)

    if args.login_ip:
        failures.extend(login_dialog(app, main_window, devices, args))

    # The toolbar's commands through the menu bar: View > Refresh scans again.
    refresh = find_one(main_window, "menu item 'Refresh'",
                       lambda a: a.name == "Refresh" and a.getRole() == pyatspi.ROLE_MENU_ITEM)
    scans = len(sim_events(args.sim_log, "scan"))
    do_action(refresh, ["click"])
    await_("a scan request in zebsim's log after View > Refresh",
           lambda: len(sim_events(args.sim_log, "scan")) > scans, 10)
    log("View > Refresh scanned again")

    if failures:
        raise Failure("\n".join(failures))
    log("atspi-lab: every control named; the run was done by AT-SPI alone")


def login_dialog(app, main_window, devices, args):
    """Ticks the device whose login was changed, applies, and reads the login dialog."""
    failures = []
    ip_column = column_index(devices, "Current IP")
    check_column = column_index(devices, "Selected")
    row = await_(f"the row at {args.login_ip}", lambda: next(
        (r for r in table_rows(devices) if r[ip_column].name == args.login_ip), None), 20)
    do_action(row[check_column], ["toggle", "activate"])
    apply = find_one(main_window, "button 'Apply Configuration'",
                     lambda a: a.name == "Apply Configuration" and
                     a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    await_("Apply Configuration to be enabled",
           lambda: has_state(apply, pyatspi.STATE_SENSITIVE), 10)
    do_action(apply, ["click"])

    def dialog():
        answer_questions(app, main_window, keep=("Device login",))
        return next((f for f in frames(app) if f.name == "Device login"), None)

    login = await_("the dialog 'Device login'", dialog, 60)
    log("The login dialog's accessible tree:")
    show_tree(login)
    missing = unnamed_controls(login)
    if missing:
        failures.append("login dialog controls without a name:\n  " + "\n  ".join(missing))
    for name, role in (("User name", pyatspi.ROLE_TEXT), ("Password", pyatspi.ROLE_PASSWORD_TEXT),
                       ("Remember on this PC", pyatspi.ROLE_CHECK_BOX)):
        if not find_all(login, lambda a, n=name, r=role: a.name == n and a.getRole() == r):
            failures.append(f"login dialog: no {role} named '{name}'")
    cancel = find_one(login, "button Cancel", lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and
                      a.name in ("_Cancel", "Cancel"))
    do_action(cancel, ["click"])
    await_("the login dialog to close",
           lambda: not any(f.name == "Device login" and has_state(f, pyatspi.STATE_SHOWING)
                           for f in frames(app)), 10)
    return failures


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr, flush=True)
        sys.exit(1)
