#!/usr/bin/env python3
"""Runs a command whose pkexec asks polkit, with Debian's pkttyagent answering for it.

    tty-agent.py ANSWER TRANSCRIPT -- COMMAND [ARGS...]

ANSWER is "password:TEXT" (typed at every password prompt) or "cancel" (Ctrl+D at the
first prompt: pkttyagent reads the password with the terminal's signal keys off, so an end
of input is how its user gives up; the agent then ends, and polkit refuses). pkttyagent registers for the command's process before the command starts (the
command is exec'd in a process whose id the agent was given), runs on a terminal of its own
(a pseudo-terminal: it reads the password from its terminal, not from a pipe), and its
transcript is written to TRANSCRIPT. The exit status is the command's, 124 when it did not
end within 90 s; the command's own output goes to standard output.
Run it as the user who authenticates.
"""
import os
import pty
import select
import signal
import sys
import termios
import time

PROMPT_WAIT = 30.0
COMMAND_WAIT = 90.0


def echoing(master):
    """Whether the terminal echoes what is typed (the master side reads the terminal's
    settings)."""
    try:
        return bool(termios.tcgetattr(master)[3] & termios.ECHO)
    except termios.error:
        return True


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.exit(__doc__)
    answer, transcript_path, command = sys.argv[1], sys.argv[2], sys.argv[4:]

    # The command's process, held until the agent is registered for it.
    go_read, go_write = os.pipe()
    command_pid = os.fork()
    if command_pid == 0:
        os.close(go_write)
        if os.read(go_read, 1) != b"g":
            os._exit(125)
        os.close(go_read)
        os.execvp(command[0], command)
    os.close(go_read)

    # pkttyagent closes --notify-fd once it is registered.
    ready_read, ready_write = os.pipe()
    os.set_inheritable(ready_write, True)
    agent_pid, master = pty.fork()
    if agent_pid == 0:
        os.close(ready_read)
        os.execvp("pkttyagent", ["pkttyagent", "--process", str(command_pid),
                                 "--notify-fd", str(ready_write)])
    os.close(ready_write)

    transcript = b""

    def pump(timeout):
        nonlocal transcript
        ready, _, _ = select.select([master], [], [], timeout)
        if master in ready:
            try:
                data = os.read(master, 4096)
            except OSError:  # the agent closed its terminal
                return False
            transcript += data
            return bool(data)
        return True

    status = 124
    try:
        end = time.monotonic() + PROMPT_WAIT
        registered = False
        while not registered and time.monotonic() < end:
            ready, _, _ = select.select([ready_read, master], [], [], 0.5)
            if ready_read in ready:
                registered = os.read(ready_read, 1) == b""
            if master in ready:
                pump(0)
        if not registered:
            transcript += b"\n[tty-agent: pkttyagent did not register within 30 s]\n"
            os.kill(command_pid, signal.SIGKILL)
            os.waitpid(command_pid, 0)
            return 125
        os.write(go_write, b"g")
        os.close(go_write)

        answered = 0
        end = time.monotonic() + COMMAND_WAIT
        while time.monotonic() < end:
            done, code = os.waitpid(command_pid, os.WNOHANG)
            if done:
                status = os.waitstatus_to_exitcode(code)
                break
            if not pump(0.1):
                time.sleep(0.1)  # the agent has gone; only the command is awaited
                continue
            # One answer per prompt: the text after the last answer asks again. The agent
            # turns its terminal's echo off, discarding what was typed before, once it reads:
            # the answer goes in only then.
            if transcript.count(b"Password:") > answered and not echoing(master):
                answered += 1
                if answer == "cancel":
                    os.write(master, b"\x04")
                elif answer.startswith("password:"):
                    os.write(master, answer[len("password:"):].encode() + b"\n")
        else:
            os.kill(command_pid, signal.SIGKILL)
            os.waitpid(command_pid, 0)
        pump(0.2)
    finally:
        try:
            os.kill(agent_pid, signal.SIGTERM)
            os.waitpid(agent_pid, 0)
        except OSError:
            pass
        with open(transcript_path, "wb") as f:
            f.write(transcript)
    return status


if __name__ == "__main__":
    sys.exit(main())
