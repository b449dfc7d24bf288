"""Sound fixtures, the sample sound effects, and seeds for the WAV and Ogg fuzz targets.

fixtures/audio/<name>.wav|.ogg   test sounds
fixtures/audio/<name>.out.s16    what the mixer must put out for it at full volume: 44,100 Hz stereo,
                                 16-bit little-endian, computed here independently (Ogg: decoded by oggdec)
sample/data/se/*.wav             the game's 58 sound effects as short synthetic blips
corpus/wav/, corpus/ogg/         fuzz seeds

Ogg files need oggenc and oggdec (Debian package vorbis-tools, installed by scripts/setup.sh).
"""
import math
import pathlib
import shutil
import struct
import subprocess
import tempfile

MIX_RATE = 44100

# Sound effect file names by slot (slots 8, 24 and 45 have none).
SE_NAMES = [
    "1UP", "airdash", "alarm", "bane", "blockopen", "bomb", "bossbrake", "bossdamage", "charge", "coin",
    "dossun", "enemydead", "enemyshoukan", "enemystump", "floorbrake", "floorbrake_first", "freeze", "goal",
    "hdashhit", "headhit", "houkou", "itemfocus", "itemget", "jump", "kinoko", "lifeup", "lightning",
    "magic_fire", "magic_shot", "menu", "menucancel", "menuopen", "nobiruarm", "pi", "playerdamage",
    "playerdefeat", "point", "puni", "rockbrake", "save", "secretmoon", "shot_m", "shot_s", "smallshot",
    "stagemove", "stagestart", "stageclear", "stardust", "submenudecide", "submenuopen", "switch_1",
    "switch_counton", "sword02", "sword03", "Krandldamage", "windswitch", "Plombix", "puropera",
]


def chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", len(body)) + body + pad


def fmt_chunk(channels, bits, rate, tag=1):
    block = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits))


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def pack_frames(frames, channels, bits):
    """frames: list of per-channel integer tuples (8-bit values unsigned 0..255)."""
    if bits == 8:
        return bytes(v for f in frames for v in f)
    return b"".join(struct.pack("<%dh" % channels, *f) for f in frames)


def wave_bytes(frames, channels, bits, rate, extra_chunks=()):
    return riff(fmt_chunk(channels, bits, rate), *extra_chunks, chunk(b"data", pack_frames(frames, channels, bits)))


def to16(v, bits):
    return (v - 128) * 256 if bits == 8 else v


def mix_expected(frames, channels, bits, rate, total):
    """The mixer's output at full volume: linear interpolation on 32.32 fixed-point positions."""
    step = (rate << 32) // MIX_RATE
    n = len(frames)
    out = []
    pos = 0
    for _ in range(total):
        idx = pos >> 32
        if idx >= n:
            out.append((0, 0))
            continue
        frac = (pos & 0xFFFFFFFF) / 4294967296.0
        nxt = idx + 1 if idx + 1 < n else idx
        chans = []
        for c in range(channels):
            s0 = to16(frames[idx][c], bits)
            s1 = to16(frames[nxt][c], bits)
            chans.append(s0 + (s1 - s0) * frac)
        if channels == 1:
            chans.append(chans[0])
        out.append(tuple(max(-32768, min(32767, round(v))) for v in chans))
        pos += step
    return b"".join(struct.pack("<hh", *f) for f in out)


def test_frames(n, channels, bits, seed):
    """Deterministic, full-range-ish content with sharp edges (interpolation errors show)."""
    frames = []
    x = seed
    for i in range(n):
        f = []
        for c in range(channels):
            x = (x * 1103515245 + 12345) & 0x7FFFFFFF
            if bits == 8:
                f.append((x >> 16) & 0xFF)
            else:
                f.append(((x >> 8) & 0xFFFF) - 32768)
        frames.append(tuple(f))
    return frames


def tone_frames(n, channels, rate, freqs, amp=12000):
    return [tuple(int(amp * math.sin(2 * math.pi * freqs[c] * i / rate)) for c in range(channels)) for i in range(n)]


