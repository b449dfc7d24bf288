#!/usr/bin/python3
"""Fails on an #include that runs against the layering: platform <- engine <- game (src/), platform <- updater.

Usage: check_includes.py [--fix] SOURCE_DIR

--fix rewrites every quoted include of a file in the tree as its path from the repository root (the one style)
and then checks; it can be run again at any time (a rewritten tree is left as it is).

- platform/ includes nothing of engine/ or src/;
- engine/ includes nothing of src/, and the services below engine/app/ include nothing of it;
- src/ reaches platform/ only for the services the engine has no facade for (ALLOWED_FROM_GAME);
- the game's folders stand on each other in GAME_FOLDER_ORDER: a folder includes only itself and lower ranks,
  and only src/app/ (the composition root) includes every folder;
- the updater stands on platform/ alone;
- every quoted include of a file in the tree names it by its path from the repository root ("src/stage/..."), so
  one file is included by one name wherever it is; --fix rewrites those written otherwise;
- the programs around the layers are checked too: tests/ (a test of a layer includes what that layer may, plus the
  test helpers), bench/, fuzz/ and tools/netimpair/ (which stands on nothing of the layers);
- engine/, src/ and updater/ reach the outside libraries the platform wraps only through platform/, and the
  operating system's own headers (OS_HEADERS) not at all, apart from the uses named in OS_HEADER_USES.
Every offence is printed as file:line so it can be opened directly.
"""
import fnmatch
import os
import re
import sys

LAYERS = ("platform", "engine", "src", "updater")
# Folders checked for the include style and their own rules, but not layers of the program.
AROUND = ("tests", "bench", "fuzz", "tools/netimpair")
# What a layer may include of the others; a test of the layer may include the same, and tests/ itself.
LAYER_MAY_INCLUDE = {
    "platform": ("platform",),
    "engine": ("platform", "engine"),
    "src": ("platform", "engine", "src"),
    "updater": ("platform", "updater"),
}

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
    "platform/net/UpnpPortMapping.h",  # the NAT check opens a port on the router; no engine facade
    "platform/net/NetDeflate.h",  # message bodies are raw deflate; the engine has no compression facade
    "platform/os/ByteOrder.h",
    "platform/os/Crc32.h",
    # version texts and the update journal: shared with the updater, so the game and it agree
    "platform/os/VersionText.h",
    "platform/os/UpdateJournal.h",
    # tokens a peer must not guess, and the network threads' priority: no engine facade for either
    "platform/os/SecureRandom.h",
    "platform/os/OsThread.h",
    # the keyed hash that seals every datagram of network play: no engine facade
    "platform/os/KeyedHash.h",
    # the key exchange that gives each link of network play its own secrets: no engine facade
    "platform/os/KeyExchange.h",
    # the one bounded MessagePack reader: stage files, the world map, network bodies; the engine has no facade
    "platform/os/CMsgPackReader.h",
)

# The folders of src/, lowest first, as today's includes stand. A folder may include itself and the folders of
# lower ranks; the folders of one rank (the actor families) do not include each other. Calls the other way go
# through the ports (src/shell/GamePorts.h), which src/app/ wires. A new folder takes its place here.
GAME_FOLDER_ORDER = (
    ("shell",),                          # start-up, frame loop, saves, input, scene switching, the ports
    ("stage",),                          # stage play: actors, collisions, the in-game states
    ("objects", "enemies"),              # the actor families, over stage play
    ("bosses",),                         # the bosses, their minions and the fairies, over the plain enemies
    ("talk",),                           # the talk scenes' scripts and drawing
    ("Network",),                        # network play over its transport
    ("scenes",),                         # the menus and the world map, which start stage and network play
    ("app",),                            # the composition root
)
ROOT_FOLDER = "app"

# Outside libraries wrapped by platform/; Lua (the game's scripts) and minizip (the updater) are used directly.
WRAPPED_LIBRARIES = ("SDL*", "ft2build.h", "freetype/*", "zlib.h", "png.h", "curl/*", "vorbis/*", "miniupnpc/*")

# The operating system's own headers (POSIX and Linux): processes, signals, files and descriptors, threads, sockets,
# random bytes. Each service has its stand-in in platform/os or platform/net, and only platform/ includes these.
# C++ standard headers, <strings.h> (case-blind compares) and <cxxabi.h> (the compiler's demangler) are not
# services of the system and stay free.
OS_HEADERS = ("unistd.h", "fcntl.h", "sys/*", "signal.h", "poll.h", "spawn.h", "sched.h", "pthread.h",
              "semaphore.h", "netinet/*", "netdb.h", "arpa/*", "net/*", "ifaddrs.h", "dirent.h", "glob.h",
              "dlfcn.h", "termios.h", "pwd.h", "grp.h", "execinfo.h", "iconv.h", "linux/*", "syslog.h",
              "ucontext.h", "time.h")

