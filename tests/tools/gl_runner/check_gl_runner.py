#!/usr/bin/env python3
"""The GL test runner starts its X server on a display from 1000 up, which
the program it runs is given; runners that start while another's server is
up each get a display of their own."""
import os
import subprocess
import sys

RUNNER = sys.argv[1]
FIRST = 1000


def display_number(text):
    text = text.strip()
    if not text.startswith(":"):
        raise AssertionError("no display given: %r" % text)
    return int(text[1:].split(".")[0])


def run(command, force=False):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    if force:
        env["QOV_FORCE_XVFB"] = "1"
    done = subprocess.run([RUNNER, "sh", "-c", command], env=env, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError("runner failed (%d): %s" % (done.returncode, done.stderr))
    return done.stdout.split()


def one_server():
    (shown,) = run('echo "$DISPLAY"')
    number = display_number(shown)
    assert number >= FIRST, "display %d is among the hand-picked numbers" % number


def servers_up_at_once():
    # The inner runner starts while the outer one's server is up.
    inner = 'QOV_FORCE_XVFB=1 "%s" sh -c \'echo "$DISPLAY"\'' % RUNNER
    outer, nested = run('echo "$DISPLAY"; ' + inner)
    a, b = display_number(outer), display_number(nested)
    assert a >= FIRST and b >= FIRST, (a, b)
    assert a != b, "both servers on :%d" % a


CASES = [("one server", one_server), ("servers up at once", servers_up_at_once)]

failed = 0
for name, case in CASES:
    try:
        case()
        print("ok   %s" % name)
    except AssertionError as e:
        failed += 1
        print("FAIL %s: %s" % (name, e))
sys.exit(1 if failed else 0)
