#!/usr/bin/python3
"""Checks of the lanvo.devices modules that need no network and no managed host.

What ansible-test sanity's documentation tests would check, offline: ansible-doc parses
every module's DOCUMENTATION, EXAMPLES and RETURN, and the documented options match the
argument_spec the module gives AnsibleModule (names, types, defaults, required, elements,
suboptions, no_log for secrets). Then the module's own decisions by table: MAC and address
readers, the plan file reader, and what each device needs (the idempotency rules).

Usage: module-check.py   (ansible-doc and /usr/bin/python3 with ansible-core on the PATH)
"""

import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COLLECTIONS = os.path.join(ROOT, "contrib", "ansible")
sys.path.insert(0, COLLECTIONS)

from ansible.module_utils.common.arg_spec import ArgumentSpecValidator  # noqa: E402
import yaml  # noqa: E402

from ansible_collections.lanvo.devices.plugins.module_utils import lanvo_cli  # noqa: E402
from ansible_collections.lanvo.devices.plugins.modules import configure, scan  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def documented(name):
    """ansible-doc's own reading of the module's documentation."""
    env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_NOCOLOR="1")
    env.setdefault("ANSIBLE_HOME", tempfile.mkdtemp(prefix="lanvo-module-check."))
    run = subprocess.run(["ansible-doc", "--json", "-t", "module", "lanvo.devices." + name],
                         capture_output=True, text=True, env=env)
    if run.returncode != 0:
        failures.append("ansible-doc %s: status %d: %s" % (name, run.returncode, run.stderr))
        return None
    text = subprocess.run(["ansible-doc", "-t", "module", "lanvo.devices." + name],
                          capture_output=True, text=True, env=env)
    check(text.returncode == 0 and "OPTIONS" in text.stdout and "EXAMPLES" in text.stdout
          and "RETURN VALUES" in text.stdout, "ansible-doc %s shows no options, examples or "
          "return values: %s" % (name, text.stderr))
    return json.loads(run.stdout)["lanvo.devices." + name]


def compare_options(where, doc_options, argument_spec):
    check(set(doc_options) == set(argument_spec),
          "%s: documented %s, argument_spec %s" % (where, sorted(doc_options), sorted(argument_spec)))
    for name in set(doc_options) & set(argument_spec):
        d, s = doc_options[name], argument_spec[name]
        at = "%s.%s" % (where, name)
        check(d.get("type", "str") == s.get("type", "str"), "%s: type %s in the documentation, %s "
              "in the argument_spec" % (at, d.get("type", "str"), s.get("type", "str")))
        check(d.get("default") == s.get("default"), "%s: default %r documented, %r in the argument_spec"
              % (at, d.get("default"), s.get("default")))
        check(bool(d.get("required")) == bool(s.get("required")), "%s: required differs" % at)
        check(d.get("elements") == s.get("elements"), "%s: elements differ" % at)
        check(bool(d.get("description")), "%s: no description" % at)
        if "password" in name or "secret" in name:
            check(s.get("no_log") is True, "%s: a secret without no_log" % at)
        if "suboptions" in d or "options" in s:
            compare_options(at, d.get("suboptions", {}), s.get("options", {}))


def check_module(name, module, rules):
    doc = documented(name)
    if doc is None:
        return
    d = doc["doc"]
    check(d.get("module") == name, "%s: DOCUMENTATION names module %r" % (name, d.get("module")))
    check(bool(d.get("short_description")) and bool(d.get("author")),
          "%s: no short_description or author" % name)
    compare_options(name, d.get("options", {}), module.argument_spec())
    # The argument_spec and its rules are what AnsibleModule is given: they must be well formed.
    validator = ArgumentSpecValidator(module.argument_spec(), **rules)
    check(validator is not None, "%s: argument_spec refused" % name)
    examples = yaml.safe_load(doc["examples"])
    check(isinstance(examples, list) and examples, "%s: EXAMPLES is no list of tasks" % name)
    argument_spec = module.argument_spec()
    for task in examples or []:
        uses = [k for k in task if k.startswith("lanvo.devices.")]
        if uses != ["lanvo.devices." + name]:
            continue
        # A templated value is checked only for being there: its type is the template's business.
        placeholder = dict(str="x", path="/x", list=[], dict={}, bool=True, int=0)
        given = dict((k, placeholder[argument_spec.get(k, {}).get("type", "str")]
                      if isinstance(v, str) and "{{" in v else v)
                     for k, v in task[uses[0]].items())
        result = ArgumentSpecValidator(argument_spec, **rules).validate(given)
        check(not result.error_messages, "%s: example %r: %s" % (name, task.get("name"), result.error_messages))
    for key, value in (doc.get("return") or {}).items():
        check(all(k in value for k in ("description", "returned", "type")),
              "%s: return value %s lacks description, returned or type" % (name, key))


