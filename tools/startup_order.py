#!/usr/bin/env python3
"""Writes src/main/startup_order.ld: the functions the program runs while it starts, placed
together at the front of its code.

The kernel maps a program's code 64 KB around every page it first runs, so start-up code spread
over the whole executable makes nearly all of it resident. Grouped, only the group and what later
use touches is. Run after the start-up path changes much (a stale list only groups less):

    tools/startup_order.py build/release

It relinks the program without the list, runs it under valgrind's callgrind, signed in to the dev
service under an Xvfb of its own, for --seconds, lists every function of the executable that ran,
and relinks. Needs valgrind, Xvfb and dbus-daemon.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HEADER = """\
/* The functions the program runs while it starts, first in its code; written by
   tools/startup_order.py. A function missing here only lands with the rest. */
SECTIONS
{
  .text.startup_order :
  {
"""
FOOTER = """\
  }
}
INSERT BEFORE .text;
"""


def spawn_for_line(args):
    """Starts `args` and returns the process and the first line it prints."""
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline().strip()
    if not line:
        sys.exit(f"startup_order: {args[0]} printed nothing")
    return process, line


def profile(build, seconds, out):
    home = tempfile.mkdtemp(prefix="velmora-order-")
    env = dict(os.environ, HOME=home)
    for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                 "QT_QPA_PLATFORM"):
        env.pop(name, None)
    server, display = spawn_for_line(["Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp"])
    env["DISPLAY"] = ":" + display
    bus, address = spawn_for_line(["dbus-daemon", "--session", "--nofork", "--print-address=1"])
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    service, url = spawn_for_line([os.path.join(build, "tools/dev-service/velmora-dev-service"),
                                   "--port", "0", "--key", "dev-key"])
    env["VELMORA_URL"] = url
    env["VELMORA_API_KEY"] = "dev-key"
    try:
        program = subprocess.Popen(
            ["valgrind", "--tool=callgrind", "--demangle=no", "--dump-instr=no",
             "--callgrind-out-file=" + out,
             os.path.abspath(os.path.join(build, "src/velmora-desktop"))],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        program.send_signal(signal.SIGINT)
        program.wait(timeout=120)
    finally:
        for process in (service, bus, server):
            process.terminate()
            process.wait()
        subprocess.run(["rm", "-rf", home])


def relink(build):
    subprocess.run(["cmake", "--build", build, "--target", "velmora-desktop"], check=True,
                   stdout=subprocess.DEVNULL)


def functions_run(callgrind_out, executable):
    """The executable's functions that ran, in the order callgrind first lists them."""
    objects, functions = {}, {}
    current, seen, order = None, set(), []
    entry = re.compile(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$")
    with open(callgrind_out) as f:
        for line in f:
            m = entry.match(line.rstrip("\n"))
            if not m:
                continue
            kind, number, name = m.groups()
            if kind in ("ob", "cob"):
                if name:
                    objects[number] = name
                if kind == "ob":
                    current = objects.get(number)
                continue
            if name:
                functions[number] = name
            if kind != "fn" or current is None or os.path.realpath(current) != executable:
                continue
            symbol = re.sub(r"'\d+$", "", functions.get(number, ""))
            # Static initialisers sit together in .text.startup already; names with other
            # characters are callgrind's own ("0x…", "(below main)").
            if symbol.startswith("_GLOBAL__sub_I") or not re.fullmatch(r"[A-Za-z0-9_.$]+", symbol):
                continue
            if symbol not in seen:
                seen.add(symbol)
                order.append(symbol)
    return order


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a release build folder, e.g. build/release")
    parser.add_argument("--seconds", type=int, default=60,
                        help="how long the program runs under callgrind (it runs ~50x slower)")
    parser.add_argument("--output", default=os.path.join(os.path.dirname(__file__), "..", "src",
                                                         "main", "startup_order.ld"))
    args = parser.parse_args()
    executable = os.path.realpath(os.path.join(args.build, "src/velmora-desktop"))
    # Profiled unordered: valgrind names only the functions in the section called .text.
    with open(args.output) as f:
        previous = f.read()
    with open(args.output, "w") as f:
        f.write(HEADER + FOOTER)
    try:
        relink(args.build)
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "callgrind.out")
            profile(args.build, args.seconds, out)
            symbols = functions_run(out, executable)
        if len(symbols) < 100:
            sys.exit(f"startup_order: only {len(symbols)} functions ran; is it a release build?")
    except BaseException:
        with open(args.output, "w") as f:
            f.write(previous)
        raise
    with open(args.output, "w") as f:
        f.write(HEADER)
        for symbol in symbols:
            f.write(f"    *(.text.{symbol})\n")
            # A complete constructor or destructor is an alias of the base one, which is the one
            # with a section of its own.
            base = re.sub(r"([CD])1([EI])", r"\g<1>2\2", symbol)
            if base != symbol:
                f.write(f"    *(.text.{base})\n")
        f.write(FOOTER)
    relink(args.build)
    print(f"startup_order: {len(symbols)} functions in {os.path.relpath(args.output)}")


if __name__ == "__main__":
    main()
