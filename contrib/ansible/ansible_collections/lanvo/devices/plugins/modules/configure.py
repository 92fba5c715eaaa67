#!/usr/bin/python
# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: configure
short_description: Give a site's video devices their addresses and names with lanvo-cli
version_added: "0.1.0"
description:
  - Brings the devices of a site to a desired state by running C(lanvo-cli) on the managed
    host, the site's PC in the devices' network.
  - The module first scans (C(lanvo-cli scan --format json)) and compares each listed
    device's address, mask, gateway, name and DHCP state with the desired ones. A device
    that already matches is left alone. When no device needs a change the task reports
    C(changed=false) and sends nothing to any device.
  - The devices that differ are configured in one C(lanvo-cli configure) run, the same
    configuration run as the Lanvo window's Apply (new address by MAC address, then the
    DNS server and the name over the device's own connection).
  - The DNS server cannot be read back from a device. It is sent to the devices that change
    for another reason, or to every listed device with C(dns_always).
  - In check mode the plan is checked with C(lanvo-cli configure --dry-run) (complete, free
    of conflicts, no new address in use on the wire) and nothing is sent. In diff mode each
    changing device's old and new values are shown.
options:
  devices:
    description:
      - The desired state, one entry per device. Mutually exclusive with C(plan).
    type: list
    elements: dict
    suboptions:
      mac:
        description: The device's MAC address, as C(00-1b-2c-3d-4e-5f) or C(00:1B:2C:3D:4E:5F).
        type: str
        required: true
      ip:
        description:
          - The device's new IPv4 address. Needs C(mask).
          - Left out, the device keeps its current address (its mask, gateway and DHCP
            state are still brought to the desired ones). Not allowed with C(dhcp).
        type: str
      name:
        description: The device's name. Left out, the name is left as it is.
        type: str
  plan:
    description:
      - A plan file on the managed host instead of C(devices), the CSV file of
        C(lanvo-cli configure --plan) - a header naming the columns C(mac), C(ip) and C(name)
        in any order (C(ip) and C(name) may be left out), comma or semicolon, UTF-8 with or
        without byte order mark, quoted cells. Each row is one entry of C(devices).
    type: path
  mask:
    description:
      - The subnet mask of every listed device. Needed to change addresses, gateway or DNS.
      - Without C(mask) and C(dhcp) only names are changed.
    type: str
  gateway:
    description:
      - The default gateway of every listed device. Needs C(mask).
      - Left out, the devices are given no gateway (C(0.0.0.0)), and a device that has one
        is changed.
    type: str
  dns:
    description:
      - The DNS server, sent to every device that changes for another reason (or to all
        with C(dns_always)). Needs C(mask).
      - A device cannot report its DNS server, so a device whose only difference would be
        its DNS server is not changed unless C(dns_always) is set.
    type: str
  dns_always:
    description:
      - Send C(dns) to every listed device, also to those that are otherwise unchanged.
        The task then reports C(changed) on every run, since the DNS server cannot be read
        back.
    type: bool
    default: false
  dhcp:
    description:
      - Switch every listed device to DHCP. Devices already on DHCP are left alone (only
        renamed when their name differs). Not with C(mask), C(gateway), C(dns) or a
        device's C(devices[].ip).
    type: bool
    default: false
  user:
    description:
      - The user name the devices' login takes, instead of their default one.
    type: str
  password:
    description:
      - The devices' password. It reaches lanvo-cli through a private temporary file
        (C(--password-file)), removed afterwards; never on a command line or in a log.
    type: str
  allow_plain_login:
    description:
      - Let lanvo-cli log in to devices that only take a plain login
        (C(lanvo-cli configure --allow-plain-login)).
      - Needs a lanvo-cli that offers that option; with an older one the task fails and
        says so.
    type: bool
    default: false
  interface:
    description:
      - Scan and send on this network link of the managed host only.
    type: str
  fail_on_device_error:
    description:
      - Fail the task when any device fails (the reason of each is in the message and in
        C(devices)). With C(false) the task succeeds and the failures are only reported in
        C(devices) and C(failed_devices).
    type: bool
    default: true
  lanvo_cli:
    description:
      - The lanvo-cli program on the managed host, a name looked up on the PATH or a path.
      - A missing program, or one too old for this collection, fails the task with a
        message that says which.
    type: str
    default: lanvo-cli
