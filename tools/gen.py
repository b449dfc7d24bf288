#!/usr/bin/env python3
"""Generates the test fixtures and the sample data set.

Every module tools/gen_*.py defines generate(out) and writes below `out`:
  out/fixtures/<area>/...   fixtures of the tests
  out/sample/...            the sample program folder the game runs on
  out/corpus/<target>/...   seed inputs of the fuzz targets
Modules run in name order; each must be deterministic (same bytes every run).
"""
import argparse
import importlib.util
import pathlib
import shutil
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--only", help="run only the module with this name (gen_xxx)")
    args = ap.parse_args()
    out = pathlib.Path(args.out)
    if not args.only:
        # Start clean, so a file a generator no longer makes cannot linger and shadow another.
        for sub in ("fixtures", "sample", "corpus"):
            shutil.rmtree(out / sub, ignore_errors=True)
    out.mkdir(parents=True, exist_ok=True)
    here = pathlib.Path(__file__).resolve().parent
    sys.path.insert(0, str(here))
    for path in sorted(here.glob("gen_*.py")):
        if args.only and path.stem != args.only:
            continue
        found = importlib.util.spec_from_file_location(path.stem, path)
        mod = importlib.util.module_from_spec(found)
        found.loader.exec_module(mod)
        mod.generate(out)


if __name__ == "__main__":
    main()
