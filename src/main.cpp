// The game's process entry. Until the game shell exists it boots nothing and exits cleanly.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(u8"usage: kovelin [--headless] [--program-dir DIR] [--frames N]\n");
      return 0;
    }
  }
  return 0;
}