requirements:
  - lanvo-cli (the C(lanvo) package) on the managed host
notes:
  - Supports check mode (C(lanvo-cli configure --dry-run)) and diff mode.
  - A device that is not found by the scan fails with the reason C(not found in the scan);
    the other devices are still configured.
  - A run waits for each device as the Lanvo window does, up to about a minute for a
    device that does not report its new address.
author:
  - Lanvo developers
"""

EXAMPLES = r"""
- name: Address and name the cameras of a site
  lanvo.devices.configure:
    devices:
      - { mac: 00-1b-2c-3d-4e-01, ip: 192.168.10.21, name: Entrance north }
      - { mac: 00-1b-2c-3d-4e-02, ip: 192.168.10.22, name: Hall 2 }
    mask: 255.255.255.0
    gateway: 192.168.10.1
    dns: 192.168.10.1

- name: The site's own plan file, with the site's login
  lanvo.devices.configure:
    plan: /etc/lanvo/site-plan.csv
    mask: 255.255.255.0
    gateway: 192.168.10.1
    user: installer
    password: "{{ vault_camera_password }}"
  register: run

- name: Rename only
  lanvo.devices.configure:
    devices:
      - { mac: 00-1b-2c-3d-4e-03, name: Car park }

- name: Every camera of the site on DHCP, failures reported but not fatal
  lanvo.devices.configure:
    devices: "{{ site_cameras }}"
    dhcp: true
    fail_on_device_error: false
