#include "platform/gpu/soft/CSoftRasterizer.h"

#include <atomic>

#include "platform/gpu/soft/SoftGeneral.h"
#include "platform/gpu/soft/SoftSpans.h"
#include "platform/gpu/soft/SoftTriangle.h"

namespace {
std::atomic<bool> g_fastPaths{true};
}

void CSoftRasterizer::SetFastPaths(bool on) { g_fastPaths = on; }
bool CSoftRasterizer::FastPaths() { return g_fastPaths; }

void CSoftRasterizer::DrawTriangle(const stSoftDrawState& state, const stSoftVertex& v0, const stSoftVertex& v1,
                                   const stSoftVertex& v2) {
  stSoftTriangle tri;
  if (!SoftTriangle::Setup(state, v0, v1, v2, &tri)) return;
  if (state.fast.on && g_fastPaths && SoftSpans::DrawTriangle(state, tri)) return;
  for (int32_t y = tri.rowFirst; y <= tri.rowLast; ++y) {
    int32_t x0, x1;
    if (SoftTriangle::RowSpan(state, tri, y, &x0, &x1)) SoftGeneral::Span(state, tri, y, x0, x1);
  }
}
