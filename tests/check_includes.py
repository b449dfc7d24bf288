#!/usr/bin/python3
"""Fails on an #include that runs against the layering: platform <- engine <- game (src/).

Usage: check_includes.py SOURCE_DIR

- platform/ includes nothing of engine/ or src/;
- engine/ includes nothing of src/, and the services below engine/app/ include nothing of it;
- src/ reaches platform/ only for the services the engine has no facade for (ALLOWED_FROM_GAME);
- the updater stands on platform/ alone;
- engine/ and src/ reach the outside libraries the platform wraps only through platform/.
Every offence is printed as file:line so it can be opened directly.
"""
import fnmatch
import os
import re
import sys

LAYERS = ("platform", "engine", "src", "updater")

# Game -> platform: INI files, atomic file replace, XDG paths, HTTP, sockets, process start, crash reports; and the two
# byte-level helpers that every layer shares (byte order, CRC-32), which have no engine facade to go through.
ALLOWED_FROM_GAME = (
    "platform/os/IniFile.h",
    "platform/os/AtomicFile.h",
    "platform/os/XdgPaths.h",
    "platform/os/OsProcess.h",
    "platform/os/CrashReport.h",
    "platform/net/Http*.h",
    "platform/net/*Socket*.h",
    "platform/net/NetDeflate.h",  # message bodies are raw deflate; the engine has no compression facade
    "platform/os/ByteOrder.h",
    "platform/os/Crc32.h",
    # version texts and the update journal: shared with the updater, so the game and it agree
    "platform/os/VersionText.h",
    "platform/os/UpdateJournal.h",
    # tokens a peer must not guess, and the network threads' priority: no engine facade for either
    "platform/os/SecureRandom.h",
    "platform/os/OsThread.h",
    # the one bounded MessagePack reader: stage files, the world map, network bodies; the engine has no facade
    "platform/os/CMsgPackReader.h",
)

# Outside libraries wrapped by platform/; Lua (the game's scripts) and minizip (the updater) are used directly.
WRAPPED_LIBRARIES = ("SDL*", "ft2build.h", "freetype/*", "zlib.h", "png.h", "curl/*", "vorbis/*", "miniupnpc/*",
                     "pthread.h", "sys/socket.h", "netinet/*", "arpa/inet.h", "netdb.h")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def layer_of(rel):
    top = rel.split("/", 1)[0]
    return top if top in LAYERS else None


def resolve(root, including, name):
    """The repository path of a quoted include, or None for a header outside the tree."""
    for base in (root, os.path.join(root, "src"), os.path.dirname(os.path.join(root, including))):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            return os.path.relpath(path, root).replace(os.sep, "/")
    return None


def offence(rel, target, system):
    """Why this include runs the wrong way, or None."""
    src = layer_of(rel)
    if system:
        if src in ("engine", "src") and any(fnmatch.fnmatch(target, p) for p in WRAPPED_LIBRARIES):
            return "outside library <%s> is reached through platform/" % target
        return None
    dst = layer_of(target)
    if src == "platform" and dst in ("engine", "src"):
        return "platform/ includes %s" % target
    if src == "engine" and dst == "src":
        return "engine/ includes the game's %s" % target
    if src == "engine" and target.startswith("engine/app/") and not rel.startswith("engine/app/"):
        return "a service includes the composition root %s" % target
    if src == "src" and dst == "platform" and not any(fnmatch.fnmatch(target, p) for p in ALLOWED_FROM_GAME):
        return "the game reaches %s past the engine" % target
    if src == "updater" and dst in ("engine", "src"):
        return "the updater includes %s" % target
    return None


def check(root):
    problems = []
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for f in sorted(files):
                if not f.endswith((".h", ".hpp", ".cpp", ".c", ".inl")):
                    continue
                path = os.path.join(folder, f)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        system = m.group(1) == "<"
                        target = m.group(2) if system else resolve(root, rel, m.group(2))
                        if target is None:
                            continue
                        why = offence(rel, target, system)
                        if why:
                            problems.append("%s:%d: %s" % (rel, number, why))
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    problems = check(sys.argv[1])
    for p in problems:
        print(p)
    if problems:
        print("%d include(s) against the layering" % len(problems))
        return 1
    print("includes follow the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main())
