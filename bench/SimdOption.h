#pragma once
// --simd=sse2|avx2|avx512 caps the software rasterizer's instruction set, to measure each level on one
// machine; the option is taken out of argv before the benchmark library reads it.
#include <cstdio>
#include <cstring>

#include "platform/gpu/soft/SoftSimd.h"

inline bool TakeSimdOption(int* argc, char** argv) {
  int out = 1;
  bool ok = true;
  for (int i = 1; i < *argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--simd=", 7) != 0) {
      argv[out++] = argv[i];
      continue;
    }
    const char* v = a + 7;
    if (std::strcmp(v, "sse2") == 0) {
      SoftSimd::SetCap(SoftSimd::Sse2);
    } else if (std::strcmp(v, "avx2") == 0) {
      SoftSimd::SetCap(SoftSimd::Avx2);
    } else if (std::strcmp(v, "avx512") == 0) {
      SoftSimd::SetCap(SoftSimd::Avx512);
    } else {
      std::fprintf(stderr, "unknown --simd level '%s' (sse2, avx2 or avx512)\n", v);
      ok = false;
    }
  }
  *argc = out;
  argv[out] = nullptr;
  std::printf("software rasterizer: %s\n", SoftSimd::Name(SoftSimd::Level()));
  return ok;
}
