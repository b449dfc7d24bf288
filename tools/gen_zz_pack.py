"""Packs the sample data's loose folders into their archives: sample/data -> sample/data.bin and
sample/data2 -> sample/data2.bin. Named to run after every generator that writes loose files."""
from kvtools import pack

FOLDERS = ("data", "data2")


def generate(out):
    sample = out / "sample"
    for name in FOLDERS:
        folder = sample / name
        if folder.is_dir():
            pack.pack_folder(folder, sample / (name + ".bin"))
