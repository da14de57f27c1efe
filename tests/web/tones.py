"""Hears what the page plays: a private PulseAudio server with a null sink, whose monitor is recorded
while the page plays into it, and the analysis of the tones in that recording."""

import math
import os
import shutil
import subprocess
import tempfile
import threading
import time

RATE = 48000
TIMER_HZ = 1193182.0
TICK_S = 2048 / TIMER_HZ


class SoundServer:
    """PulseAudio of our own, with one null sink; PULSE_SERVER for the browser is `env`."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="vellora-pulse-")
        self.socket = os.path.join(self.home, "native")
        self.env = {"PULSE_SERVER": "unix:" + self.socket}
        env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=self.home, XDG_CONFIG_HOME=self.home)
        env.pop("PULSE_SERVER", None)
        self.process = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--log-target=stderr",
             "--load=module-null-sink sink_name=vellora_test rate=%d channels=1" % RATE,
             "--load=module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=dict(os.environ, **self.env), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        self.close()
        raise RuntimeError("the private PulseAudio server did not start")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.home, ignore_errors=True)


class Recording:
    """The sink's monitor, 16-bit mono at RATE, with the time.monotonic() at which each sample was
    captured (as near as its arrival tells: a little late, never early)."""

    def __init__(self, server):
        self.process = subprocess.Popen(
            ["parec", "--device=vellora_test.monitor", "--format=s16le", "--rate=%d" % RATE, "--channels=1",
             "--latency-msec=5", "--raw"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=dict(os.environ, **server.env))
        self.chunks = []  # (arrival time, bytes)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            data = self.process.stdout.read1(4096)
            if not data:
                return
            self.chunks.append((time.monotonic(), data))

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.reader.join()
        raw = bytearray()
        arrivals = []  # (index of the chunk's last sample, arrival)
        for arrival, data in self.chunks:
            raw += data
            arrivals.append((len(raw) // 2 - 1, arrival))
        samples = memoryview(bytes(raw[:len(raw) // 2 * 2])).cast("h").tolist()
        # The earliest arrival that any later chunk allows for the first sample fixes the clock.
        start = min(arrival - index / RATE for index, arrival in arrivals) if arrivals else 0.0
        return samples, start


def amplitude(samples, frequency, window):
    """The amplitude of `frequency` in `samples`, over a window of `window` samples centred on each
    sample (running sums of the signal mixed with a cosine and a sine)."""
    step = 2 * math.pi * frequency / RATE
    i_sum = q_sum = 0.0
    mixed_i = [s * math.cos(step * n) for n, s in enumerate(samples)]
    mixed_q = [s * math.sin(step * n) for n, s in enumerate(samples)]
    out = [0.0] * len(samples)
    half = window // 2
    for n in range(len(samples) + half):
        if n < len(samples):
            i_sum += mixed_i[n]
            q_sum += mixed_q[n]
        if n >= window:
            i_sum -= mixed_i[n - window]
            q_sum -= mixed_q[n - window]
        centre = n - half
        if 0 <= centre < len(samples):
            out[centre] = 2 * math.hypot(i_sum, q_sum) / window
    return out


def tone_edges(samples, frequencies, window_s=0.010):
    """The edges of a run of tones that follow one another without a gap, one frequency after
    another: where the first rises through half its loudness, where each gives way to the next
    (their loudnesses cross: the window hears a little of the next tone while it is mostly the
    last, and the other way round, alike at both), and where the last falls through half its
    loudness. None if the tones are not there in that order."""
    window = int(round(window_s * RATE))
    levels = {f: amplitude(samples, f, window) for f in set(frequencies)}
    first, last = levels[frequencies[0]], levels[frequencies[-1]]

    def crossing(level, threshold, rising, after):
        for n in range(max(int(after), 1), len(level)):
            a, b = level[n - 1], level[n]
            if (a < threshold <= b) if rising else (a >= threshold > b):
                return n - 1 + (threshold - a) / (b - a)
        return None

    edges = [crossing(first, max(first) / 2, True, 0)]
    for before, after in zip(frequencies, frequencies[1:]):
        if edges[-1] is None:
            return None
        a, b = levels[before], levels[after]
        # The next tone takes over once it is louder, counted from well inside the current one.
        start = int(edges[-1]) + window
        edge = None
        for n in range(max(start, 1), len(a)):
            if a[n - 1] > b[n - 1] and a[n] <= b[n]:
                edge = n - 1 + (a[n - 1] - b[n - 1]) / ((a[n - 1] - b[n - 1]) - (a[n] - b[n]))
                break
        edges.append(edge)
    if edges[-1] is None:
        return None
    edges.append(crossing(last, max(last) / 2, False, edges[-1] + window))
    return None if edges[-1] is None else edges


def _smoothed(samples, width=9):
    """A centred moving average: keeps the fundamentals and the lower harmonics, in phase."""
    half = width // 2
    sums = [0.0]
    for v in samples:
        sums.append(sums[-1] + v)
    out = []
    for n in range(len(samples)):
        lo, hi = max(0, n - half), min(len(samples), n + half + 1)
        out.append((sums[hi] - sums[lo]) / (hi - lo))
    return out


def _at(signal, position):
    n = int(math.floor(position))
    if n < 0 or n + 1 >= len(signal):
        return 0.0
    f = position - n
    return signal[n] * (1 - f) + signal[n + 1] * f


def _period(signal, start, end):
    crossings = zero_crossings(signal, start, end, 0)
    if len(crossings) < 3:
        return None
    return (crossings[-1] - crossings[0]) / (len(crossings) - 1)


def refine_edges(samples, edges, lookback_s=0.004, search_s=0.003):
    """Places each edge exactly where the crossfade is half done. Each tone repeats itself, so a
    tone's wave a few periods back foretells it; past an edge the tone before is foretold worse and
    worse and the tone after better and better, and the two errors are equal where the fade is
    half way, whatever the waves look like. Silence foretells itself as zero. `edges` are the rough
    edges of tone_edges; the tones lie between them."""
    signal = _smoothed(samples)
    margin = int(0.005 * RATE)
    periods = [_period(signal, a + margin, b - margin) for a, b in zip(edges, edges[1:])]
    average = int(0.0005 * RATE)
    refined = []
    for i, edge in enumerate(edges):
        before = periods[i - 1] if i > 0 else None
        after = periods[i] if i < len(periods) else None
        back = math.ceil(lookback_s / (before / RATE)) * before if before else 0
        ahead = math.ceil(lookback_s / (after / RATE)) * after if after else 0
        lo, hi = int(edge - search_s * RATE), int(edge + search_s * RATE)
        error_before, error_after = [], []
        for n in range(lo - average, hi + average):
            x = _at(signal, n)
            error_before.append((x - (_at(signal, n - back) if before else 0.0)) ** 2)
            error_after.append((x - (_at(signal, n + ahead) if after else 0.0)) ** 2)
        found = None
        for k in range(average, len(error_before) - average):
            e_before = sum(error_before[k - average:k + average + 1])
            e_after = sum(error_after[k - average:k + average + 1])
            if found is None and e_before >= e_after:
                found = lo - average + k
                if k > average:
                    prev_b = sum(error_before[k - 1 - average:k + average])
                    prev_a = sum(error_after[k - 1 - average:k + average])
                    d0, d1 = prev_b - prev_a, e_before - e_after
                    found -= d1 / (d1 - d0) if d1 != d0 else 0
        refined.append(found if found is not None else edge)
    return refined


def zero_crossings(samples, start, end, threshold):
    """Rising zero crossings between two sample indexes, to a fraction of a sample."""
    out = []
    for n in range(max(int(start), 1), min(int(end), len(samples))):
        a, b = samples[n - 1], samples[n]
        if a < 0 <= b and b - a > threshold:
            out.append(n - 1 + -a / (b - a))
    return out


def pitch_and_breaks(samples, start, end, threshold):
    """The mean frequency between two sample indexes from its zero crossings, and the periods that
    stray from the median by more than 1 % (a gap or a jump in the wave)."""
    crossings = zero_crossings(samples, start, end, threshold)
    if len(crossings) < 3:
        return 0.0, []
    periods = [b - a for a, b in zip(crossings, crossings[1:])]
    median = sorted(periods)[len(periods) // 2]
    breaks = [(crossings[i] / RATE, p / median) for i, p in enumerate(periods) if abs(p - median) > 0.01 * median]
    frequency = RATE * (len(crossings) - 1) / (crossings[-1] - crossings[0])
    return frequency, breaks
