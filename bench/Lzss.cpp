// LZSS expansion against zlib's inflate on the same 10 MB of game-like data (tiled 32-bit images,
// text, map grids), each packed by its own encoder. BM_LzssVsInflate runs both in every iteration
// and prints both rates and their ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "engine/file/Lzss.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The fixed seed makes every run build the same content. The shift drops the low 8 bits, which
// repeat with short periods in a generator modulo 2^32, so the small remainders taken from Next()
// vary well.
struct Lcg {
  uint32_t s = 12345;
  uint32_t Next() { return (s = s * 1103515245u + 12345u) >> 8; }
};

// Appends blocks of a randomly chosen kind until `size` is reached. A sprite cell adds 16,384
// bytes and a text block 10,000, while a map grid's length depends on its runs.
Bytes MakeContent(size_t size) {
  Bytes out;
  out.reserve(size);
  Lcg rng;
  static const char* const kWords[] = {"stage", "player", "jump ", "coin ", "enemy", " the ", "boss ", "map\n",
                                       "chip ", "wind ", "fire ", "moon ", "save ", "light", "door ", "key  "};
  while (out.size() < size) {
    switch (rng.Next() % 3) {
      case 0: {  // 64 x 64 sprite cell: solid tiles with a little noise
        for (int y = 0; y < 64; ++y)
          for (int x = 0; x < 64; ++x) {
            // The tile index is 0 to 7, so the base is at most 203 and still fits a byte with
            // noise of up to 3. For x = 20, y = 40 it is (2 ^ 5) * 29 = 203.
            const uint8_t base = static_cast<uint8_t>(((x / 8) ^ (y / 8)) * 29);
            const uint8_t noise = (rng.Next() % 16 == 0) ? static_cast<uint8_t>(rng.Next() % 4) : 0;
            const uint8_t px[4] = {static_cast<uint8_t>(base + noise), static_cast<uint8_t>(base / 2), 0x40, 0xFF};
            out.insert(out.end(), px, px + 4);
          }
        break;
      }
      case 1:  // text
        for (int i = 0; i < 2000; ++i) {
          const char* w = kWords[rng.Next() % 16];
          // Five bytes are copied whatever the word's length, so an entry needs at least four
          // characters; "map\n" brings its terminating zero along.
          out.insert(out.end(), w, w + 5);
        }
        break;
      default:  // map grid: runs of chip numbers
        for (int i = 0; i < 4000; ++i) {
          // About seven runs in eight are chip 0. The rest go up to 299, which is why a chip takes
          // two bytes, low byte first.
          const uint16_t chip = static_cast<uint16_t>(rng.Next() % 8 == 0 ? rng.Next() % 300 : 0);
          const int run = 1 + rng.Next() % 12;
          for (int r = 0; r < run; ++r) {
            out.push_back(static_cast<uint8_t>(chip));
            out.push_back(static_cast<uint8_t>(chip >> 8));
          }
        }
    }
  }
  // The last block usually overshoots, so the content is cut to the exact size.
  out.resize(size);
  return out;
}

// Greedy LZSS with hash chains over the 4 KiB window (the format's ring: zero-filled, writes from 4080).
Bytes LzssEncode(const Bytes& in) {
  Bytes out;
  out.reserve(in.size());
  const char magic[4] = {'L', 'Z', 'S', 'S'};
  out.insert(out.end(), magic, magic + 4);
  // The unpacked size follows the magic, low byte first: 10 << 20 is 0xA00000 and is written as 00
  // 00 A0 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(in.size() >> (8 * i)));
  // `head` holds the latest position for each hash and `prev` links a position to the one before
  // it with the same hash; -1 ends a chain.
  std::vector<int32_t> head(1 << 15, -1), prev(in.size(), -1);
  // Reads three bytes, so callers first check that i + 3 is within the input. Different triples
  // can share a hash, hence the byte comparison from m = 0 below.
  auto hash = [&](size_t i) { return ((in[i] << 10) ^ (in[i + 1] << 5) ^ in[i + 2]) & 0x7FFF; };
  size_t i = 0;
  while (i < in.size()) {
    // The flag byte precedes the items it describes, so its place is kept here and filled in after
    // up to eight items. A set bit marks a literal, a clear bit a pair.
    const size_t flagAt = out.size();
    out.push_back(0);
    uint8_t flags = 0;
    for (int bit = 0; bit < 8 && i < in.size(); ++bit) {
      size_t bestLen = 0, bestSrc = 0;
      if (i + 3 <= in.size()) {
        // A length is stored as four bits plus 3, so 18 is the longest match; near the end the
        // bytes left limit it further.
        const size_t limit = std::min<size_t>(18, in.size() - i);
        int chain = 32;
        // Chains run from newest to oldest, so the first position more than 4095 back ends the
        // search. The cap of 32 candidates bounds the work on long runs, at the price of sometimes
        // missing a longer match.
        for (int32_t s = head[hash(i)]; s >= 0 && chain-- > 0 && i - size_t(s) <= 4095; s = prev[s]) {
          size_t m = 0;
          while (m < limit && in[s + m] == in[i + m]) ++m;
          if (m > bestLen) {
            bestLen = m;
            bestSrc = size_t(s);
            if (m == limit) break;
          }
        }
      }
      // A pair takes two bytes, so it is used only from length 3 on.
      const size_t step = bestLen >= 3 ? bestLen : 1;
      if (bestLen >= 3) {
        // Input byte k lies at ring position (4080 + k) & 4095, so source 20 becomes position 4.
        const uint32_t pos = (4080 + bestSrc) & 4095;
        out.push_back(static_cast<uint8_t>(pos));
        // The high nibble holds position bits 8 to 11, the low nibble the length less 3. Position
        // 0x123 with length 10 gives the bytes 0x23 0x17.
        out.push_back(static_cast<uint8_t>(((pos >> 8) & 0x0F) << 4 | (bestLen - 3)));
      } else {
        flags |= static_cast<uint8_t>(1 << bit);
        out.push_back(in[i]);
      }
      // Every position a match covers enters the chains, not just its start, so later matches can
      // begin inside it.
      for (size_t k = i; k < i + step; ++k) {
        if (k + 3 <= in.size()) {
          const int h = hash(k);
          prev[k] = head[h];
          head[h] = static_cast<int32_t>(k);
        }
      }
      i += step;
    }
    out[flagAt] = flags;
  }
  return out;
}