"""

RETURN = r"""
devices:
  description: One entry per listed device, in the order given.
  returned: always
  type: list
  elements: dict
  contains:
    mac:
      description: The MAC address, as C(00-1b-2c-3d-4e-5f).
      type: str
    result:
      description:
        - C(unchanged) (already as desired), C(done), C(failed), or in check mode
          C(would change).
      type: str
    reason:
      description: Why the device failed (lanvo-cli's words, such as C(refused the name (error 0x70))); empty otherwise.
      type: str
    changed:
      description: Whether the device was (or in check mode would be) changed.
      type: bool
    before:
      description: The device's settings as scanned (ip, mask, gateway, dhcp, name); empty when it was not found.
      type: dict
    after:
      description: The desired settings (with dns when it is sent).
      type: dict
    newIp:
      description: The address the device has after the run (for DHCP, the one it leased).
      type: str
  sample:
    - mac: 02-4c-56-00-00-01
      result: done
      reason: ""
      changed: true
      before: { ip: 10.77.1.1, mask: 255.255.0.0, gateway: 10.77.0.254, dhcp: false, name: Camera 0001 }
      after: { ip: 10.77.10.1, mask: 255.255.0.0, gateway: 10.77.0.254, dhcp: false, name: Door 1 }
      newIp: 10.77.10.1
failed_devices:
  description: 'The devices that failed, each as "MAC: reason".'
  returned: always
  type: list
  elements: str
  sample: ["02-4c-56-00-00-03: refused the name (error 0x70)"]
changed_count:
  description: The number of devices done (in check mode, that would change); failed ones not counted.
  returned: always
  type: int
"""

import csv
import io
import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.lanvo.devices.plugins.module_utils.lanvo_cli import (
    COMMON_ARGUMENT_SPEC,
    LanvoCli,
    PrivateDir,
    is_ipv4,
    is_netmask,
    normalise_mac,
)

# A plan file of a few thousand rows is far below this; anything larger is no plan.
MAX_PLAN_BYTES = 1 << 20
NO_GATEWAY = "0.0.0.0"


def argument_spec():
    options = dict(
        devices=dict(
            type="list",
            elements="dict",
            options=dict(
                mac=dict(type="str", required=True),
                ip=dict(type="str"),
                name=dict(type="str"),
            ),
        ),
        plan=dict(type="path"),
        mask=dict(type="str"),
        gateway=dict(type="str"),
        dns=dict(type="str"),
        dns_always=dict(type="bool", default=False),
        dhcp=dict(type="bool", default=False),
        user=dict(type="str"),
        password=dict(type="str", no_log=True),
        allow_plain_login=dict(type="bool", default=False),
        fail_on_device_error=dict(type="bool", default=True),
    )
    options.update(COMMON_ARGUMENT_SPEC)
    return options


MODULE_RULES = dict(
    mutually_exclusive=[["devices", "plan"]],
    required_one_of=[["devices", "plan"]],
    required_by=dict(gateway="mask", dns="mask"),
)


def read_plan(module, path):
    """The plan file's rows as entries of `devices`; fails the task with its line on a fault."""
    try:
        if os.path.getsize(path) > MAX_PLAN_BYTES:
            module.fail_json(msg="plan %s is larger than 1 MiB" % path)
        with open(path, "rb") as f:
            text = f.read().decode("utf-8-sig")
    except (OSError, UnicodeDecodeError) as e:
        module.fail_json(msg="plan %s cannot be read: %s" % (path, e))
    # The separator is the header's first ',' or ';' outside quotes, as lanvo-cli reads it.
    separator, quoted = ",", False
    for c in text:
        if c == '"':
            quoted = not quoted
        elif c in ",;" and not quoted:
            separator = c
            break
        elif c == "\n" and not quoted:
            break
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=separator, strict=True)
    try:
        records = [(reader.line_num, row) for row in reader]
    except csv.Error as e:
        module.fail_json(msg="plan %s line %d: %s" % (path, reader.line_num, e))
    records = [(n, r) for n, r in records if any(cell.strip() for cell in r)]
    if not records:
        module.fail_json(msg="plan %s is empty" % path)
    header = [cell.strip().lower() for cell in records[0][1]]
    if "mac" not in header:
        module.fail_json(msg="plan %s line %d: the header names no mac column" % (path, records[0][0]))
    column = dict((name, header.index(name)) for name in ("mac", "ip", "name") if name in header)
    entries, errors = [], []
    for line, row in records[1:]:
        if len(row) != len(header):
            errors.append("line %d: %d fields where the header has %d" % (line, len(row), len(header)))
            continue
        entry = dict(mac=row[column["mac"]].strip(), ip=None, name=None)
        if "ip" in column and row[column["ip"]].strip():
            entry["ip"] = row[column["ip"]].strip()
        if "name" in column and row[column["name"]] != "":
            entry["name"] = row[column["name"]]
        entry["line"] = line
        entries.append(entry)
    if errors:
        module.fail_json(msg="plan %s: %s" % (path, "; ".join(errors)))
    return entries


def desired_devices(module):
    """The listed devices, checked, with MACs in lanvo-cli's form."""
    p = module.params
    if p["plan"]:
        entries = read_plan(module, p["plan"])
        where = lambda e: "plan %s line %d" % (p["plan"], e["line"])  # noqa: E731
    else:
        entries = [dict(e) for e in p["devices"]]
        where = lambda e: "devices[%d]" % entries.index(e)  # noqa: E731
    problems, seen = [], set()
    for e in entries:
        mac = normalise_mac(e["mac"])
        if mac is None:
            problems.append("%s: '%s' is not a MAC address" % (where(e), e["mac"]))
            continue
        if mac in seen:
            problems.append("%s: %s is listed twice" % (where(e), mac))
        seen.add(mac)
        e["mac"] = mac
        if e.get("ip") is not None:
            if not is_ipv4(e["ip"]):
                problems.append("%s: '%s' is not an IPv4 address" % (where(e), e["ip"]))
            elif p["dhcp"]:
                problems.append("%s: an address for %s, but dhcp gives every device its address by DHCP"
                                % (where(e), mac))
            elif not p["mask"]:
                problems.append("%s: an address for %s needs mask" % (where(e), mac))
        name = e.get("name")
        if name is not None and (name == "" or any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in name)):
            problems.append("%s: the name of %s must be text without control characters" % (where(e), mac))
    if problems:
        module.fail_json(msg="; ".join(problems))
    return entries