def blip(index):
    """A short synthetic effect, different for every slot: a swept tone with a decaying envelope."""
    rate = 22050
    dur = 0.08 + (index * 7 % 9) * 0.025
    n = int(rate * dur)
    f0 = 220.0 * 2 ** ((index * 5 % 36) / 12.0)
    f1 = f0 * (1.5 if index % 2 else 0.6)
    square = index % 3 == 0
    phase = 0.0
    frames = []
    for i in range(n):
        t = i / n
        f = f0 + (f1 - f0) * t
        phase += 2 * math.pi * f / rate
        s = math.sin(phase)
        if square:
            s = 0.6 if s >= 0 else -0.6
        env = min(1.0, i / 64.0) * (1.0 - t) ** 2
        frames.append((int(9000 * s * env),))
    return wave_bytes(frames, 1, 16, rate)


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def ogg_tools():
    enc, dec = shutil.which("oggenc"), shutil.which("oggdec")
    if not enc or not dec:
        raise SystemExit("gen_audio: oggenc/oggdec missing: install vorbis-tools (scripts/setup.sh does)")
    return enc, dec


def encode_ogg(wav, enc, dec):
    """Returns (ogg bytes, decoded frames as read by oggdec)."""
    with tempfile.TemporaryDirectory() as tmp:
        t = pathlib.Path(tmp)
        (t / "in.wav").write_bytes(wav)
        subprocess.run([enc, "-Q", "--serial", "1", "-q", "3", "-o", str(t / "out.ogg"), str(t / "in.wav")],
                       check=True)
        subprocess.run([dec, "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", str(t / "out.raw"),
                        str(t / "out.ogg")], check=True)
        return (t / "out.ogg").read_bytes(), (t / "out.raw").read_bytes()


def generate(out: pathlib.Path):
    fx = out / "fixtures" / "audio"
    corpus_wav = out / "corpus" / "wav"
    corpus_ogg = out / "corpus" / "ogg"

    # WAV fixtures: every source format, at rates whose resampling positions are exact.
    cases = [
        ("m8_22050", 1, 8, 22050, 300),
        ("m16_44100", 1, 16, 44100, 400),
        ("s16_44100", 2, 16, 44100, 400),
        ("s8_11025", 2, 8, 11025, 120),
        ("s16_22050", 2, 16, 22050, 250),
    ]
    for i, (name, ch, bits, rate, n) in enumerate(cases):
        frames = test_frames(n, ch, bits, seed=17 + i)
        data = wave_bytes(frames, ch, bits, rate)
        write(fx / (name + ".wav"), data)
        total = (n * MIX_RATE + rate - 1) // rate + 64
        write(fx / (name + ".out.s16"), mix_expected(frames, ch, bits, rate, total))
        write(corpus_wav / (name + ".wav"), data)

    # An odd-sized chunk before the samples: the reader must skip its pad byte.
    frames = test_frames(101, 1, 16, seed=99)
    odd = wave_bytes(frames, 1, 16, 44100, extra_chunks=[chunk(b"LIST", b"INFOISFTabc")])
    write(fx / "padded.wav", odd)
    write(fx / "padded.out.s16", mix_expected(frames, 1, 16, 44100, 101 + 64))
    write(corpus_wav / "padded.wav", odd)
    # Non-PCM (IEEE float) must be refused.
    write(fx / "float.wav", riff(fmt_chunk(1, 32, 44100, tag=3), chunk(b"data", b"\0" * 64)))
    write(corpus_wav / "float.wav", (fx / "float.wav").read_bytes())

    # Ogg fixtures: stereo at the mixer's rate, mono at half of it.
    enc, dec = ogg_tools()
    n = 3000
    stereo = tone_frames(n, 2, 44100, (440.0, 660.0))
    ogg, raw = encode_ogg(wave_bytes(stereo, 2, 16, 44100), enc, dec)
    write(fx / "tone_s44100.ogg", ogg)
    write(fx / "tone_s44100.pcm.s16", raw)
    decoded = [struct.unpack_from("<hh", raw, i * 4) for i in range(len(raw) // 4)]
    write(fx / "tone_s44100.out.s16", mix_expected(decoded, 2, 16, 44100, len(decoded) + 64))
    write(corpus_ogg / "tone_s44100.ogg", ogg)

    mono = tone_frames(n, 1, 22050, (330.0,))
    ogg, raw = encode_ogg(wave_bytes(mono, 1, 16, 22050), enc, dec)
    write(fx / "tone_m22050.ogg", ogg)
    decoded = [struct.unpack_from("<h", raw, i * 2) for i in range(len(raw) // 2)]
    write(fx / "tone_m22050.out.s16", mix_expected(decoded, 1, 16, 22050, len(decoded) * 2 + 64))
    write(corpus_ogg / "tone_m22050.ogg", ogg)

    # The game's sound effects.
    se = out / "sample" / "data" / "se"
    for i, name in enumerate(SE_NAMES):
        write(se / (name + ".wav"), blip(i))
