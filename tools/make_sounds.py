#!/usr/bin/env python3
"""Synthesises the game's sound clips into content/sounds/ (16-bit PCM WAV, mono).

Standard library only, with a fixed random seed: the output is the same on every run, so the
files only change when this script does.

  fire   the avatar's shot: a noise crack over a falling thump (0.15 s, the length the avatar
         template gives its sound source)
  fire_far  other fighters' shots (bots, their heroes, other players): a duller, shorter pop than the
         avatar's own, so one's own fire stands out in a crowd (0.12 s)
  hit    a bullet striking something, a box breaking: a short bright click (0.12 s)
  break  a fighter going down: a longer crunch of noise grains (0.4 s)
  music  background music: four bars at 112 beats a minute, A minor, that loop without a seam
         (every note ends inside the loop, so the last sample leads straight into the first)

Usage:
  tools/make_sounds.py              write every clip
  tools/make_sounds.py --only NAME  write only these clips
"""

import argparse
import math
import os
import random
import struct
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "content", "sounds")
EFFECT_RATE = 44100
MUSIC_RATE = 22050  # the loader converts it to the mixer's rate; half the file size


def write_wav(name, rate, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.89 / peak if peak > 0.89 else 1.0
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, s * scale)) * 32767))) for s in samples)
    path = os.path.join(OUT, name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)
    print(f"{path}: {len(samples) / rate:.3f} s, {os.path.getsize(path)} bytes")


def one_pole(samples, alpha):
    """A one-pole low-pass: alpha near 0 keeps only lows, 1 keeps everything."""
    out, y = [], 0.0
    for s in samples:
        y += alpha * (s - y)
        out.append(y)
    return out


def fade_edges(samples, rate, attack=0.002, release=0.01):
    n = len(samples)
    a, r = max(1, int(attack * rate)), max(1, int(release * rate))
    return [s * min(1.0, i / a) * min(1.0, (n - 1 - i) / r) for i, s in enumerate(samples)]


def fire(rng):
    rate, n = EFFECT_RATE, int(0.15 * EFFECT_RATE)
    noise = one_pole([rng.uniform(-1, 1) for _ in range(n)], 0.45)
    out, phase = [], 0.0
    for i in range(n):
        t = i / rate
        freq = 180 * math.exp(-t * 18) + 55  # the thump falls in pitch
        phase += 2 * math.pi * freq / rate
        crack = noise[i] * math.exp(-t * 45)
        thump = math.sin(phase) * math.exp(-t * 22)
        out.append(0.6 * crack + 0.7 * thump)
    return rate, fade_edges(out, rate, 0.0005, 0.01)


def fire_far(rng):
    rate, n = EFFECT_RATE, int(0.12 * EFFECT_RATE)
    noise = one_pole([rng.uniform(-1, 1) for _ in range(n)], 0.2)  # darker noise: heard from further off
    out, phase = [], 0.0
    for i in range(n):
        t = i / rate
        freq = 140 * math.exp(-t * 20) + 70
        phase += 2 * math.pi * freq / rate
        crack = noise[i] * math.exp(-t * 60)
        thump = math.sin(phase) * math.exp(-t * 30)
        out.append(0.5 * crack + 0.6 * thump)
    return rate, fade_edges(out, rate, 0.001, 0.012)


def hit(rng):
    rate, n = EFFECT_RATE, int(0.12 * EFFECT_RATE)
    noise = [rng.uniform(-1, 1) for _ in range(n)]
    bright = [noise[i] - noise[i - 1] if i else 0.0 for i in range(n)]  # a crude high-pass
    out = []
    for i in range(n):
        t = i / rate
        tone = math.sin(2 * math.pi * 1250 * t) * math.exp(-t * 60)
        out.append(0.45 * bright[i] * math.exp(-t * 70) + 0.5 * tone)
    return rate, fade_edges(out, rate, 0.0005, 0.01)


def crunch(rng):
    rate, n = EFFECT_RATE, int(0.4 * EFFECT_RATE)
    out = [0.0] * n
    for g in range(9):  # grains of noise, each a little later, darker and quieter
        start = int((g * 0.035 + rng.uniform(0, 0.015)) * rate)
        length = int(rng.uniform(0.05, 0.12) * rate)
        grain = one_pole([rng.uniform(-1, 1) for _ in range(length)], 0.5 - g * 0.045)
        for i, s in enumerate(grain):
            if start + i < n:
                out[start + i] += s * math.exp(-i / rate * 35) * (0.9 ** g)
    body = [math.sin(2 * math.pi * 70 * i / rate) * math.exp(-i / rate * 12) for i in range(n)]
    return rate, fade_edges([0.8 * a + 0.5 * b for a, b in zip(out, body)], rate, 0.0005, 0.03)


def note_freq(semitones_from_a4):
    return 440.0 * 2 ** (semitones_from_a4 / 12)


def music(rng):
    rate, bpm, bars = MUSIC_RATE, 112, 4
    beat = 60.0 / bpm
    n = int(round(bars * 4 * beat * rate))
    out = [0.0] * n
    # A minor, F, C, G: one chord per bar, as semitones from A4.
    chords = [(-12, -9, -5), (-16, -12, -9), (-21, -17, -14), (-14, -10, -7)]
    pattern = [0, 1, 2, 1, 0, 2, 1, 2]  # eighth-note arpeggio over the chord

    def add_note(start_s, length_s, freq, volume, shape):
        start, length = int(start_s * rate), int(length_s * rate)
        attack, release = int(0.01 * rate), int(0.06 * rate)
        for i in range(length):
            k = start + i
            if k >= n:
                break  # notes never cross the loop point
            env = min(1.0, i / attack) * min(1.0, (length - 1 - i) / release) * math.exp(-i / rate * 2.5)
            p = (freq * i / rate) % 1.0
            if shape == "triangle":
                v = 4 * abs(p - 0.5) - 1
            else:  # a soft square: two odd harmonics
                v = math.sin(2 * math.pi * p) + math.sin(6 * math.pi * p) / 3
            out[k] += v * env * volume

    for bar, chord in enumerate(chords):
        t0 = bar * 4 * beat
        root = chord[0] - 12
        for b in range(4):  # bass on every beat, the fifth on the off-beats of 2 and 4
            add_note(t0 + b * beat, beat * 0.9, note_freq(root + (7 if b % 2 else 0)), 0.45, "triangle")
        for e, idx in enumerate(pattern):
            lift = 12 if e >= 4 and bar % 2 else 0
            add_note(t0 + e * beat / 2, beat / 2 * 0.85, note_freq(chord[idx] + 12 + lift), 0.18, "square")
    # A quiet hi-hat tick on the eighths, from the seeded noise.
    for e in range(bars * 8):
        start = int(e * beat / 2 * rate)
        for i in range(int(0.02 * rate)):
            if start + i < n:
                attack = min(1.0, i / (0.001 * rate))  # no step at the loop point
                out[start + i] += rng.uniform(-1, 1) * attack * math.exp(-i / rate * 250) * (0.12 if e % 2 else 0.07)
    return rate, out


CLIPS = {"fire": fire, "fire_far": fire_far, "hit": hit, "break": crunch, "music": music}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--only", nargs="+", choices=sorted(CLIPS), help="write only these clips")
    args = parser.parse_args()
    os.makedirs(OUT, exist_ok=True)
    for name in args.only or sorted(CLIPS):
        rng = random.Random(f"ringfire-{name}")  # one fixed stream per clip: clips change independently
        rate, samples = CLIPS[name](rng)
        write_wav(name, rate, samples)


if __name__ == "__main__":
    main()
