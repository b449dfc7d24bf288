/*
 * Draws pixels one at a time for arbitrary render state, in scalar code. Span walks one row of a
 * triangle and takes each pixel through interpolation, Sample, Combine, fog, the alpha test, the
 * depth test and Blend, in that order. The helpers work on packed 32-bit colours or on single
 * channels of 0 to 255, indexed B, G, R, A. Nothing is kept between calls: the state and triangle
 * are read only, and the results go to the target's pixels and, when depth writes are on, to the
 * depth buffer.
 */
#include "platform/gpu/soft/SoftGeneral.h"

using SoftPixel::Channel;
using SoftPixel::Mul255;

namespace {

uint32_t Fetch(const stSoftStage& st, int32_t ix, int32_t iy) {
  // A negative index stands for the border colour, which is returned as it is, without the forced
  // alpha below.
  if (ix < 0 || iy < 0) return st.borderColor;
  const stSoftTexture& t = st.texture;
  const uint32_t texel = t.texels[size_t(iy) * uint32_t(t.width) + uint32_t(ix)];
  return t.hasAlpha ? texel : texel | 0xFF000000u;
}

// Anisotropic and both quad filters are sampled as plain bilinear; any other value takes the
// nearest texel.
bool IsLinear(uint32_t filter) {
  return filter == Gpu::FilterLinear || filter == Gpu::FilterAnisotropic || filter == Gpu::FilterPyramidalQuad ||
         filter == Gpu::FilterGaussianQuad;
}

struct stArgs {
  uint32_t c[3][4];  // arg0, arg1, arg2; channels B, G, R, A
};

// Each entry must already lie in 0 to 255, since a larger one would spill into the next channel.
uint32_t Pack(const uint32_t* ch) { return ch[0] | ch[1] << 8 | ch[2] << 16 | ch[3] << 24; }

void Unpack(uint32_t argb, uint32_t* ch) {
  for (int k = 0; k < 4; ++k) ch[k] = Channel(argb, k);
}

uint32_t ArgValue(uint32_t arg, uint32_t diffuse, uint32_t current, uint32_t texel, uint32_t temp,
                  const stSoftDrawState& state, const stSoftStage& st) {
  uint32_t v;
  switch (arg & Gpu::TaSelectMask) {
    case Gpu::TaDiffuse:
      v = diffuse;
      break;
    case Gpu::TaCurrent:
      v = current;
      break;
    case Gpu::TaTexture:
      v = texel;
      break;
    case Gpu::TaTFactor:
      v = state.textureFactor;
      break;
    case Gpu::TaTemp:
      v = temp;
      break;
    case Gpu::TaConstant:
      v = st.constant;
      break;
    default:
      v = 0;
      break;  // no specular colour on screen-space vertices
  }
  // Both modifiers may apply: an alpha of 0x40 is replicated to 0x40404040 and then complemented
  // to 0xBFBFBFBF.
  if (arg & Gpu::TaAlphaReplicate) v = (v >> 24) * 0x01010101u;
  if (arg & Gpu::TaComplement) v = ~v;
  return v;
}

uint32_t Sat(int32_t v) { return SoftPixel::ClampByte(v); }

// One channel of a texture operation. `blendAlpha` is the alpha the BLEND*ALPHA operations use;
// `alpha1` the alpha of argument 1 for the MODULATE*ADD* operations.
uint32_t Operate(uint32_t op, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t blendAlpha, uint32_t alpha1) {
  switch (op) {
    case Gpu::TopSelectArg2:
      return a2;
    case Gpu::TopModulate:
      return Mul255(a1, a2);
    case Gpu::TopModulate2x:
      return Sat(int32_t(2 * Mul255(a1, a2)));
    case Gpu::TopModulate4x:
      return Sat(int32_t(4 * Mul255(a1, a2)));
    case Gpu::TopAdd:
      return Sat(int32_t(a1 + a2));
    case Gpu::TopAddSigned:
      // 128 acts as zero, so an argument can darken as well as brighten: 200 and 100 give 172.
      return Sat(int32_t(a1 + a2) - 128);
    case Gpu::TopAddSigned2x:
      return Sat(2 * (int32_t(a1 + a2) - 128));
    case Gpu::TopSubtract:
      return Sat(int32_t(a1) - int32_t(a2));
    case Gpu::TopAddSmooth:
      return Sat(int32_t(a1 + Mul255(a2, 255 - a1)));
    case Gpu::TopBlendDiffuseAlpha:
    case Gpu::TopBlendTextureAlpha:
    case Gpu::TopBlendFactorAlpha:
    case Gpu::TopBlendCurrentAlpha:
      return Sat(int32_t(Mul255(a1, blendAlpha) + Mul255(a2, 255 - blendAlpha)));
    case Gpu::TopBlendTextureAlphaPm:
      // Argument 1 counts as already multiplied by its alpha, so only argument 2 is scaled.
      return Sat(int32_t(a1 + Mul255(a2, 255 - blendAlpha)));
    case Gpu::TopModulateAlphaAddColor:
      return Sat(int32_t(a1 + Mul255(alpha1, a2)));
    case Gpu::TopModulateColorAddAlpha:
      return Sat(int32_t(Mul255(a1, a2) + alpha1));
    case Gpu::TopModulateInvAlphaAddColor:
      return Sat(int32_t(a1 + Mul255(255 - alpha1, a2)));
    case Gpu::TopModulateInvColorAddAlpha:
      return Sat(int32_t(Mul255(255 - a1, a2) + alpha1));
    case Gpu::TopMultiplyAdd:
      return Sat(int32_t(a0 + Mul255(a1, a2)));
    case Gpu::TopLerp:
      // Argument 0 is the weight: 255 selects argument 1 and 0 selects argument 2.
      return Sat(int32_t(Mul255(a0, a1) + Mul255(255 - a0, a2)));
    default:
      return a1;  // select argument 1; also the operations we do not model (bump mapping, premodulate)
  }
}

// The default serves TopBlendCurrentAlpha; for operations that do not blend by an alpha, Operate
// ignores the value.
uint32_t BlendAlphaOf(uint32_t op, uint32_t diffuse, uint32_t current, uint32_t texel, const stSoftDrawState& state) {
  switch (op) {
    case Gpu::TopBlendDiffuseAlpha:
      return diffuse >> 24;
    case Gpu::TopBlendTextureAlpha:
    case Gpu::TopBlendTextureAlphaPm:
      return texel >> 24;
    case Gpu::TopBlendFactorAlpha:
      return state.textureFactor >> 24;
    default:
      return current >> 24;
  }
}

// Treats the colour channels as signed values around 128 and copies the clamped result to all four
// channels. With both inputs at (128, 128, 255) the sum is 127 * 127 = 16129, and 16129 * 4 / 255
// gives 253. Negative sums become 0.
uint32_t DotProduct(const uint32_t* a, const uint32_t* b) {
  int32_t sum = 0;
  for (int k = 0; k < 3; ++k) sum += (int32_t(a[k]) - 128) * (int32_t(b[k]) - 128);
  return Sat(sum * 4 / 255) * 0x01010101u;
}

uint32_t BlendFactor(uint32_t factor, int k, const uint32_t* s, const uint32_t* d, uint32_t blendFactor) {
  switch (factor) {
    case Gpu::BlendZero:
      return 0;
    case Gpu::BlendOne:
      return 255;
    case Gpu::BlendSrcColor:
      return s[k];
    case Gpu::BlendInvSrcColor:
      return 255 - s[k];
    case Gpu::BlendSrcAlpha:
      return s[3];
    case Gpu::BlendInvSrcAlpha:
      return 255 - s[3];
    case Gpu::BlendDestAlpha:
      return d[3];
    case Gpu::BlendInvDestAlpha:
      return 255 - d[3];
    case Gpu::BlendDestColor:
      return d[k];
    case Gpu::BlendInvDestColor:
      return 255 - d[k];
    case Gpu::BlendSrcAlphaSat:
      // The colour channels use the smaller of source alpha and the room left in destination
      // alpha: 200 over 100 gives min(200, 155) = 155. Alpha itself uses 255.
      return k == 3 ? 255 : (s[3] < 255 - d[3] ? s[3] : 255 - d[3]);
    case Gpu::BlendBlendFactor:
      return Channel(blendFactor, k);
    case Gpu::BlendInvBlendFactor:
      return 255 - Channel(blendFactor, k);
    default:
      return 0;
  }
}

// The colour channels moved towards the fog colour by 1 - f (f rounded to 1/255); alpha is kept.
uint32_t Fog(uint32_t src, float f, uint32_t fogColor) {
  // The clamp keeps both weights, k and 255 - k, within 0 to 255 when f lies outside 0 to 1.
  const uint32_t k = SoftPixel::ClampByte(SoftPixel::RoundToInt(f * 255.0f));
  uint32_t out = src & 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    out |= (Mul255(Channel(src, c), k) + Mul255(Channel(fogColor, c), 255 - k)) << (8 * c);
  }
  return out;
}

}  // namespace

