#!/usr/bin/python3
"""relay-gateway's speed as a share of the bus's own time, against relay-bus-sim pacing bytes at
the line's rate (10 bits a byte) with a 20 ms answer delay, and a Mosquitto broker of its own on
a free port of 127.0.0.1.

- one set: from a `set` published to its state published, median and 99th percentile over 40
  sets, beside a bare publish-subscribe round trip on the same broker; the bus's time of the
  exchange is the control frame's wire time (13 bytes), 3.5 characters of silence, the answer
  delay and the answer's wire time (8 bytes);
- sixteen sets for one module published at once: the frames on the line and the time to the
  last state, in exchanges;
- 480 sets over 30 modules published at once: the time to the last state over 30 exchanges;
- idle: CPU over 10 s and RSS of the gateway beside bare_poll, a process that polls the same
  kind of line every 10 ms and does nothing else.

  bench/gateway_bench.py --gateway build-bench/bin/relay-gateway --sim build-bench/bin/relay-bus-sim \
      --bare-poll build-bench/bin/bare_poll
Runs with Debian's python3-paho-mqtt (/usr/bin/python3).
"""
import argparse
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import paho.mqtt.client as mqtt

ANSWER_DELAY_S = 0.020
SILENCE_BITS = 35
CONTROL_BYTES = 13
ANSWER_BYTES = 8
TICKS = os.sysconf("SC_CLK_TCK")


