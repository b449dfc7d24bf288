#!/usr/bin/python3
"""Makes an update archive for the updater tests.

Usage: make_update_zip.py OUT [--infozip [--zip64]] [--corrupt] [--truncate] ENTRY...
ENTRY: "name=text" a file (":MODE" after the name gives octal permission bits, "name:755=text"),
       "name#N" a file of N pseudo-random bytes, "name/" a folder, "name->target" a symbolic link.
--infozip builds the entries in a scratch folder and packs them with Info-ZIP's zip (plain names only);
otherwise python's zipfile writes them as given (hostile names and names given twice included). --zip64 has zip write zip64
records whatever the sizes (-fz). --corrupt flips a byte of the
first file's data; --truncate cuts the archive in half."""
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import warnings
import zipfile

# A name given twice is what some tests want.
warnings.filterwarnings("ignore", "Duplicate name", UserWarning)


def parse(entry):
    if "->" in entry:
        name, target = entry.split("->", 1)
        return name, "link", target.encode(), 0o777
    if entry.endswith("/") and "=" not in entry:
        return entry, "dir", b"", 0o755
    if "#" in entry and "=" not in entry:
        name, n = entry.rsplit("#", 1)
        rnd = random.Random(len(name) * 7919 + int(n))
        return name, "file", bytes(rnd.getrandbits(8) for _ in range(int(n))), 0o644
    name, text = entry.split("=", 1)
    mode = 0o644
    if ":" in name and name.rsplit(":", 1)[1] and all(c in "01234567" for c in name.rsplit(":", 1)[1]):
        name, m = name.rsplit(":", 1)
        mode = int(m, 8)
    return name, "file", text.encode(), mode


def with_zipfile(out, entries):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, kind, data, mode in entries:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            kind_bits = {"link": stat.S_IFLNK, "dir": stat.S_IFDIR, "file": stat.S_IFREG}[kind]
            info.external_attr = (kind_bits | mode) << 16
            if kind == "dir":
                info.external_attr |= 0x10
            info.compress_type = zipfile.ZIP_STORED if kind != "file" else zipfile.ZIP_DEFLATED
            z.writestr(info, data)


def with_infozip(out, entries, zip64):
    scratch = tempfile.mkdtemp()
    try:
        names = []
        for name, kind, data, mode in entries:
            path = os.path.join(scratch, name)
            if kind == "dir":
                os.makedirs(path, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                if kind == "link":
                    os.symlink(data.decode(), path)
                else:
                    with open(path, "wb") as f:
                        f.write(data)
                    os.chmod(path, mode)
            names.append(name)
        if os.path.exists(out):
            os.remove(out)
        # -y keeps links as links; -D would drop folder entries, which the tests want to see.
        force = ["-fz"] if zip64 else []
        subprocess.run(["zip", "-q", "-X", "-y"] + force + [os.path.abspath(out)] + names, cwd=scratch, check=True)
    finally:
        shutil.rmtree(scratch)


def main():
    args = sys.argv[1:]
    out = args.pop(0)
    flags = {a for a in args if a.startswith("--")}
    entries = [parse(a) for a in args if not a.startswith("--")]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    if "--infozip" in flags:
        with_infozip(out, entries, "--zip64" in flags)
    else:
        with_zipfile(out, entries)
    data = bytearray(open(out, "rb").read())
    if "--corrupt" in flags:
        # The first local header is at 0: its name and extra lengths give where the data starts.
        start = 30 + data[26] + (data[27] << 8) + data[28] + (data[29] << 8)
        data[start] ^= 0x55
    if "--truncate" in flags:
        data = data[: len(data) // 2]
    open(out, "wb").write(bytes(data))


main()
