#!/usr/bin/env python3
"""The console beside CuteCom (hex output on) on the same paced random streams into a
pseudo-terminal each program has open, and the Windows console under Wine on a pseudo-terminal
that Wine's port table presents as a COM port. CPU time (the scheduler's count of every thread) and RSS are read from /proc; each program
runs on a private Xvfb display (whose own CPU is counted for none of them).

For every program and stream: the port is opened, the idle floor (CPU with the port open and no
traffic) is read, then the stream runs and CPU above that floor is reported per MiB received,
beside the total. The console's log is read back at the end (Linux: select-all and copy with the
keyboard, the clipboard read with xclip; Wine: WM_GETTEXT through window-probe.exe) and compared
byte for byte with the stream. Runs alternate between the programs; medians are reported.

  bench/stream_compare.py [--seconds 60] [--runs 3] [--idle 20] [--streams long,medium,short]
                          [--programs console,cutecom,wine]
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.sysconf("SC_PAGE_SIZE")
QUIET = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
# name: (bytes a chunk, chunks a second, what it stands for): one chunk per 10 ms poll
STREAMS = {
    "long": (920, 100.17, "920-byte reads, 92,160 B/s (a full 921600-baud line)"),
    "medium": (115, 100.17, "115-byte reads, 11,520 B/s (a full 115200-baud line)"),
    "short": (8, 100, "8-byte reads, 100 a second"),
}


def cpu_seconds(pids):
    """CPU time of every thread of the processes, from the scheduler's own count in
    nanoseconds: the tick-based count of /proc/<pid>/stat is too coarse for a program that
    uses a percent of a core."""
    total = 0
    for pid in pids:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
            except OSError:
                pass  # a thread that ended meanwhile
    return total / 1e9


def rss_bytes(pids):
    return sum(int(open(f"/proc/{pid}/statm").read().split()[1]) * PAGE for pid in pids)


def wait_for(what, condition, seconds=90):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.1)
    raise RuntimeError(what)


class Display:
    """A private X server for the whole comparison. It never resets: a server resets when its
    last client goes, and a program that connects meanwhile fails to start."""

    def __enter__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        # The display number, then a newline, written apart: the server dies if the pipe closes
        # between the two.
        number = b""
        while not number.endswith(b"\n"):
            number += os.read(read, 64)
        self.name = ":" + number.decode().strip()
        os.close(read)
        return self

    def __exit__(self, *_):
        self.xvfb.kill()
        self.xvfb.wait()


class Pty:
    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def run_stream(master, chunk, per_second, seconds, seed):
    """Writes `chunk` random bytes `per_second` times a second, on the clock (a writer that fell
    behind catches up; a full pseudo-terminal makes it wait). Returns the bytes and the seconds
    it took."""
    rnd = random.Random(seed)
    chunks = int(seconds * per_second)
    sent = bytearray()
    start = time.monotonic()
    for k in range(chunks):
        delay = start + k / per_second - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        data = rnd.randbytes(chunk)
        view = memoryview(data)
        while view:
            view = view[os.write(master, view):]
        sent += data
    return bytes(sent), time.monotonic() - start


def hex_bytes(text):
    """The bytes of the log's received lines, in order (port lines skipped)."""
    out = bytearray()
    for line in text.splitlines():
        if line.startswith("port "):
            continue
        out += bytes.fromhex("".join(re.findall(r"[0-9A-F]{2}", line)))
    return bytes(out)


def lost(sent, shown):
    matched = 0
    while matched < len(sent) and matched < len(shown) and sent[matched] == shown[matched]:
        matched += 1
    return len(sent) - matched


def park_pointer(env):
    """Moves the pointer off every window once the port is open, as it rests while someone reads
    the log. Under Wine a pointer resting on a button costs a round trip to the Wine server
    every 10 ms (Wine polls the pointer for the button's hover), which is Wine's, not ours."""
    xdotool("mousemove", "1279", "1023", env=env)


def xdotool(*args, env):
    return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                          text=True).stdout.strip()