check_module("scan", scan, {})
check_module("configure", configure, configure.MODULE_RULES)

# --- the readers ---
for text, want in [("00:1B:2C:3D:4E:5F", "00-1b-2c-3d-4e-5f"), ("0-1b-2c-3d-4e-5", "00-1b-2c-3d-4e-05"),
                   ("00-1b:2c-3d-4e-5f", None), ("00-00-00-00-00-00", None), ("00-1b-2c-3d-4e", None),
                   ("001b2c3d4e5f", None), ("00-1b-2c-3d-4e-5g", None)]:
    check(lanvo_cli.normalise_mac(text) == want, "normalise_mac(%r) = %r" % (text, lanvo_cli.normalise_mac(text)))
for text, ip, mask in [("10.77.1.1", True, False), ("255.255.0.0", True, True), ("255.0.255.0", True, False),
                       ("0.0.0.0", True, False), ("255.255.255.255", True, True), ("10.077.1.1", False, False),
                       ("10.77.1", False, False), ("256.1.1.1", False, False), ("1.2.3.4 ", False, False)]:
    check(lanvo_cli.is_ipv4(text) == ip and lanvo_cli.is_netmask(text) == mask, "address reader: %r" % text)


class Failed(Exception):
    pass


class FakeModule(object):
    """Only what read_plan and desired_devices use: params and fail_json."""

    def __init__(self, **params):
        self.params = dict(plan=None, devices=None, dhcp=False, mask=None)
        self.params.update(params)

    def fail_json(self, msg, **kw):
        raise Failed(msg)


def read(text):
    with tempfile.NamedTemporaryFile("wb", suffix=".csv", delete=False) as f:
        f.write(text)
    try:
        return configure.read_plan(FakeModule(), f.name)
    except Failed as e:
        return str(e).replace(f.name, "PLAN")
    finally:
        os.unlink(f.name)


# The plan files lanvo-cli reads: separators, byte order mark, quotes, optional columns.
plans = [
    (b"\xef\xbb\xbfname;mac;ip\r\n\"Hall; 2\";00-1b-2c-3d-4e-02;10.0.0.2\r\n",
     [("00-1b-2c-3d-4e-02", "10.0.0.2", "Hall; 2")]),
    (b"mac,name\n00-1b-2c-3d-4e-03,\"Car \"\"park\"\"\"\n\n00-1b-2c-3d-4e-04,\n",
     [("00-1b-2c-3d-4e-03", None, 'Car "park"'), ("00-1b-2c-3d-4e-04", None, None)]),
    (b" MAC ; IP \n00-1b-2c-3d-4e-05;\n", [("00-1b-2c-3d-4e-05", None, None)]),
    (b"ip,name\n10.0.0.1,x\n", "plan PLAN line 1: the header names no mac column"),
    (b"mac,ip\n00-1b-2c-3d-4e-05,10.0.0.1,extra\n", "plan PLAN: line 2: 3 fields where the header has 2"),
    (b"", "plan PLAN is empty"),
    (b"mac\n\xff\n", None),  # not UTF-8: refused, whatever the words
]
for text, want in plans:
    got = read(text)
    if isinstance(got, list):
        got = [(e["mac"], e["ip"], e["name"]) for e in got]
    if want is None:
        check(isinstance(got, str) and "cannot be read" in got, "plan %r: %r" % (text, got))
    else:
        check(got == want, "plan %r: %r, wanted %r" % (text, got, want))

