# -*- coding: utf-8 -*-
# Shared code of the lanvo.devices modules: finding lanvo-cli on the managed host, telling
# what the installed version can do, running it without a shell and reading its JSON, and
# the strict readers of MAC addresses and IPv4 addresses that both modules use.
#
# lanvo-cli does the network work itself (the broadcast scan only works on the site's own
# network); these helpers only build its argument vector and read what it prints.
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re
import shutil
import tempfile

# The options shared by both modules (where the program is, which link to scan on).
COMMON_ARGUMENT_SPEC = dict(
    lanvo_cli=dict(type="str", default="lanvo-cli"),
    interface=dict(type="str"),
)

_MAC = re.compile(r"^[0-9a-fA-F]{1,2}([-:])[0-9a-fA-F]{1,2}(\1[0-9a-fA-F]{1,2}){4}$")
_QUAD = re.compile(r"^(0|[1-9][0-9]{0,2})(\.(0|[1-9][0-9]{0,2})){3}$")


def normalise_mac(text):
    """The MAC in lanvo-cli's own form (00-1b-2c-3d-4e-5f), or None when it is none."""
    if not isinstance(text, str) or not _MAC.match(text.strip()):
        return None
    groups = re.split(r"[-:]", text.strip().lower())
    mac = "-".join(g.rjust(2, "0") for g in groups)
    return None if mac == "00-00-00-00-00-00" else mac


def is_ipv4(text):
    """A strict dotted quad (no leading zeros, each number up to 255)."""
    if not isinstance(text, str) or not _QUAD.match(text):
        return False
    return all(int(part) <= 255 for part in text.split("."))


def is_netmask(text):
    """A dotted quad whose one bits are contiguous from the top, not 0.0.0.0."""
    if not is_ipv4(text):
        return False
    value = 0
    for part in text.split("."):
        value = (value << 8) | int(part)
    inverted = ~value & 0xFFFFFFFF
    return value != 0 and (inverted & (inverted + 1)) == 0


def _message(stderr):
    """lanvo-cli's messages, one per line, without its program prefix."""
    lines = []
    for line in (stderr or "").splitlines():
        line = line.strip()
        if line.startswith("lanvo-cli: "):
            line = line[len("lanvo-cli: "):]
        if line:
            lines.append(line)
    return "; ".join(lines)


class LanvoCli(object):
    """lanvo-cli on the managed host, as the module's options name it."""

    def __init__(self, module):
        self.module = module
        wanted = module.params["lanvo_cli"]
        if "/" in wanted:
            self.path = wanted if os.path.isfile(wanted) and os.access(wanted, os.X_OK) else None
        else:
            self.path = module.get_bin_path(wanted)
        if not self.path:
            module.fail_json(
                msg="lanvo-cli was not found at '%s' on this host: install the lanvo package "
                "or give its path in lanvo_cli" % wanted
            )
        rc, out, err = module.run_command([self.path, "--help"])
        if rc != 0 or "Usage: lanvo-cli" not in out:
            module.fail_json(
                msg="'%s' does not answer --help as lanvo-cli does (status %d): %s"
                % (self.path, rc, _message(err) or out.strip()[:200])
            )
        self.help = out
        if "configure [" not in out:
            self.too_old("it has no configure command")

    def too_old(self, why):
        self.module.fail_json(
            msg="lanvo-cli at %s is too old for the lanvo.devices collection: %s; "
            "install a newer lanvo package on this host" % (self.path, why)
        )

    def require_option(self, option, module_option):
        """Fails the task when the installed lanvo-cli does not offer `option`."""
        if option not in self.help:
            self.too_old("%s needs its option %s, which this one does not offer"
                         % (module_option, option))

    def run(self, args, data=None):
        """(status, standard output, lanvo-cli's messages) of one run, without a shell."""
        rc, out, err = self.module.run_command([self.path] + args, data=data,
                                               binary_data=False)
        return rc, out, _message(err)

    def run_json(self, args, what):
        """The parsed JSON output of a run that must succeed; fails the task otherwise."""
        rc, out, err = self.run(args)
        if rc != 0:
            self.module.fail_json(msg="lanvo-cli %s failed (status %d): %s" % (what, rc, err),
                                  rc=rc)
        return self.parse_json(out, what)

    def parse_json(self, out, what):
        try:
            return json.loads(out) if out.strip() else []
        except ValueError as e:
            self.module.fail_json(msg="lanvo-cli %s printed no JSON: %s" % (what, e))

    def scan(self, interface=None, multicast=False, workstation=False, onvif=False,
             compare=None):
        """The devices of one scan window, as lanvo-cli scan --format json lists them."""
        args = ["scan", "--format", "json"]
        if interface:
            args.append("--interface=" + interface)
        if multicast:
            args.append("--multicast")
        if workstation:
            args.append("--workstation")
        if onvif:
            self.require_option("--onvif", "onvif")
            args.append("--onvif")
        if compare:
            self.require_option("--compare", "compare")
            args.append("--compare=" + compare)
        rows = self.run_json(args, "scan")
        if not isinstance(rows, list):
            self.module.fail_json(msg="lanvo-cli scan printed JSON that is no list of devices")
        return rows


class PrivateDir(object):
    """A temporary folder only the module's user may enter, removed with what it holds.

    Passwords and plan files for one run go here, so that no other user of the host reads
    them and nothing is left behind, also when the run fails. It lies in the task's own
    temporary folder on the managed host (Ansible's remote_tmp), which Ansible removes too."""

    def __init__(self, module):
        self.module = module
        self.path = None

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="lanvo-ansible.", dir=self.module.tmpdir)
        os.chmod(self.path, 0o700)
        return self

    def write(self, name, text):
        path = os.path.join(self.path, name)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
        return False
