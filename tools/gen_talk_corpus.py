"""Seed inputs of the scene-script fuzz targets: corpus/talk_script/ and corpus/talk_layer/.

The first byte picks the form (see fuzz/fuzz_talk_script.cpp): 0 a scene's text, 1 text the target
compiles and dumps as byte code, 2 bytes that pick calls of the bound API with arguments.
talk_layer (fuzz/fuzz_talk_layer.cpp): a count, then calls of the script API with arguments, then the talk
buttons' state bytes of each frame (13 a frame).
"""

# Talk button state bytes: idle, pressed (a frame), released.
IDLE, PRESS, RELEASE = 0x21, 0x52, 0x28


def frames(pattern, count):
    """`count` frames of 13 bytes: `pattern` maps a frame number to {button: state}."""
    out = bytearray()
    for f in range(count):
        states = [IDLE] * 13
        for button, state in pattern(f).items():
            states[button] = state
        out += bytes(states)
    return bytes(out)

SCENES = {
    "say": "talk:say('hello', nil) talk:say('again', 3) local o = talk:image() o:SetAlpha(16)",
    "effects": "local e, i = DrawEffect(4), DrawEffect() i:alpha(0, 2, 10, 0) e:move(0, 4, 8, 0, 0) "
               "e:loop(0, 2, i) local o = talk:image() o:SetDrawEffect(e) o:AddDrawEffect(i) talk:say('x', nil)",
    "points": "local r = CADVRect(1, 2, 3, 4) r.p = CADVPoint(5, 6) r:set(1, 1, 2, 2, 2) x = r.p.Px + r.Sx",
    "coroutines": "local co = coroutine.wrap(function() for i = 1, 3 do talk:say(tostring(i), nil) end end) "
                  "co() co() while true do coroutine.resume(coroutine.create(function() end)) end",
    "memory": "local s = 'x' while true do s = s .. s end",
    "pcall": "while true do pcall(function() while true do end end) end",
    "loaders": "local f = loadstring('return 1 + 2') x = f() x = loadstring('\\27Lua') "
               "x = select(2, loadfile('../x.lua'))",
    "metatables": "x = getmetatable(CADVPoint()) setmetatable(CADVPoint, {}) x = newproxy",
    "walks": "local t = {} local j = 17 while j < 2^30 do t[j] = true j = j * 2 end for i = 1, 16 do t[i] = i end "
             "pcall(table.insert, t, 1, 0) pcall(table.insert, {}, 2^31 + 5, 1) pcall(table.sort, t, rawequal) "
             "table.foreachi(t, math.randomseed) collectgarbage()",
    "errors": "local function f() error({}) end pcall(f) talk:choices({'a', 'b'}) CADVPoint(1) error('stop')",
}

BYTECODE = {
    "return": b"return 1 + 2",
    "api": b"talk:say('x', nil) local p = CADVPoint(1, 2) return p.Px",
    "raw": b"\x1bLuaQ\x00\x01\x04\x08\x04\x08\x00",
}


def calls(seed, count):
    """Deterministic bytes: an operation, then argument bytes (extra ones are read as operations)."""
    x = seed
    out = bytearray()
    for _ in range(count):
        x = (x * 214013 + 2531011) & 0xFFFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out)


def generate(out):
    target = out / "corpus" / "talk_script"
    target.mkdir(parents=True, exist_ok=True)
    for name, text in SCENES.items():
        (target / f"scene_{name}").write_bytes(b"\x00" + text.encode())
    for name, text in BYTECODE.items():
        (target / f"bytecode_{name}").write_bytes(b"\x01" + text)
    for seed in range(6):
        (target / f"calls_{seed}").write_bytes(b"\x02" + calls(seed + 1, 48))
    # Every operation once, each with the same arguments, and once under pcall (the high bit).
    (target / "calls_each").write_bytes(b"\x02" + b"".join(bytes([i, 1, 2, 3, 4, 5]) for i in range(64)))
    (target / "calls_each_pcall").write_bytes(
        b"\x02" + b"".join(bytes([0x80 | i, 23, 24, 25, 0, 1]) for i in range(64)))

    layer = out / "corpus" / "talk_layer"
    layer.mkdir(parents=True, exist_ok=True)
    ok = frames(lambda f: {4: PRESS if f % 3 == 0 else RELEASE}, 40)
    # Calls by index (see kSnippets) with value indexes (kValues): a message, a wait, a choice.
    speak = bytes([6, 3, 11, 0, 1, 0, 11, 16, 10, 9, 2, 12, 24, 13, 14])
    (layer / "speak_ok").write_bytes(speak + ok)
    choose = frames(lambda f: {1: PRESS} if f % 4 == 1 else ({4: PRESS} if f % 4 == 3 else {}), 40)
    (layer / "choose").write_bytes(bytes([2, 12, 24, 13]) + choose)
    history = frames(lambda f: {11: PRESS, 0: PRESS} if f == 5 else ({0: PRESS} if f in (7, 9) else {4: PRESS}
                                                                       if f % 5 == 0 else {}), 40)
    (layer / "history").write_bytes(speak + history)
    (layer / "reload").write_bytes(speak + frames(lambda f: {12: PRESS} if f == 3 else {4: PRESS}, 20))
    for seed in range(4):
        (layer / f"calls_{seed}").write_bytes(bytes([20]) + calls(seed + 11, 120))
