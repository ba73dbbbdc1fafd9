#!/usr/bin/env python3
"""relay-ctl's speed as a share of the bus's own time, against relay-bus-sim pacing bytes at the
line's rate (10 bits a byte) with a 20 ms answer delay.

apply: a plan of 30 modules (power-on channels, two scenes, input mode: four frames each) and
20 switches (Enter Settings, Write Settings, Exit Setup), at 9600 and at 115200 baud. The bus's
own time is, for every step, the request's wire time, 3.5 characters of silence, the answer
delay and the answer's wire time, summed; the figure is the wall time of the whole run over it.

scan: 247 addresses, switches and modules, with every device silent; the figure is the wall
time over the sum, for every probe, of its wire time and its time-out (the request's and the
expected answer's wire time and 200 ms).

  bench/commissioning_bench.py --ctl build-bench/bin/relay-ctl --sim build-bench/bin/relay-bus-sim
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

ANSWER_DELAY_S = 0.020
MARGIN_S = 0.200
SILENCE_BITS = 35  # 3.5 characters of 10 bits


def wire(count, baud):
    return count * 10 / baud


def plan(baud):
    lines = ["[line]", 'port = "COM1"', f"baud = {baud}", ""]
    for address in range(1, 31):
        lines += ["[[module]]", f"address = {address}", 'power_on = "1,3"',
                  'input = "rocker switch"']
        for scene in (1, 2):
            lines += ["[[module.scene]]", f"number = {scene}", f'on = "{scene},{scene + 8}"',
                      'enabled = "all"']
        lines.append("")
    for address in range(101, 121):
        lines += ["[[switch]]", f"address = {address}",
                  'keys = { 1 = "1:1", 2 = "2:3", 3 = "scene:1", 8 = "disabled" }', ""]
    return "\n".join(lines)


class Simulator:
    def __init__(self, sim, runtime, args):
        self.process = subprocess.Popen([sim, "--quiet", *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True,
                                        env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
        first = self.process.stdout.readline()
        match = re.match(r"relay-bus-sim: (COM[0-9]+) ", first)
        if not match:
            sys.exit(f"the simulator did not start: {first!r}")
        self.port = match.group(1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


def run_ctl(ctl, runtime, args):
    started = time.monotonic()
    done = subprocess.run([ctl, *args, "--json"], capture_output=True, text=True,
                          env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
    wall = time.monotonic() - started
    steps = [json.loads(line) for line in done.stdout.splitlines() if '"outcome"' in line]
    return done.returncode, wall, steps


def apply_figure(ctl, sim, baud):
    with tempfile.TemporaryDirectory() as runtime:
        site = os.path.join(runtime, "site.toml")
        with open(site, "w") as f:
            f.write(plan(baud))
        with Simulator(sim, runtime, ["--plan", site, "--paced", "--answer-delay", "20"]) as bus:
            status, wall, steps = run_ctl(ctl, runtime, ["apply", site, "--port", bus.port])
    bus_time = 0.0
    for step in steps:
        sent = len(step["sent"].split())
        answer = len(step["answer"].split()) if step["answer"] else 0
        bus_time += wire(sent, baud) + SILENCE_BITS / baud + ANSWER_DELAY_S + wire(answer, baud)
    retried = sum(step["attempts"] - 1 for step in steps)
    answered = sum(step["outcome"] == "answered" for step in steps)
    note = f"{len(steps)} steps, {answered} answered, {retried} retries, exit {status}"
    return wall, bus_time, note


def scan_figure(ctl, sim, baud):
    with tempfile.TemporaryDirectory() as runtime:
        with Simulator(sim, runtime, ["--modules", "1", "--switches", "1", "--silent", "1"]) as bus:
            status, wall, _ = run_ctl(ctl, runtime,
                                      ["scan", "--port", bus.port, "--bauds", str(baud)])
    probes = 0.0
    for address in range(1, 248):
        # Read Settings (9 bytes, a 24-byte answer); a read of three registers (8, 11).
        for request, answer in ((9, 24), (8, 11)):
            probes += wire(request, baud) + wire(request + answer, baud) + MARGIN_S
    return wall, probes, f"494 probes, exit {status}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctl", required=True)
    parser.add_argument("--sim", required=True)
    args = parser.parse_args()
    rows = []
    for baud, target in ((9600, 1.15), (115200, 1.5)):
        wall, bus, note = apply_figure(args.ctl, args.sim, baud)
        rows.append((f"relay-ctl apply, 30 modules and 20 switches, {baud} baud, paced, "
                     f"20 ms answer delay", wall, bus, target, note))
    wall, bus, note = scan_figure(args.ctl, args.sim, 9600)
    rows.append(("relay-ctl scan of 247 addresses, nothing answering, 9600 baud", wall, bus,
                 1.1, note))
    failed = False
    for name, wall, bus, target, note in rows:
        ratio = wall / bus
        failed = failed or ratio > target
        print(f"| {name} | {ratio:.3f}x the bus's own time ({wall:.2f} s against {bus:.2f} s) "
              f"| target at most {target}x; {note} |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
