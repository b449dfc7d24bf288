// The updater's process entry: not built yet, so it says so and changes nothing.
#include <cstdio>

int main() {
  std::fprintf(stderr, u8"KovelinUpdater: the updater is not available in this build; nothing was changed.\n");
  return 2;
}
