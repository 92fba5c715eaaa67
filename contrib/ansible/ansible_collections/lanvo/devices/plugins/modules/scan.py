#!/usr/bin/python
# -*- coding: utf-8 -*-
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: scan
short_description: List the video devices of a site by running lanvo-cli scan on its PC
version_added: "0.1.0"
description:
  - Runs C(lanvo-cli scan --format json) on the managed host, the site's PC in the devices'
    network, where the broadcast scan reaches the devices, and returns every device found.
  - One scan window takes about 2.2 seconds. The scan only reads; it changes nothing on
    any device, so the module never reports C(changed) and runs in check mode too.
  - With C(compare) the module also returns what changed since a saved site file.
options:
  interface:
    description:
      - Scan on this network link of the managed host only (for example C(eth1)).
      - By default the scan goes out on every link that is up, can broadcast and has an
        IPv4 address.
    type: str
  multicast:
    description:
      - Send the scan request to the devices' multicast group instead of the broadcast
        address.
    type: bool
    default: false
  workstation:
    description:
      - Also list the managed host's own row (C(Workstation), class 4097) first.
    type: bool
    default: false
  onvif:
    description:
      - Also look for ONVIF devices (C(lanvo-cli scan --onvif)), as the Lanvo window does by
        default. Each row then carries its C(protocols). A device that speaks both stays
        one row; an ONVIF-only device gets its own row, without a firmware version.
      - On by default, so that the list holds every camera of the site, also those of
        other makes. Set it to C(false) for the ZEB+ devices only, or with a lanvo-cli that
        has no C(scan --onvif) (with one that old and this option on, the task fails and
        says so).
    type: bool
    default: true
  compare:
    description:
      - A site file on the managed host (a saved site, or the output of an earlier
        C(lanvo-cli scan --format json)). Each device then carries its C(changes) since that
        file, devices missing since then are listed too, and C(changes) holds the devices
        that changed.
      - Needs a lanvo-cli that offers C(scan --compare); with an older one the task fails
        and says so.
    type: path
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
  - Supports check mode; the scan is the same in both modes.
author:
  - Lanvo developers
"""

EXAMPLES = r"""
- name: List the devices of each site
  lanvo.devices.scan:
    interface: eth1
  register: found

- name: Show the names and addresses
  ansible.builtin.debug:
    msg: "{{ found.devices | map(attribute='name') | zip(found.devices | map(attribute='currentIp')) | list }}"

- name: What changed since the last visit
  lanvo.devices.scan:
    compare: /var/lib/lanvo/site.json
  register: visit

- name: Fail when a camera is missing
  ansible.builtin.assert:
    that: visit.changes | selectattr('changes', 'contains', 'missing') | list | length == 0
"""

RETURN = r"""
devices:
  description:
    - Every device the scan found, in the order they answered, as lanvo-cli lists them.
    - With C(compare), also the devices missing since the site file, each with its
      C(changes).
  returned: always
  type: list
  elements: dict
  sample:
    - name: Camera 0001
      type: NVX Dome 2100
      currentIp: 10.77.1.1
      mac: 02-4c-56-00-00-01
      version: 01.23.06
      httpPort: 80
      httpsPort: 443
      zebPort: 1756
      deviceClass: 2
      mask: 255.255.0.0
      gateway: 10.77.0.254
      dhcp: false
      protocols: [zeb+, onvif]
  contains:
    name:
      description: The device's name.
      type: str
    type:
      description: The device's type.
      type: str
    currentIp:
      description: The address the device reports.
      type: str
    mac:
      description: The MAC address, as C(00-1b-2c-3d-4e-5f).
      type: str
    version:
      description: The firmware version.
      type: str
    httpPort:
      description: The HTTP port.
      type: int
    httpsPort:
      description: The HTTPS port.
      type: int
    zebPort:
      description: The ZEB+ port.
      type: int
    deviceClass:
      description: The device class number.
      type: int
    mask:
      description: The subnet mask the device reports (C(0.0.0.0) when it reports none).
      type: str
    gateway:
      description: The gateway the device reports (C(0.0.0.0) when none).
      type: str
    dhcp:
      description: Whether the device takes its address by DHCP.
      type: bool
    protocols:
      description:
        - With C(onvif) only, the protocols the device answered (C(zeb+), C(onvif), or both).
      type: list
      elements: str
    changes:
      description:
        - With C(compare) only, what changed since the site file (C(new), C(missing),
          C(moved), C(renamed), C(firmware), C(replaced)); empty when nothing did.
      type: list
      elements: str
changes:
  description: With C(compare), the devices whose C(changes) are not empty.
  returned: when compare is given
  type: list
  elements: dict
count:
  description: The number of devices found (devices missing since the site file not counted).
  returned: always
  type: int
  sample: 12
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.lanvo.devices.plugins.module_utils.lanvo_cli import (
    COMMON_ARGUMENT_SPEC,
    LanvoCli,
)


def argument_spec():
    options = dict(
        multicast=dict(type="bool", default=False),
        workstation=dict(type="bool", default=False),
        onvif=dict(type="bool", default=True),
        compare=dict(type="path"),
    )
    options.update(COMMON_ARGUMENT_SPEC)
    return options


def main():
    module = AnsibleModule(argument_spec=argument_spec(), supports_check_mode=True)
    p = module.params
    cli = LanvoCli(module)
    rows = cli.scan(interface=p["interface"], multicast=p["multicast"],
                    workstation=p["workstation"], onvif=p["onvif"],
                    compare=p["compare"])
    result = dict(changed=False, devices=rows,
                  count=sum(1 for r in rows if "missing" not in (r.get("changes") or [])))
    if p["compare"]:
        result["changes"] = [r for r in rows if r.get("changes")]
    module.exit_json(**result)


if __name__ == "__main__":
    main()
