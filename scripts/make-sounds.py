#!/usr/bin/env python3
"""Writes the program's three notification sounds into resources/sounds/.

16-bit PCM, mono, 22050 Hz. Each note is a soft bell: a few harmonics under a
short raised-cosine attack and an exponential decay, so nothing clicks. The
output is fully deterministic; running the script again gives the same bytes.

    scripts/make-sounds.py [output-folder]
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
PEAK = 0.5  # about -6 dBFS: audible without being harsh

# Note frequencies in Hz.
C5, E5, G5, A5, E6 = 523.25, 659.26, 783.99, 880.00, 1318.51


def bell(freq, start, length, decay, harmonics=((1, 1.0), (2, 0.35), (3, 0.12))):
    """One note as (start second, list of samples)."""
    n = int(length * RATE)
    attack = int(0.008 * RATE)
    release = int(0.025 * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t / decay)
        if i < attack:
            env *= 0.5 - 0.5 * math.cos(math.pi * i / attack)
        if i >= n - release:
            env *= 0.5 - 0.5 * math.cos(math.pi * (n - i) / release)
        s = sum(a * math.sin(2 * math.pi * freq * h * t) for h, a in harmonics)
        out.append(s * env)
    return start, out


def mix(notes, total):
    buf = [0.0] * int(total * RATE)
    for start, samples in notes:
        off = int(start * RATE)
        for i, s in enumerate(samples):
            if off + i < len(buf):
                buf[off + i] += s
    # A short fade at the very end, whatever the notes left ringing.
    tail = int(0.02 * RATE)
    for i in range(tail):
        buf[-1 - i] *= i / tail
    top = max(abs(s) for s in buf) or 1.0
    return [s * PEAK / top for s in buf]


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(
            struct.pack("<h", max(-32767, min(32767, round(s * 32767)))) for s in samples))


SOUNDS = {
    # Next site: two notes rising a fourth.
    "nextsearch.wav": mix([bell(E5, 0.00, 0.20, 0.08),
                           bell(A5, 0.12, 0.26, 0.10)], 0.38),
    # Link found: one short, high blip.
    "foundemail.wav": mix([bell(E6, 0.00, 0.20, 0.05, ((1, 1.0), (2, 0.2)))], 0.20),
    # Finished: three notes falling to the tonic.
    "finished.wav": mix([bell(G5, 0.00, 0.22, 0.09),
                         bell(E5, 0.14, 0.22, 0.09),
                         bell(C5, 0.28, 0.30, 0.14)], 0.58),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(here, "..", "resources", "sounds"))
    os.makedirs(folder, exist_ok=True)
    for name, samples in SOUNDS.items():
        path = os.path.join(folder, name)
        write(path, samples)
        print(f"{path}: {len(samples) / RATE:.2f} s")


if __name__ == "__main__":
    main()
