// Look-ups of 10,000 names (half of them hits, in mixed case and separators; half misses) against
// 2,000 files, loose and in an archive; and whole loads of the 2,000 files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "engine/file/CFileSystem.h"

namespace {

// The fixture tree is expected under the build's generated folder. It must hold the 2,000 files
// that Name gives for 0 to 1999, both loose and in the archive, or the runs below report an error.
const std::string kFolder = std::string(KV_GENERATED_DIR) + "/fixtures/file/bench";

std::string Name(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "bench/%04d/file%04d.dat", i % 37, i);
  return buf;
}

// Even i takes file (i / 2) % 2000, so the 5,000 hits go round the files two and a half times; odd
// i asks for 2001 and up, past the last file. Case and separators vary independently of that: i =
// 10 gives file 5 as BENCH\0005\FILE0005.DAT.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) {
    std::string n = Name(i % 2 == 0 ? (i / 2) % 2000 : 2000 + i);  // odd ones miss
    if (i % 3 == 1)
      for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (i % 4 >= 2)
      for (char& c : n)
        if (c == '/') c = '\\';
    names.push_back(n);
  }
  return names;
}

// A packed run names a loose folder that is not meant to exist, so that a hit has to come from
// bench.bin.
void Bind(VeskFile::CFileSystem& fs, bool packed) {
  fs.Initialize(kFolder);
  fs.SetPackFile(0, packed ? "no-such-folder" : "loose", packed ? "bench.bin" : "");
}

void Lookup(benchmark::State& state, bool packed) {
  VeskFile::CFileSystem fs;
  Bind(fs, packed);
  const std::vector<std::string> names = Names();
  std::string path;
  int hits = 0;
  for (auto _ : state) {
    // Reset for each pass, so the check after the loop sees the hits of one pass, whatever the
    // iteration count.
    hits = 0;
    for (const std::string& n : names) hits += fs.GetFilePath(n.c_str(), &path);
    benchmark::DoNotOptimize(hits);
  }
  if (hits != 5000) state.SkipWithError("wrong number of hits");
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

void BM_LookupLoose(benchmark::State& state) { Lookup(state, false); }
void BM_LookupPacked(benchmark::State& state) { Lookup(state, true); }
BENCHMARK(BM_LookupLoose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupPacked)->Unit(benchmark::kMillisecond);

void Load(benchmark::State& state, bool packed) {
  VeskFile::CFileSystem fs;
  Bind(fs, packed);
  std::vector<uint8_t> data;
  for (auto _ : state) {
    // Unlike in Lookup, the names are formatted inside the timed loop, so their cost is part of
    // the result. The one buffer serves all the loads.
    for (int i = 0; i < 2000; ++i)
      if (!fs.FileLoad(Name(i).c_str(), &data)) state.SkipWithError("missing file");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2000);
}

void BM_LoadLoose(benchmark::State& state) { Load(state, false); }
void BM_LoadPacked(benchmark::State& state) { Load(state, true); }
BENCHMARK(BM_LoadLoose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPacked)->Unit(benchmark::kMillisecond);

}  // namespace

KV_BENCHMARK_MAIN();