# Today's direct uses above platform/, each with why it is there; the list only shrinks. An entry whose headers are
# no longer included is reported as a note (not a failure), so that it can be struck out.
OS_HEADER_USES = {
    "engine/core/VeskConsole.cpp": (("unistd.h",), "isatty on stderr: whether the console echo takes colours"),
    "engine/core/VeskLaunchOptions.cpp": (("sys/stat.h", "unistd.h"),
                                          "stat and access on the switches' paths before anything starts; "
                                          "platform/os/OsFile has no writability test yet"),
    "engine/core/VeskRunStatus.cpp": (("signal.h",), "SIGINT/SIGTERM end the frame loop cleanly"),
    "src/scenes/CUpdateConfirmTask.cpp": (("fcntl.h", "unistd.h"),
                                          "creates the updater's request file with O_NOFOLLOW; "
                                          "belongs in platform/os beside UpdateJournal"),
    "src/shell/CrashDumps.cpp": (("signal.h",), "puts SIGABRT back to its default before the report re-raises it"),
    "src/shell/StartupData.cpp": (("sys/stat.h",), "whether the program folder is a folder, before the engine's "
                                  "file layer (which only finds files) says why the title's data is missing"),
    "src/shell/StateHash.cpp": (("fcntl.h", "unistd.h"),
                                "one write(2) a line and ftruncate back to the last whole line on a short write; "
                                "stdio cannot cut a partly written line"),
    "src/shell/VersionCheck.cpp": (("fcntl.h", "unistd.h"), "syncs the program folder after the updater swap and "
                                   "passes its own process id to the updater"),
    "updater/CDialogWindow.cpp": (("signal.h",), "SIGINT/SIGTERM close the window like its close button"),
    "updater/UpdateArchive.cpp": (("sys/stat.h",), "the unpacked files' modes"),
    "updater/UpdateRun.cpp": (("fcntl.h", "sys/file.h", "sys/statvfs.h", "unistd.h"),
                              "the install lock (flock), the journal's appends and the free-space check"),
    "updater/UpdaterApp.cpp": (("unistd.h",), "its own process id for the game's hand-over"),
}

# Tests that reach past the layer they test, each with why.
TEST_REACH = {
    "tests/platform/input/SdlInputProviderTest.cpp": (("engine/input/CInputSystem.h",),
                                                      "the SDL provider's events as the engine's input system "
                                                      "reads them"),
    "tests/updater/slow/WholeLoopTest.cpp": (("src/shell/SaveData.h",),
                                             "the game's saves must live through an update the updater applies"),
}