def exchange_time(baud):
    return ((CONTROL_BYTES + ANSWER_BYTES) * 10 + SILENCE_BITS) / baud + ANSWER_DELAY_S


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Peer:
    """Subscribes to everything and notes when each (topic, payload) arrives."""

    def __init__(self, port, topics):
        self.seen = []
        self.lock = threading.Condition()
        self.client = mqtt.Client()
        self.client.on_message = self.on_message
        self.client.connect("127.0.0.1", port)
        # Our own packets leave at once, so that the figure is the gateway's, not Nagle's.
        self.client.socket().setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # Only what is waited for: a broker holds a small message back behind the client's
        # delayed acknowledgement of the one before (Nagle), which would be measured instead.
        self.client.subscribe([(topic, 1) for topic in topics])
        self.client.loop_start()
        time.sleep(0.3)

    def on_message(self, _client, _userdata, message):
        with self.lock:
            self.seen.append((time.monotonic(), message.topic, message.payload.decode()))
            self.lock.notify_all()

    def wait(self, match, since, timeout=30):
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for at, topic, payload in self.seen:
                    if at >= since and match(topic, payload):
                        return at
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)

    def count(self, match, since, count, timeout=60):
        """Waits until `count` messages since `since` match; the time of the last, or None."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                times = [at for at, topic, payload in self.seen
                         if at >= since and match(topic, payload)]
                if len(times) >= count:
                    return times[count - 1]
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)

    def publish(self, topic, payload):
        self.client.publish(topic, payload, qos=1)

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def run(args, baud, folder):
    broker_port = free_port()
    conf = os.path.join(folder, "mosquitto.conf")
    with open(conf, "w") as f:
        f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
    broker = subprocess.Popen(["/usr/sbin/mosquitto", "-c", conf], stderr=subprocess.DEVNULL)
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, STATE_DIRECTORY=folder)
    sim = subprocess.Popen([args.sim, "--modules", "1-30", "--switches", "200", "--paced",
                            "--answer-delay", "20"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    first = sim.stdout.readline()
    match = re.match(r"relay-bus-sim: COM([0-9]+) -> (\S+)", first)
    if not match:
        sys.exit(f"the simulator did not start: {first!r}")
    frames = []
    threading.Thread(target=lambda: [frames.append(line) for line in sim.stdout],
                     daemon=True).start()
    plan = os.path.join(folder, "bench.toml")
    with open(plan, "w") as f:
        f.write(f'[line]\nport = "COM{match.group(1)}"\nbaud = {baud}\n[gateway]\nname = "bench"\n')
        for address in range(1, 31):
            f.write(f"[[module]]\naddress = {address}\n")
    time.sleep(0.2)
    base = "relay/bench/"
    peer = Peer(broker_port, ["bench/echo", base + "status", base + "module/1/channel/1"])
    results = Peer(broker_port, [base + "result"])
    since = time.monotonic()
    gateway = subprocess.Popen([args.gateway, plan, "--broker", f"mqtt://127.0.0.1:{broker_port}"],
                               stderr=subprocess.DEVNULL, env=env)
    if peer.wait(lambda t, p: t == base + "status" and '"online"' in p, since) is None:
        sys.exit("the gateway did not come online")
    rows = []
    bus = exchange_time(baud)
    # A bare round trip through the same broker.
    trips = []
    for i in range(40):
        sent = time.monotonic()
        peer.publish("bench/echo", str(i))
        at = peer.wait(lambda t, p, i=i: t == "bench/echo" and p == str(i), sent)
        trips.append(at - sent)
    bare = statistics.median(trips)
    # One set at a time.
    latencies = []
    for i in range(40):
        state = "ON" if i % 2 == 0 else "OFF"
        sent = time.monotonic()
        peer.publish(base + "module/1/channel/1/set", state)
        at = peer.wait(lambda t, p, s=state: t == base + "module/1/channel/1" and p == s, sent)
        latencies.append(at - sent)
    latencies.sort()
    median = statistics.median(latencies)
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
    rows.append((f"one set to its state, {baud} baud: median", median / bus,
                 f"{median * 1000:.1f} ms; bus {bus * 1000:.1f} ms, bare publish-subscribe "
                 f"{bare * 1000:.2f} ms; target at most 1.2x bus + that: "
                 f"{'met' if median <= 1.2 * bus + bare else 'NOT met'}"))
    rows.append((f"one set to its state, {baud} baud: 99th percentile", p99 / bus,
                 f"{p99 * 1000:.1f} ms"))
    # Sixteen sets for module 2 at once.
    before = sum(1 for line in frames if line.startswith("module 2:"))
    sent = time.monotonic()
    for channel in range(1, 17):
        peer.publish(base + f"module/2/channel/{channel}/set", "ON")
    last = results.count(lambda t, p: t == base + "result", sent, 16)
    if last is None:
        sys.exit("not every set of the 16 got its result")
    time.sleep(0.2)
    count = sum(1 for line in frames if line.startswith("module 2:")) - before
    rows.append((f"16 sets for one module at once, {baud} baud", (last - sent) / bus,
                 f"{count} frame(s) on the line (target 1, at most 2); time to the last state in "
                 f"exchanges (target at most 2.5)"))
    # 480 sets over 30 modules at once.
    sent = time.monotonic()
    for address in range(1, 31):
        for channel in range(1, 17):
            peer.publish(base + f"module/{address}/channel/{channel}/set", "OFF")
    # Every set gets its result: answered, or superseded by a later one in the same frame.
    done = results.count(lambda t, p: t == base + "result", sent, 480)
    if done is None:
        sys.exit("not every set of the 480 got its result")
    total = done - sent
    rows.append((f"480 sets over 30 modules at once, {baud} baud", total / (30 * bus),
                 f"{total:.2f} s against 30 exchanges' {30 * bus:.2f} s (target at most 1.2)"))
    # Idle, beside a bare 10 ms poll of another line of the simulator's kind.
    idle_s = 10
    os.makedirs(os.path.join(folder, "poll"), exist_ok=True)
    poll_sim = subprocess.Popen([args.sim, "--modules", "1", "--switches", "2"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                env=dict(env, XDG_RUNTIME_DIR=os.path.join(folder, "poll")))
    device = re.match(r"relay-bus-sim: COM[0-9]+ -> (\S+)", poll_sim.stdout.readline()).group(1)
    bare_poll = subprocess.Popen([args.bare_poll, device])
    time.sleep(1)
    g0, b0 = cpu_seconds(gateway.pid), cpu_seconds(bare_poll.pid)
    time.sleep(idle_s)
    g1, b1 = cpu_seconds(gateway.pid), cpu_seconds(bare_poll.pid)
    gateway_cpu = (g1 - g0) / idle_s * 100
    bare_cpu = (b1 - b0) / idle_s * 100
    rows.append((f"idle CPU, {baud} baud", None,
                 f"gateway {gateway_cpu:.2f} % of a core, bare 10 ms poll {bare_cpu:.2f} %: "
                 f"{gateway_cpu - bare_cpu:+.2f} % (target at most +0.5 %); RSS "
                 f"{rss_kib(gateway.pid) / 1024:.1f} MiB, bare poll {rss_kib(bare_poll.pid) / 1024:.1f} MiB"))
    for process in (bare_poll, poll_sim, gateway, sim, broker):
        process.terminate()
        process.wait()
    peer.close()
    results.close()
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gateway", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--bare-poll", required=True)
    args = parser.parse_args()
    for baud in (9600, 115200):
        with tempfile.TemporaryDirectory() as folder:
            for name, ratio, note in run(args, baud, folder):
                figure = f"{ratio:.2f}x the bus's own time" if ratio is not None else ""
                print(f"| relay-gateway: {name} | {figure} | {note} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
