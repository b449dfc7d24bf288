"""Seed archives of the updater's archive fuzz target: corpus/update_archive/ (deterministic zips)."""
import io
import stat
import zipfile

import make_crafted_zip


def zip_bytes(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data, mode, compress in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.create_system = 3
            info.external_attr = mode << 16
            info.compress_type = zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED
            z.writestr(info, data)
    return buf.getvalue()


def generate(out):
    target = out / "corpus" / "update_archive"
    target.mkdir(parents=True, exist_ok=True)
    reg, dir_, lnk = stat.S_IFREG | 0o644, stat.S_IFDIR | 0o755, stat.S_IFLNK | 0o777
    seeds = {
        "plain.zip": [("a.txt", b"hello hello hello", reg, True), ("b.bin", bytes(range(64)), reg, False)],
        "folders.zip": [("data/", b"", dir_, False), ("data/sub/x.dat", b"x" * 300, reg, True)],
        "exec.zip": [("run.sh", b"#!/bin/sh\n", stat.S_IFREG | 0o4755, True)],
        "hostile.zip": [("../up", b"u", reg, True), ("/abs", b"a", reg, False), ("C:\\d", b"d", reg, False)],
        "link.zip": [("l", b"/etc/passwd", lnk, False)],
        "twice.zip": [("a", b"1", reg, False), ("A", b"2", reg, False), ("a/b", b"3", reg, True)],
    }
    for name, entries in seeds.items():
        (target / name).write_bytes(zip_bytes(entries))
    # Records zipfile will not write: entries sharing one header, zip64 sizes and offsets, a size past the
    # cap, data longer or shorter than declared, a wrong CRC, Shift-JIS names.
    crafted = {"shared.zip": ("shared", 3), "zip64.zip": ("zeros", 100000),
               "declared.zip": ("declare", 9 << 30), "longer.zip": ("longer", 5000), "badcrc.zip": ("badcrc", 300),
               "shorter.zip": ("shorter", 300), "sjis.zip": ("sjis", 0)}
    for name, (kind, n) in crafted.items():
        (target / name).write_bytes(make_crafted_zip.build(kind, n))
