/*
 * Keeps one replaceable origin function in a function-local static, built on first use, and asks
 * it again on each call.
 */
#include "src/stage/CStageView.h"

namespace {
CStageView::OriginFn& Source() {
  static CStageView::OriginFn source;
  return source;
}
}  // namespace

void CStageView::SetOriginSource(OriginFn source) { Source() = std::move(source); }

void CStageView::GetOrigin(float* x, float* y) {
  float ox = 0.0f, oy = 0.0f;
  if (Source()) Source()(&ox, &oy);
  if (x) *x = ox;
  if (y) *y = oy;
}
