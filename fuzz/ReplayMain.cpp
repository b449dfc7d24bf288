// Replays fuzz inputs without libFuzzer: every file of the given folders, then a fixed
// number of deterministic mutations of each (byte flips, truncations, splices), so the
// default build exercises each target's error paths on every test run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Lcg {
  uint64_t s;
  uint32_t Next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s >> 33);
  }
};

void Run(const std::vector<uint8_t>& in) {
  // A copy, so a target that reads past the end trips ASan in the asan build.
  std::vector<uint8_t> copy(in);
  LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int kMutations = 200;
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[i], ec)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(argv[i], ec))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) seeds.push_back(ReadAll(f));
  }
  seeds.push_back({});
  Lcg rng{0x5EED};
  std::printf("replay: %zu seeds, %d mutations each, seed 0x5EED\n", seeds.size(), kMutations);
  for (const auto& seed : seeds) {
    Run(seed);
    for (int m = 0; m < kMutations; ++m) {
      std::vector<uint8_t> v = seed;
      switch (rng.Next() % 4) {
        case 0:  // flip a few bytes
          for (int k = 0, n = 1 + rng.Next() % 8; k < n && !v.empty(); ++k)
            v[rng.Next() % v.size()] = static_cast<uint8_t>(rng.Next());
          break;
        case 1:  // truncate
          if (!v.empty()) v.resize(rng.Next() % v.size());
          break;
        case 2:  // overwrite a 32-bit word with an extreme value
          if (v.size() >= 4) {
            static const uint32_t kValues[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFE0};
            uint32_t x = kValues[rng.Next() % 6];
            size_t at = rng.Next() % (v.size() - 3);
            for (int b = 0; b < 4; ++b) v[at + b] = static_cast<uint8_t>(x >> (8 * b));
          }
          break;
        default:  // splice with another seed
          {
            const auto& other = seeds[rng.Next() % seeds.size()];
            if (!other.empty() && !v.empty()) {
              v.resize(rng.Next() % v.size());
              v.insert(v.end(), other.begin() + rng.Next() % other.size(), other.end());
            }
          }
      }
      Run(v);
    }
  }
  std::printf("replay: done\n");
  return 0;
}
