"""The sample music and the music fixtures.

sample/data/BGM/*.ogg   every track of the music manager's kind table (src/shell/CBGMManager.cpp), as a short
                        synthetic tune: 22,050 Hz mono, 3 to 4.6 seconds, each with its own key, tempo and
                        timbre so that a listener hears which one plays. tools/gen_zz_pack.py packs them into
                        data.bin with the rest of sample/data.

Loop pairs: the kind table keeps the pairs of full-length tracks (loop start and loop length in samples) and
is the only place that holds them. A track shorter than its pair's end gets the pair scaled by the player
(CMusicStream::ScaleLoop): when loopStart + loopLength exceeds the track's length T, both become
value * T // (loopStart + loopLength), in 64-bit integers. So on this sample data every looped track loops
over the same share of itself that the full-length track would, ending at or just before its last sample.
Example: title.ogg (175, 3,528,085) on a track of 66,150 samples loops over [3, 3 + 66,146).

fixtures/music/seam_s44100.ogg   1.5 s of 44,100 Hz stereo with sharp content, for the sample-exact loop test
fixtures/music/seam_s44100.pcm.s16   the same decoded by oggdec: interleaved 16-bit little-endian
fixtures/music/roots/             two roots for the search-order test: data/, data2/ (loose) and data.bin,
                                  data2.bin (packed); which copy was found shows in its length (roots.txt)
corpus/music/                     seeds of the streamed-music fuzz target

Needs oggenc and oggdec (vorbis-tools, installed by scripts/setup.sh).
"""
import math
import pathlib
import shutil
import struct

from gen_audio import encode_ogg, ogg_tools, wave_bytes, write
from kvtools import pack

TRACKS = [
    "w1", "w2", "w3", "w4", "w5", "chijou", "athletics", "underground", "sky", "plw", "cool", "boss",
    "boss_plw", "boss_last", "wselect", "title", "enkai",
]
RATE = 22050


def tune(index):
    """A four-note figure over a drone, repeated for the track's length."""
    seconds = 3.0 + (index % 5) * 0.4
    n = int(RATE * seconds)
    root = 110.0 * 2 ** ((index * 7 % 24) / 12.0)
    steps = [(0, 4, 7, 12), (0, 3, 7, 10), (0, 5, 9, 12), (0, 7, 12, 16)][index % 4]
    note_len = int(RATE * (0.12 + (index % 3) * 0.05))
    bright = 0.15 + (index % 4) * 0.2
    frames = []
    phase = drone = 0.0
    for i in range(n):
        k, pos = divmod(i, note_len)
        f = root * 2 * 2 ** (steps[k % 4] / 12.0)
        phase += 2 * math.pi * f / RATE
        drone += 2 * math.pi * root / RATE
        env = min(1.0, pos / 40.0) * (1.0 - pos / note_len) ** 1.5
        s = math.sin(phase) + bright * math.sin(2 * phase) + 0.3 * bright * math.sin(3 * phase)
        v = 7000 * env * s + 2500 * math.sin(drone)
        frames.append((int(max(-32000, min(32000, v))),))
    return wave_bytes(frames, 1, 16, RATE)


def seam_frames(n):
    """Stereo content whose every sample differs from its neighbours, so a frame out of place shows."""
    frames = []
    x = 12345
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        noise = ((x >> 12) & 0xFFF) - 2048
        left = 9000 * math.sin(2 * math.pi * 441.0 * i / 44100) + noise
        right = 7000 * math.sin(2 * math.pi * 1234.5 * i / 44100) - noise
        frames.append((int(left), int(right)))
    return frames


def short_tone(seconds, freq, rate=8000):
    n = int(rate * seconds)
    return wave_bytes([(int(6000 * math.sin(2 * math.pi * freq * i / rate)),) for i in range(n)], 1, 16, rate)


def generate(out: pathlib.Path):
    enc, dec = ogg_tools()

    bgm = out / "sample" / "data" / "BGM"
    for i, name in enumerate(TRACKS):
        ogg, _ = encode_ogg(tune(i), enc, dec)
        write(bgm / (name + ".ogg"), ogg)

    fx = out / "fixtures" / "music"
    ogg, raw = encode_ogg(wave_bytes(seam_frames(66150), 2, 16, 44100), enc, dec)
    write(fx / "seam_s44100.ogg", ogg)
    write(fx / "seam_s44100.pcm.s16", raw)

    # Search order: (name, {place: seconds}); each copy has its own length, in 1/100 s steps at 8 kHz.
    roots = fx / "roots"
    shutil.rmtree(roots, ignore_errors=True)
    cases = [
        ("loose_data.ogg", {"data": 0.21}),
        ("packed_data.ogg", {"data.bin": 0.22}),
        ("data2_over_data.ogg", {"data2": 0.23, "data": 0.24}),
        ("data2bin_over_data.ogg", {"data2.bin": 0.25, "data": 0.26}),
        ("data2_over_data2bin.ogg", {"data2": 0.27, "data2.bin": 0.28}),
        ("data_over_databin.ogg", {"data": 0.29, "data.bin": 0.30}),
    ]
    packed = {"data.bin": [], "data2.bin": []}
    lines = []
    for name, places in cases:
        winner = None
        for place in ("data2", "data2.bin", "data", "data.bin"):
            if place not in places:
                continue
            ogg, raw = encode_ogg(short_tone(places[place], 300 + 1000 * places[place]), enc, dec)
            frames = len(raw) // 2
            if winner is None:
                winner = (place, frames)
            if place.endswith(".bin"):
                packed[place].append(("BGM/" + name, ogg))
            else:
                write(roots / place / "BGM" / name, ogg)
        lines.append("%s %s %d" % (name, winner[0], winner[1]))
    write(roots / "data" / "BGM" / "broken.ogg", b"OggS" + bytes(range(200)))
    corpus = out / "corpus" / "music"
    write(corpus / "tone_m8000.ogg", encode_ogg(short_tone(0.1, 500), enc, dec)[0])
    write(corpus / "tone_s22050.ogg",
          encode_ogg(wave_bytes(seam_frames(2205)[::2], 2, 16, 22050), enc, dec)[0])
    for archive, files in packed.items():
        write(roots / archive, pack.build_pack(files))
    write(roots / "roots.txt", ("\n".join(lines) + "\n").encode())