# Outside libraries the updater reaches itself, with why.
UPDATER_LIBRARY_USES = {
    "updater/UpdaterWindow.cpp": (("SDL.h",), "its own small window and renderer; platform/video drives the "
                                              "game's single window only"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inl")


def source_files(root):
    """The repository paths of the C and C++ files of the layers and the folders around them, sorted."""
    found = []
    for top in LAYERS + AROUND:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    found.append(os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/"))
    return found


QUOTED = re.compile(r'^(\s*#\s*include\s*")([^"]+)(".*)$', re.S)


def fix(root):
    """Rewrites each quoted include of a file in the tree as its path from the root; the number of files changed."""
    changed = 0
    for rel in source_files(root):
        path = os.path.join(root, rel)
        with open(path, encoding="utf-8", errors="surrogateescape", newline="") as text:
            lines = text.readlines()
        out = []
        run, run_changed = [], False  # the run of quoted includes being read; sorted again once one was rewritten
        for line in lines + [""]:
            m = QUOTED.match(line)
            if m:
                target = resolve(root, rel, m.group(2))
                if target is not None and target != m.group(2):
                    line = m.group(1) + target + m.group(3)
                    run_changed = True
                run.append(line)
                continue
            out.extend(sorted(run, key=lambda l: QUOTED.match(l).group(2)) if run_changed else run)
            run, run_changed = [], False
            out.append(line)
        out.pop()
        if out != lines:
            with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as text:
                text.writelines(out)
            changed += 1
    return changed


def layer_of(rel):
    top = rel.split("/", 1)[0]
    return top if top in LAYERS else None


def game_folder(rel):
    """The folder of src/ a file is in ('' for a file directly in src/)."""
    parts = rel.split("/")
    return parts[1] if len(parts) > 2 else ""


def rank_of(folder):
    for rank, folders in enumerate(GAME_FOLDER_ORDER):
        if folder in folders:
            return rank
    return None


def resolve(root, including, name):
    """The repository path of a quoted include, or None for a header outside the tree. The compiler's order: the
    including file's folder first, then the include paths (the repository root, src/)."""
    for base in (os.path.dirname(os.path.join(root, including)), root, os.path.join(root, "src")):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            return None if rel.startswith("../") or rel.startswith("build/") else rel
    return None


def matches(name, patterns):
    return any(fnmatch.fnmatch(name, p) for p in patterns)


def system_offence(rel, target):
    src = layer_of(rel)
    if src == "platform":
        return None
    if matches(target, OS_HEADERS):
        allowed = OS_HEADER_USES.get(rel, ((), ""))[0]
        if target not in allowed:
            return "system header <%s> is used through platform/ (or named in OS_HEADER_USES with the reason)" % target
        return None
    if matches(target, WRAPPED_LIBRARIES):
        if src == "updater" and target in UPDATER_LIBRARY_USES.get(rel, ((), ""))[0]:
            return None
        return "outside library <%s> is reached through platform/" % target
    return None


def game_order_offence(rel, target):
    """Why a file of src/ may not include this file of src/, or None."""
    src, dst = game_folder(rel), game_folder(target)
    if src == dst:
        return None
    src_rank, dst_rank = rank_of(src), rank_of(dst)
    if src_rank is None or dst_rank is None:
        return None  # said once for the file itself
    if src == ROOT_FOLDER:
        return None
    if dst == ROOT_FOLDER:
        return "src/%s/ includes the composition root %s" % (src, target)
    if dst_rank >= src_rank:
        return "src/%s/ includes %s, which stands above or beside it (a port in src/shell/GamePorts.h reaches it)" % (
            src, target)
    return None


def around_offence(rel, target):
    """Why a file of tests/, bench/, fuzz/ or tools/netimpair/ may not include this file of the tree, or None."""
    dst = layer_of(target)
    if rel.startswith("tools/netimpair/"):
        if dst is not None:
            return "tools/netimpair/ stands on nothing of the layers, but includes %s" % target
        return None
    parts = rel.split("/")
    if parts[0] == "tests" and len(parts) > 2 and parts[1] in LAYER_MAY_INCLUDE:
        if dst is not None and dst not in LAYER_MAY_INCLUDE[parts[1]] and \
                target not in TEST_REACH.get(rel, ((), ""))[0]:
            return "a test of %s/ includes %s, which that layer may not" % (parts[1], target)
    return None


def offence(rel, target, system):
    """Why this include runs the wrong way, or None."""
    if system:
        return system_offence(rel, target)
    if layer_of(rel) is None:
        return around_offence(rel, target)
    src = layer_of(rel)
    dst = layer_of(target)
    if src == "platform" and dst in ("engine", "src"):
        return "platform/ includes %s" % target
    if src == "engine" and dst == "src":
        return "engine/ includes the game's %s" % target
    if src == "engine" and target.startswith("engine/app/") and not rel.startswith("engine/app/"):
        return "a service includes the composition root %s" % target
    if src == "src" and dst == "platform" and not matches(target, ALLOWED_FROM_GAME):
        return "the game reaches %s past the engine" % target
    if src == "src" and dst == "src":
        return game_order_offence(rel, target)
    if src == "updater" and dst in ("engine", "src"):
        return "the updater includes %s" % target
    return None


def check(root):
    """The offences, and notes on OS_HEADER_USES entries that no longer match an include."""
    problems = []
    seen = {}
    for rel in source_files(root):
        layer = layer_of(rel)
        if layer == "src" and rank_of(game_folder(rel)) is None:
            problems.append("%s:1: src/%s is not placed in GAME_FOLDER_ORDER" % (rel, game_folder(rel) or rel))
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                system = m.group(1) == "<"
                target = m.group(2) if system else resolve(root, rel, m.group(2))
                if target is None:
                    continue
                if system:
                    if layer is not None:
                        seen.setdefault(rel, set()).add(target)
                    else:
                        continue  # the programs around the layers use the system as they need
                elif target != m.group(2):
                    problems.append('%s:%d: "%s" is written from the root as "%s" (--fix rewrites it)'
                                    % (rel, number, m.group(2), target))
                why = offence(rel, target, system)
                if why:
                    problems.append("%s:%d: %s" % (rel, number, why))
    notes = []
    for rel, (headers, _) in sorted(OS_HEADER_USES.items()):
        for header in headers:
            if header not in seen.get(rel, set()):
                notes.append("note: %s no longer includes <%s>: strike it from OS_HEADER_USES" % (rel, header))
    return problems, notes


def main():
    args = sys.argv[1:]
    fixing = bool(args) and args[0] == "--fix"
    if fixing:
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    if fixing:
        print("%d file(s) rewritten" % fix(args[0]))
    problems, notes = check(args[0])
    for n in notes:
        print(n)
    for p in problems:
        print(p)
    if problems:
        print("%d include(s) to mend" % len(problems))
        return 1
    print("includes follow the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main())
