#pragma once
// Which instruction set the rasterizer's fast paths use. Every level gives the same pixels; the wider ones
// only go faster. The level is the processor's, unless a test caps it to compare the levels.
namespace SoftSimd {
enum eLevel { Sse2 = 0, Avx2 = 1, Avx512 = 2 };
eLevel Level();      // what the fast paths use now
eLevel Processor();  // the widest this processor runs
void SetCap(eLevel cap);
const char* Name(eLevel level);
}  // namespace SoftSimd