namespace SoftGeneral {

// Callers pass the incoming value as a and the stored depth or the alpha reference as b, so
// CmpLess passes the smaller incoming value. A function not listed passes every pixel.
bool Compare(uint32_t func, float a, float b) {
  switch (func) {
    case Gpu::CmpNever:
      return false;
    case Gpu::CmpLess:
      return a < b;
    case Gpu::CmpEqual:
      return a == b;
    case Gpu::CmpLessEqual:
      return a <= b;
    case Gpu::CmpGreater:
      return a > b;
    case Gpu::CmpNotEqual:
      return a != b;
    case Gpu::CmpGreaterEqual:
      return a >= b;
    default:
      return true;
  }
}

uint32_t Sample(const stSoftStage& st, float u, float v, bool minify) {
  const stSoftTexture& t = st.texture;
  // A stage without a texture reads as opaque white, which leaves the other argument of a modulate
  // unchanged.
  if (!t.texels) return 0xFFFFFFFFu;
  const int32_t fu = SoftPixel::TexelFixed(u, float(t.width) * 256.0f);
  const int32_t fv = SoftPixel::TexelFixed(v, float(t.height) * 256.0f);
  if (IsLinear(minify ? st.minFilter : st.magFilter)) {
    // Coordinates carry 8 fraction bits: 645 is texel 2 with weight 133 for its right neighbour.
    // Below zero the shift rounds down, so -64 gives texel -1 with weight 192 and the weights stay
    // continuous across zero.
    const int32_t x0 = fu >> 8, y0 = fv >> 8;
    const uint32_t fx = uint32_t(fu) & 255, fy = uint32_t(fv) & 255;
    const int32_t ax0 = SoftPixel::Address(x0, t.width, st.addressU);
    // The address mode is applied after the step to the neighbour, since x0 + 1 can leave the
    // texture even when x0 lies inside.
    const int32_t ax1 = SoftPixel::Address(SoftPixel::AddWrap(x0, 1), t.width, st.addressU);
    const int32_t ay0 = SoftPixel::Address(y0, t.height, st.addressV);
    const int32_t ay1 = SoftPixel::Address(SoftPixel::AddWrap(y0, 1), t.height, st.addressV);
    return SoftPixel::Bilinear(Fetch(st, ax0, ay0), Fetch(st, ax1, ay0), Fetch(st, ax0, ay1), Fetch(st, ax1, ay1), fx,
                               fy);
  }
  // Adding 128, half a texel, rounds to the nearest one: 383 gives texel 1 and 384 gives texel 2.
  const int32_t ix = SoftPixel::AddWrap(fu, 128) >> 8, iy = SoftPixel::AddWrap(fv, 128) >> 8;
  return Fetch(st, SoftPixel::Address(ix, t.width, st.addressU), SoftPixel::Address(iy, t.height, st.addressV));
}

// Runs the stages in order, feeding each one's result to the next as the current colour, which
// starts as the diffuse colour. The first stage with a disabled colour operation ends the chain,
// so if that is stage 0 the diffuse colour comes back unchanged.
uint32_t Combine(const stSoftDrawState& state, uint32_t diffuse, const uint32_t* texels) {
  uint32_t current = diffuse, temp = 0;
  for (int s = 0; s < int(Gpu::kStageCount); ++s) {
    const stSoftStage& st = state.stages[s];
    if (st.colorOp == Gpu::TopDisable) break;
    const uint32_t texel = texels[s];
    uint32_t c[3][4], a[3];
    const uint32_t cargs[3] = {st.colorArg0, st.colorArg1, st.colorArg2};
    const uint32_t aargs[3] = {st.alphaArg0, st.alphaArg1, st.alphaArg2};
    for (int i = 0; i < 3; ++i) {
      Unpack(ArgValue(cargs[i], diffuse, current, texel, temp, state, st), c[i]);
      a[i] = ArgValue(aargs[i], diffuse, current, texel, temp, state, st) >> 24;
    }
    uint32_t out[4];
    if (st.colorOp == Gpu::TopDotProduct3) {
      // The dot product fills out[3] too, so the alpha operation is skipped for it below, except
      // that a disabled one still puts back the current alpha.
      Unpack(DotProduct(c[1], c[2]), out);
    } else {
      const uint32_t blendAlpha = BlendAlphaOf(st.colorOp, diffuse, current, texel, state);
      for (int k = 0; k < 3; ++k) out[k] = Operate(st.colorOp, c[0][k], c[1][k], c[2][k], blendAlpha, c[1][3]);
    }
    if (st.alphaOp == Gpu::TopDisable) {
      out[3] = current >> 24;
    } else if (st.colorOp != Gpu::TopDotProduct3) {
      const uint32_t blendAlpha = BlendAlphaOf(st.alphaOp, diffuse, current, texel, state);
      out[3] = Operate(st.alphaOp, a[0], a[1], a[2], blendAlpha, a[1]);
    }
    const uint32_t result = Pack(out);
    // A result sent to temp leaves current as it was. Later stages can read it through TaTemp, but
    // only current is returned.
    if ((st.resultArg & Gpu::TaSelectMask) == Gpu::TaTemp) {
      temp = result;
    } else {
      current = result;
    }
  }
  return current;
}

uint32_t Blend(const stSoftDrawState& state, uint32_t src, uint32_t dst) {
  uint32_t out = src;
  if (state.blendEnable) {
    uint32_t s[4], d[4], o[4];
    Unpack(src, s);
    // A target without alpha reads as fully opaque, whatever its top byte holds, so
    // destination-alpha factors see 255.
    Unpack(state.target.hasAlpha ? dst : dst | 0xFF000000u, d);
    uint32_t sfactor = state.srcBlend, dfactor = state.destBlend;
    // The two combined modes set both factors and override the state's destBlend.
    if (sfactor == Gpu::BlendBothSrcAlpha) {
      sfactor = Gpu::BlendSrcAlpha;
      dfactor = Gpu::BlendInvSrcAlpha;
    } else if (sfactor == Gpu::BlendBothInvSrcAlpha) {
      sfactor = Gpu::BlendInvSrcAlpha;
      dfactor = Gpu::BlendSrcAlpha;
    }
    for (int k = 0; k < 4; ++k) {
      // Results go to a separate array because the factors of later channels still read the
      // unblended s and d.
      o[k] = SoftPixel::BlendChannel(s[k], d[k], BlendFactor(sfactor, k, s, d, state.blendFactor),
                                     BlendFactor(dfactor, k, s, d, state.blendFactor), state.blendOp);
    }
    out = Pack(o);
  }
  // Channels masked off keep the raw destination bits. The mask applies with blending off as well.
  uint32_t keep = 0;
  if (!(state.colorWriteMask & Gpu::ColorWriteBlue)) keep |= 0x000000FFu;
  if (!(state.colorWriteMask & Gpu::ColorWriteGreen)) keep |= 0x0000FF00u;
  if (!(state.colorWriteMask & Gpu::ColorWriteRed)) keep |= 0x00FF0000u;
  if (!(state.colorWriteMask & Gpu::ColorWriteAlpha)) keep |= 0xFF000000u;
  out = (out & ~keep) | (dst & keep);
  return state.target.hasAlpha ? out : out | 0xFF000000u;
}

// Covers the pixels from x0 up to but not including x1. Neither the range nor y is clipped to the
// target here, so the caller must pass a span that lies inside it.
void Span(const stSoftDrawState& state, const stSoftTriangle& tri, int32_t y, int32_t x0, int32_t x1) {
  using SoftPixel::PlaneValue;
  using SoftPixel::RowValue;
  // The planes are evaluated relative to the triangle's own origin. Their y part is worked out
  // once per row, and the pixel loop adds only the x part.
  const float ey = float(y - tri.oy);
  const float rowQ = RowValue(tri.q, ey);
  const float rowZ = RowValue(tri.z, ey);
  const float rowFog = state.fogEnable ? RowValue(tri.fog, ey) : 0.0f;
  float rowColor[4] = {};
  if (!tri.constantColor) {
    for (int k = 0; k < 4; ++k) rowColor[k] = RowValue(tri.colorPlane[k], ey);
  }
  float rowTex[8][2] = {};
  for (int set = 0; set < 8; ++set) {
    if (!(tri.texSetMask & (1u << set))) continue;
    rowTex[set][0] = RowValue(tri.tex[set][0], ey);
    rowTex[set][1] = RowValue(tri.tex[set][1], ey);
  }
  // A negative set means the stage samples nothing; its texel then stays opaque white.
  int texSet[Gpu::kStageCount];
  for (int s = 0; s < int(Gpu::kStageCount); ++s) texSet[s] = SoftTriangle::StageTexSet(state, s);

  uint32_t* row = state.target.pixels + size_t(y) * uint32_t(state.target.pitch);
  float* depthRow =
      state.zEnable && state.depth.depth ? state.depth.depth + size_t(y) * uint32_t(state.depth.width) : nullptr;
  for (int32_t x = x0; x < x1; ++x) {
    const float ex = float(x - tri.ox);
    const float q = tri.perspective ? PlaneValue(tri.q, ex, rowQ) : 1.0f;
    auto attribute = [&](const SoftPixel::stPlane& p, float rowValue) {
      const float v = PlaneValue(p, ex, rowValue);
      // With perspective the planes carry attributes scaled by q, so dividing by the pixel's q
      // recovers the value. Depth is linear in screen space and skips this division further down.
      return tri.perspective ? v / q : v;
    };
    uint32_t diffuse = tri.color;
    if (!tri.constantColor) {
      diffuse = 0;
      for (int k = 0; k < 4; ++k) {
        diffuse |= SoftPixel::ClampByte(SoftPixel::RoundToInt(attribute(tri.colorPlane[k], rowColor[k]))) << (8 * k);
      }
    }
    uint32_t texels[Gpu::kStageCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (int s = 0; s < int(Gpu::kStageCount); ++s) {
      const int set = texSet[s];
      if (set < 0) continue;
      texels[s] = Sample(state.stages[s], attribute(tri.tex[set][0], rowTex[set][0]),
                         attribute(tri.tex[set][1], rowTex[set][1]), tri.minify[s]);
    }
    uint32_t src = Combine(state, diffuse, texels);
    if (state.fogEnable) src = Fog(src, attribute(tri.fog, rowFog), state.fogColor);
    // This comes before the depth test so that a rejected pixel leaves the depth buffer untouched.
    // Fog keeps alpha, so it does not affect the outcome. Only the low byte of the reference
    // counts.
    if (state.alphaTest && !Compare(state.alphaFunc, float(src >> 24), float(state.alphaRef & 0xFF))) continue;
    // The depth buffer may be smaller than the target; pixels outside it are drawn without a depth
    // test.
    if (depthRow && x < state.depth.width && y < state.depth.height) {
      float z = PlaneValue(tri.z, ex, rowZ);
      // Clamped before the comparison, so that the value tested is also the value stored.
      z = z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z;
      if (!Compare(state.zFunc, z, depthRow[x])) continue;
      if (state.zWrite) depthRow[x] = z;
    }
    row[x] = Blend(state, src, row[x]);
  }
}

}  // namespace SoftGeneral