class LinuxConsole:
    name = "relay-console"

    def __init__(self, bin_dir, work, display):
        self.bin_dir, self.work, self.display = bin_dir, work, display

    def start(self, pty):
        runtime = tempfile.mkdtemp(dir=self.work)
        os.chmod(runtime, 0o700)
        os.makedirs(f"{runtime}/serialcomm", mode=0o700)
        os.symlink(pty.path, f"{runtime}/serialcomm/com90")
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=runtime,
                        QT_QPA_PLATFORM="xcb")
        ports = subprocess.run([f"{self.bin_dir}/relay-bus-sim", "--list-ports"], env=self.env,
                               capture_output=True, text=True, check=True).stdout.split("\n")
        row = [p.split(" ")[0] for p in ports].index("COM90")
        self.process = subprocess.Popen([f"{self.bin_dir}/relay-console"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the console's window did not open",
                 lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                         str(self.process.pid)], env=self.env,
                                        capture_output=True).returncode == 0)
        time.sleep(1)
        # The console's window, not the log's own (a window too, on X11): the largest.
        windows = xdotool("search", "--onlyvisible", "--pid", str(self.process.pid),
                          env=self.env).split()
        self.window = max(windows, key=lambda w: area(xdotool("getwindowgeometry", w,
                                                               env=self.env)))
        # Pick COM90 with the keys in the port box's field, then press start.
        xdotool("mousemove", "--window", self.window, "110", "26", "click", "1", env=self.env)
        for _ in range(row + 1):
            xdotool("key", "Down", env=self.env)
        xdotool("mousemove", "--window", self.window, "41", "84", "click", "1", env=self.env)
        wait_for("the console did not open COM90", lambda: has_open(self.process.pid, pty.path))
        park_pointer(self.env)
        return [self.process.pid]

    def log_text(self):
        # Select all and copy, as a user does, then read the clipboard.
        xdotool("mousemove", "--window", self.window, "390", "55", "click", "1", env=self.env)
        xdotool("key", "ctrl+a", "ctrl+c", env=self.env)
        time.sleep(0.5)
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                              capture_output=True, check=True, timeout=120).stdout.decode()

    def stop(self):
        self.process.kill()
        self.process.wait()


class WineConsole:
    name = "relay-console.exe (Wine)"

    def __init__(self, bin_dir, work, display):
        self.bin_dir, self.work, self.display = bin_dir, work, display
        self.env = dict(os.environ, DISPLAY=display, WINEPREFIX=f"{ROOT}/build-bench/wine",
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        if not os.path.exists(f"{self.env['WINEPREFIX']}/system.reg"):
            subprocess.run(["wineboot", "-i"], env=self.env, **QUIET)
            subprocess.run(["wineserver", "-w"], env=self.env)

    def wine(self, *args):
        # Output through a file: Wine's services, started by whichever call comes first, keep
        # a pipe open for as long as they run.
        with tempfile.TemporaryFile() as out:
            subprocess.run(["wine", *args], env=self.env, stdout=out, stderr=subprocess.DEVNULL,
                           timeout=120)
            out.seek(0)
            return out.read().decode(errors="replace").replace("\r", "")

    def probe(self, *args):
        return self.wine(f"{self.bin_dir}/window-probe.exe", *args)

    def start(self, pty):
        subprocess.run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM5", "/d",
                        pty.path, "/f"], env=self.env, **QUIET)
        subprocess.run(["wineserver", "-k"], env=self.env, **QUIET)
        subprocess.run(["wineserver", "-w"], env=self.env, **QUIET)
        self.server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ports = self.wine(f"{self.bin_dir}/list-com-ports.exe").split("\n")
        row = [p.split(" ")[0] for p in ports].index("COM5")
        self.process = subprocess.Popen(["wine", "relay-console.exe"], cwd=self.bin_dir,
                                        env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_for("the Windows console did not open", lambda: self.probe("frame") != "")
        self.pid = next(int(p) for p in os.listdir("/proc") if p.isdigit() and
                        "relay-console.exe" in read_text(f"/proc/{p}/cmdline") and
                        f"WINEPREFIX={self.env['WINEPREFIX']}" in read_text(f"/proc/{p}/environ")
                        and not read_text(f"/proc/{p}/cmdline").startswith("wine\0"))
        for query in (["arrow", "组合框_串口"], ["item", "组合框_串口", str(row)],
                      ["centre", "按钮_开关端口"]):
            x, y = self.probe(*query).split()
            subprocess.run(["xdotool", "mousemove", x, y, "click", "1"], env=self.env, check=True)
            time.sleep(0.5)
        wait_for("the Windows console did not open COM5",
                 lambda: "port opened: COM5" in self.probe("text", "编辑框_显示"))
        park_pointer(self.env)
        return [self.pid, self.server.pid]

    def log_text(self):
        return self.probe("text", "编辑框_显示")

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, **QUIET)
        self.process.wait()
        self.server.wait()