def check_network_options(module):
    p = module.params
    if p["password"] is not None and ("\n" in p["password"] or "\r" in p["password"]):
        module.fail_json(msg="password: a password cannot hold a line break")
    if p["dhcp"] and (p["mask"] or p["gateway"] or p["dns"]):
        module.fail_json(msg="dhcp does not go with mask, gateway or dns")
    if p["mask"] and not is_netmask(p["mask"]):
        module.fail_json(msg="mask: '%s' is not a subnet mask" % p["mask"])
    for option in ("gateway", "dns"):
        if p[option] and (not is_ipv4(p[option]) or p[option] == "0.0.0.0"):
            module.fail_json(msg="%s: '%s' is not an IPv4 address" % (option, p[option]))
    if p["dns_always"] and not p["dns"]:
        module.fail_json(msg="dns_always needs dns")


def settings_of(row):
    return dict(ip=row.get("currentIp", ""), mask=row.get("mask"), gateway=row.get("gateway"),
                dhcp=bool(row.get("dhcp")), name=row.get("name", ""))


def plan_device(p, entry, row):
    """What one device needs: (after, readdress, rename, dns)."""
    before = settings_of(row)
    after = dict(before)
    readdress = False
    if p["dhcp"]:
        after.update(ip="(by DHCP)", mask="(by DHCP)", gateway="(by DHCP)", dhcp=True)
        readdress = not before["dhcp"]
    elif p["mask"]:
        gateway = p["gateway"] or NO_GATEWAY
        after.update(ip=entry.get("ip") or before["ip"], mask=p["mask"], gateway=gateway, dhcp=False)
        readdress = any(after[k] != before[k] for k in ("ip", "mask", "gateway", "dhcp"))
    name = entry.get("name")
    rename = name is not None and name != before["name"]
    if rename:
        after["name"] = name
    dns = bool(p["dns"]) and (readdress or rename or p["dns_always"])
    if dns:
        after["dns"] = p["dns"]
        # The DNS server travels with the address settings: a device that is only renamed is
        # given its (unchanged) settings again, so that it gets the DNS server too.
        readdress = True
    return after, readdress, rename, dns


def diff_text(settings):
    keys = ["ip", "mask", "gateway", "dhcp", "name", "dns"]
    lines = []
    for k in keys:
        if k in settings:
            v = settings[k]
            lines.append("%s: %s" % (k, str(v).lower() if isinstance(v, bool) else v))
    return "\n".join(lines) + "\n"


def configure_arguments(p, ticked, renamed, folder):
    """lanvo-cli configure's argument vector for the devices that change."""
    args = ["configure", "--format", "json"]
    if p["interface"]:
        args.append("--interface=" + p["interface"])
    if p["dhcp"]:
        args.append("--dhcp")
    elif p["mask"]:
        args.append("--mask=" + p["mask"])
        if p["gateway"]:
            args.append("--gateway=" + p["gateway"])
        if p["dns"]:
            args.append("--dns=" + p["dns"])
    if ticked and not p["dhcp"]:
        # Each readdressed device with its address pinned, as a plan file does it.
        text = io.StringIO()
        writer = csv.writer(text, lineterminator="\r\n")
        writer.writerow(["mac", "ip"])
        for mac, ip in ticked:
            writer.writerow([mac, ip])
        args.append("--plan=" + folder.write("plan.csv", text.getvalue()))
    for mac, name in renamed:
        args.append("--name=%s=%s" % (mac, name))
    if p["user"] is not None:
        args.append("--user=" + p["user"])
    if p["password"] is not None:
        args.append("--password-file=" + folder.write("password", p["password"] + "\n"))
    if p["allow_plain_login"]:
        args.append("--allow-plain-login")
    if p["dhcp"]:
        args.extend(mac for mac, _ in ticked)
    return args