# The example plans are plans the module takes.
examples = os.path.join(ROOT, "contrib", "ansible", "examples", "plans")
for plan in sorted(os.listdir(examples)):
    try:
        entries = configure.desired_devices(FakeModule(plan=os.path.join(examples, plan), mask="255.255.0.0"))
        check(len(entries) >= 2, "example plan %s: %d rows" % (plan, len(entries)))
    except Failed as e:
        failures.append("example plan %s: %s" % (plan, e))

# Entries are checked before anything runs.
for params, words in [
    (dict(devices=[dict(mac="00-1b-2c-3d-4e-01", ip="10.0.0.1", name=None)]), "needs mask"),
    (dict(devices=[dict(mac="00-1b-2c-3d-4e-01", ip="10.0.0.1", name=None)], dhcp=True), "DHCP"),
    (dict(devices=[dict(mac="x", ip=None, name=None)]), "'x' is not a MAC address"),
    (dict(devices=[dict(mac="00:1b:2c:3d:4e:01", ip=None, name=None),
                   dict(mac="00-1B-2C-3D-4E-01", ip=None, name=None)]), "listed twice"),
    (dict(devices=[dict(mac="00-1b-2c-3d-4e-01", ip=None, name="a\x1bb")]), "control characters"),
]:
    try:
        configure.desired_devices(FakeModule(**params))
        failures.append("desired_devices accepted %r" % params)
    except Failed as e:
        check(words in str(e), "desired_devices %r: %s" % (params, e))

# --- what a device needs: (readdress, rename, dns sent) by desired state and scanned row ---
row = {"currentIp": "10.0.0.5", "mask": "255.255.0.0", "gateway": "10.0.0.254", "dhcp": False,
       "name": "Cam 5"}
on_dhcp = dict(row, dhcp=True)
no_gw = dict(row, gateway="0.0.0.0")
base = dict(dhcp=False, mask="255.255.0.0", gateway="10.0.0.254", dns=None, dns_always=False)
cases = [
    ("all as wanted", base, dict(ip="10.0.0.5", name="Cam 5"), row, (False, False, False)),
    ("no ip: the current one is kept", base, dict(ip=None, name=None), row, (False, False, False)),
    ("another address", base, dict(ip="10.0.0.6"), row, (True, False, False)),
    ("another mask", dict(base, mask="255.255.255.0"), dict(ip=None), row, (True, False, False)),
    ("gateway left out: none wanted", dict(base, gateway=None), dict(ip="10.0.0.5"), row, (True, False, False)),
    ("gateway left out, device has none", dict(base, gateway=None), dict(ip=None), no_gw, (False, False, False)),
    ("on DHCP, static wanted", base, dict(ip="10.0.0.5"), on_dhcp, (True, False, False)),
    ("name only", base, dict(ip="10.0.0.5", name="Gate"), row, (False, True, False)),
    ("names only, no mask", dict(base, mask=None, gateway=None), dict(ip=None, name="Gate"), dict(row, dhcp=True),
     (False, True, False)),
    ("DNS alone is no change", dict(base, dns="10.0.0.53"), dict(ip="10.0.0.5"), row, (False, False, False)),
    ("DNS with a rename", dict(base, dns="10.0.0.53"), dict(name="Gate"), row, (True, True, True)),
    ("DNS with a move", dict(base, dns="10.0.0.53"), dict(ip="10.0.0.9"), row, (True, False, True)),
    ("dns_always", dict(base, dns="10.0.0.53", dns_always=True), dict(ip="10.0.0.5"), row, (True, False, True)),
    ("DHCP wanted, device static", dict(base, dhcp=True, mask=None, gateway=None), dict(), row, (True, False, False)),
    ("DHCP wanted, device on DHCP", dict(base, dhcp=True, mask=None, gateway=None), dict(name="Cam 5"), on_dhcp,
     (False, False, False)),
]
for what, params, entry, scanned, want in cases:
    after, readdress, rename, dns = configure.plan_device(params, entry, scanned)
    check((readdress, rename, dns) == want, "%s: %r, wanted %r" % (what, (readdress, rename, dns), want))
    if readdress and not params["dhcp"]:
        check(after["ip"] == (entry.get("ip") or scanned["currentIp"]), "%s: new address %s" % (what, after["ip"]))

if failures:
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    sys.exit(1)
print("all module checks passed")