class CuteCom:
    name = "CuteCom (hex output)"

    def __init__(self, bin_dir, work, display):
        self.work, self.display = work, display

    def start(self, pty):
        home = tempfile.mkdtemp(dir=self.work)
        os.makedirs(f"{home}/.config/CuteCom")
        # CuteCom closes a port it cannot list (a pseudo-terminal) unless reconnection is off.
        open(f"{home}/.config/CuteCom/CuteCom5.conf", "w").write(
            "[sessions]\n1\\BaudRate=921600\n1\\DataBits=8\n1\\Device=" + pty.path +
            "\n1\\FlowControl=0\n1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n"
            "1\\autoReconnect=false\n1\\name=Default\n1\\showCtrlCharacters=false\n"
            "1\\showTimestamp=false\nsize=1\n")
        self.env = dict(os.environ, DISPLAY=self.display, HOME=home, QT_QPA_PLATFORM="xcb")
        self.process = subprocess.Popen(["cutecom"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        window = xdotool("search", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
                         env=self.env).split()[0]
        time.sleep(1)
        xdotool("mousemove", "--window", window, "101", "640", "click", "1", env=self.env)  # Hex
        time.sleep(0.5)
        xdotool("mousemove", "--window", window, "50", "43", "click", "1", env=self.env)  # Open
        wait_for("CuteCom did not open the port", lambda: has_open(self.process.pid, pty.path))
        park_pointer(self.env)
        return [self.process.pid]

    def log_text(self):
        return None

    def stop(self):
        self.process.kill()
        self.process.wait()


class BarePoll:
    name = "a bare 10 ms poll"

    def __init__(self, bin_dir, work, display):
        self.bin_dir = bin_dir

    def start(self, pty):
        self.process = subprocess.Popen([f"{self.bin_dir}/bare_poll", pty.path])
        wait_for("bare_poll did not start", lambda: has_open(self.process.pid, pty.path))
        return [self.process.pid]

    def stop(self):
        self.process.kill()
        self.process.wait()


def area(geometry):
    width, height = re.search(r"Geometry: (\d+)x(\d+)", geometry).groups()
    return int(width) * int(height)


def read_text(path):
    try:
        return open(path, "rb").read().decode(errors="replace")
    except OSError:
        return ""


def has_open(pid, path):
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}") == path for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


def measure(program, stream, args, seed):
    """One run: idle floor, then the stream. A dict of figures."""
    pty = Pty()
    try:
        pids = program.start(pty)
        time.sleep(3)  # start-up work settles
        c0 = cpu_seconds(pids)
        time.sleep(args.idle)
        idle = (cpu_seconds(pids) - c0) / args.idle
        result = {"idle": idle}
        if stream is None:
            return result
        chunk, per_second = STREAMS[stream][0], STREAMS[stream][1]
        rss0, c0, t0 = rss_bytes(pids), cpu_seconds(pids), time.monotonic()
        sent, took = run_stream(pty.master, chunk, per_second, args.seconds, seed)
        time.sleep(2)  # the rest shows
        wall = time.monotonic() - t0
        cpu = cpu_seconds(pids) - c0
        mib = len(sent) / 2**20
        result.update(total=cpu / mib, above=(cpu - idle * wall) / mib, rate=len(sent) / took,
                      paced=chunk * per_second, rss=(rss_bytes(pids) - rss0) / len(sent),
                      core=100 * cpu / wall)
        text = program.log_text()
        if text is not None:
            result["lost"] = lost(sent, hex_bytes(text))
        return result
    finally:
        program.stop()
        pty.close()


def row(figure, value, note=""):
    print(f"| {figure} | {value} | {note} |", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--idle", type=float, default=20)
    parser.add_argument("--streams", default="long,medium,short")
    parser.add_argument("--programs", default="console,cutecom,wine")
    parser.add_argument("--bin", default=f"{ROOT}/build-bench/bin")
    parser.add_argument("--windows-bin", default=f"{ROOT}/build-windows/bin")
    args = parser.parse_args()
    wanted = args.programs.split(",")
    kinds = {"console": (LinuxConsole, args.bin), "cutecom": (CuteCom, args.bin),
             "wine": (WineConsole, args.windows_bin)}
    if "cutecom" in wanted and shutil.which("cutecom") is None:
        wanted.remove("cutecom")
        row("CuteCom", "not installed")

    failed = False
    work = tempfile.mkdtemp()
    try:
        with Display() as display:
            make = lambda kind: kinds[kind][0](kinds[kind][1], work, display.name)
            # The idle floors, alternately, beside the least any 10 ms poll costs here.
            floors = {}
            for run in range(args.runs):
                order = ["bare"] + [k for k in ("console", "wine") if k in wanted]
                for kind in order if run % 2 == 0 else reversed(order):
                    program = BarePoll(args.bin, work, display.name) if kind == "bare" else make(kind)
                    floors.setdefault(kind, []).append(measure(program, None, args, 0)["idle"])
            names = {"bare": "a bare 10 ms poll (bench/bare_poll.c)", "console": "relay-console",
                     "wine": "relay-console.exe under Wine, with its Wine server"}
            for kind, values in floors.items():
                row(f"idle floor, port open, no traffic: {names[kind]}",
                    f"{100 * statistics.median(values):.2f}% of a core",
                    "runs: " + ", ".join(f"{100 * v:.2f}%" for v in values) +
                    ("; target <= 0.3%" if kind == "console" else ""))

            for stream in args.streams.split(","):
                peers = [k for k in ("console", "cutecom") if k in wanted]
                if "wine" in wanted and stream != "short":
                    peers.append("wine")
                results = {k: [] for k in peers}
                for run in range(args.runs):
                    for kind in peers if run % 2 == 0 else reversed(peers):
                        results[kind].append(measure(make(kind), stream, args, run))
                failed |= report(stream, results, args)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


def report(stream, results, args):
    """Prints the stream's rows; true when one of our consoles lost bytes or fell behind."""
    label = f"{STREAMS[stream][2]}, {args.seconds:.0f} s, median of {args.runs}"
    med = {k: {f: statistics.median(r[f] for r in rs) for f in rs[0]} for k, rs in results.items()}
    peer = med.get("cutecom")
    for kind, m in med.items():
        name = {"console": "relay-console", "cutecom": "CuteCom 0.51",
                "wine": "relay-console.exe (Wine, with its Wine server)"}[kind]
        note = f"total {m['total']:.3f} s/MiB, {m['core']:.1f}% of a core; achieved " \
               f"{m['rate']:.0f} of {m['paced']:.0f} B/s; RSS +{m['rss']:.1f} B per received byte"
        if "lost" in m:
            note += f"; lost {max(r['lost'] for r in results[kind])} bytes (worst run)"
        if peer and kind != "cutecom":
            note += f"; {m['above'] / peer['above']:.3f} of CuteCom's"
        row(f"{label}: {name}, CPU above its idle floor", f"{m['above']:.3f} s/MiB", note)
    return any(r.get("lost", 0) > 0 or r["rate"] < 0.99 * r["paced"]
               for kind, rs in results.items() if kind != "cutecom" for r in rs)


if __name__ == "__main__":
    sys.exit(main())
