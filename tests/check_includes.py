#!/usr/bin/python3
"""Fails on an #include that runs against the layering: platform <- engine <- game (src/), platform <- updater.

Usage: check_includes.py SOURCE_DIR

- platform/ includes nothing of engine/ or src/;
- engine/ includes nothing of src/, and the services below engine/app/ include nothing of it;
- src/ reaches platform/ only for the services the engine has no facade for (ALLOWED_FROM_GAME);
- the game's folders stand on each other in GAME_FOLDER_ORDER: a folder includes only itself and lower ranks,
  and only src/app/ (the composition root) includes every folder;
- the updater stands on platform/ alone;
- engine/, src/ and updater/ reach the outside libraries the platform wraps only through platform/, and the
  operating system's own headers (OS_HEADERS) not at all, apart from the uses named in OS_HEADER_USES.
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

# Outside libraries the updater reaches itself, with why.
UPDATER_LIBRARY_USES = {
    "updater/UpdaterWindow.cpp": (("SDL.h",), "its own small window and renderer; platform/video drives the "
                                              "game's single window only"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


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
    """The repository path of a quoted include, or None for a header outside the tree."""
    for base in (root, os.path.join(root, "src"), os.path.dirname(os.path.join(root, including))):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            return os.path.relpath(path, root).replace(os.sep, "/")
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


def offence(rel, target, system):
    """Why this include runs the wrong way, or None."""
    if system:
        return system_offence(rel, target)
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
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for f in sorted(files):
                if not f.endswith((".h", ".hpp", ".cpp", ".c", ".inl")):
                    continue
                path = os.path.join(folder, f)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if layer == "src" and rank_of(game_folder(rel)) is None:
                    problems.append("%s:1: src/%s is not placed in GAME_FOLDER_ORDER" % (rel, game_folder(rel) or f))
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        system = m.group(1) == "<"
                        target = m.group(2) if system else resolve(root, rel, m.group(2))
                        if target is None:
                            continue
                        if system:
                            seen.setdefault(rel, set()).add(target)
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
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    problems, notes = check(sys.argv[1])
    for n in notes:
        print(n)
    for p in problems:
        print(p)
    if problems:
        print("%d include(s) against the layering" % len(problems))
        return 1
    print("includes follow the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main())