struct stData {
  Bytes content, lzss, deflated;
  stData() {
    content = MakeContent(10 << 20);
    lzss = LzssEncode(content);
    // `n` goes in as the worst-case capacity and comes back as the packed length, to which the
    // buffer is then cut.
    uLongf n = compressBound(content.size());
    deflated.resize(n);
    if (compress2(deflated.data(), &n, content.data(), content.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
      throw std::runtime_error("deflate failed");
    deflated.resize(n);
    Bytes check(content.size());
    // The encoder above is checked against the engine's decoder before anything is timed.
    if (!VeskFile::DecodeLZSS(lzss.data(), lzss.size(), check.data(), check.size()) || check != content)
      throw std::runtime_error("LZSS round trip failed");
    std::printf("content %zu bytes; LZSS %zu (%.1f%%), zlib %zu (%.1f%%)\n", content.size(), lzss.size(),
                100.0 * lzss.size() / content.size(), deflated.size(), 100.0 * deflated.size() / content.size());
  }
};

// Built on the first call and shared by all three benchmarks, which call it before their timed
// loops.
const stData& Data() {
  static const stData d;
  return d;
}

void ExpandLzss(const stData& d, Bytes* out) {
  // The output must already have the content's size. A failed decode aborts, so it can't pass as a
  // fast one.
  if (!VeskFile::DecodeLZSS(d.lzss.data(), d.lzss.size(), out->data(), out->size())) std::abort();
}

void Inflate(const stData& d, Bytes* out) {
  uLongf n = out->size();
  if (uncompress(out->data(), &n, d.deflated.data(), d.deflated.size()) != Z_OK) std::abort();
}

void BM_LzssExpand(benchmark::State& state) {
  const stData& d = Data();
  Bytes out(d.content.size());
  for (auto _ : state) {
    ExpandLzss(d, &out);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts expanded bytes, not packed ones, so that the two formats' rates compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.content.size()));
}
BENCHMARK(BM_LzssExpand)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const stData& d = Data();
  Bytes out(d.content.size());
  for (auto _ : state) {
    Inflate(d, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.content.size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

void BM_LzssVsInflate(benchmark::State& state) {
  const stData& d = Data();
  Bytes out(d.content.size());
  double lzssSeconds = 0, inflateSeconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ExpandLzss(d, &out);
    const auto t1 = Clock::now();
    Inflate(d, &out);
    const auto t2 = Clock::now();
    // Placed after t2, so it falls in neither measured interval.
    benchmark::DoNotOptimize(out.data());
    lzssSeconds += std::chrono::duration<double>(t1 - t0).count();
    inflateSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double mb = double(d.content.size()) * double(state.iterations()) / 1e6;
  state.counters["lzss_MBps"] = mb / lzssSeconds;
  state.counters["inflate_MBps"] = mb / inflateSeconds;
  // Both expand the same bytes, so the ratio of rates is the inverse ratio of times: 2 means LZSS
  // is twice as fast.
  state.counters["lzss_over_inflate"] = inflateSeconds / lzssSeconds;
}
BENCHMARK(BM_LzssVsInflate)->Unit(benchmark::kMillisecond)->MinTime(KvBench::ShortMinTime(2.0));

}  // namespace

KV_BENCHMARK_MAIN();