def main():
    module = AnsibleModule(argument_spec=argument_spec(), supports_check_mode=True, **MODULE_RULES)
    p = module.params
    check_network_options(module)
    entries = desired_devices(module)
    cli = LanvoCli(module)
    if p["allow_plain_login"]:
        cli.require_option("--allow-plain-login", "allow_plain_login")

    rows = cli.scan(interface=p["interface"])
    if rows and not all("mask" in r and "gateway" in r and "dhcp" in r for r in rows):
        cli.too_old("its scan does not report the devices' mask, gateway and DHCP state")
    found = dict((r.get("mac"), r) for r in rows)

    results, ticked, renamed, diffs = [], [], [], []
    for e in entries:
        mac = e["mac"]
        row = found.get(mac)
        if row is None:
            results.append(dict(mac=mac, result="failed", reason="not found in the scan",
                                changed=False, before={}, after={}, newIp=""))
            continue
        after, readdress, rename, dns = plan_device(p, e, row)
        before = settings_of(row)
        changed = readdress or rename
        results.append(dict(mac=mac, result="would change" if changed else "unchanged", reason="",
                            changed=changed, before=before, after=after,
                            newIp=before["ip"]))
        if readdress:
            ticked.append((mac, after["ip"]))
        if rename:
            renamed.append((mac, after["name"]))
        if changed:
            shown = dict(before)
            if "dns" in after:
                shown["dns"] = "(cannot be read from the device)"
            diffs.append(dict(before_header=mac, after_header=mac, before=diff_text(shown),
                              after=diff_text(after)))

    sent = False
    if ticked or renamed:
        with PrivateDir(module) as folder:
            args = configure_arguments(p, ticked, renamed, folder)
            if module.check_mode:
                args.insert(1, "--dry-run")
            rc, out, err = cli.run(args)
        if rc in (0, 3) and err:
            # Notes of a run that went ahead (an address that could not be checked on the wire).
            module.warn("lanvo-cli: " + err)
        if module.check_mode:
            if rc != 0:
                module.fail_json(msg="lanvo-cli configure --dry-run refused the plan (status %d): %s"
                                 % (rc, err), rc=rc, devices=results)
        else:
            sent = rc in (0, 3)
            if rc not in (0, 3):
                # Nothing was sent (a wrong plan, a device gone since the scan, no link).
                module.fail_json(msg="lanvo-cli configure failed (status %d): %s" % (rc, err),
                                 rc=rc, devices=results)
            outcomes = dict((o.get("mac"), o) for o in cli.parse_json(out, "configure"))
            for r in results:
                if not r["changed"]:
                    continue
                o = outcomes.get(r["mac"])
                if o is None:
                    r.update(result="failed", reason="no result from lanvo-cli")
                else:
                    r.update(result=o.get("result", "failed"), reason=o.get("reason", ""),
                             newIp=o.get("newIp") or r["newIp"])

    failed = ["%s: %s" % (r["mac"], r["reason"]) for r in results if r["result"] == "failed"]
    changed_count = sum(1 for r in results if r["result"] in ("done", "would change"))
    result = dict(changed=sent or (module.check_mode and changed_count > 0), devices=results,
                  failed_devices=failed, changed_count=changed_count)
    if module._diff:
        result["diff"] = diffs
    if failed and p["fail_on_device_error"]:
        module.fail_json(msg="%d device(s) failed: %s" % (len(failed), "; ".join(failed)), **result)
    module.exit_json(msg="%d of %d device(s) %s" % (
        changed_count, len(results), "would change" if module.check_mode else "changed"), **result)


if __name__ == "__main__":
    main()
