/*
 * Draws quads and small triangle fans at once through a single dynamic vertex buffer. Draw and
 * DrawRotate are one-stage forms of DrawSquare, which builds four corners and hands them to
 * DrawVertices; that converts the vertices, copies them into the buffer and calls Render.
 * Initialize must have made the buffer before a draw can succeed. Device loss drops it and reset
 * makes it again, so draws in between return false.
 */
#include "engine/graphics/VeskSimple.h"

#include <cstring>
#include <memory>

#include "engine/core/VeskFrame.h"
#include "engine/core/VeskLog.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskTexture.h"
#include "engine/math/VeskMath.h"

namespace VeskSimple {
namespace {

constexpr uint32_t kBufferLength = kMaxVertices * Vertex2D::kFullSize;

std::shared_ptr<IGpuVertexBuffer>& Buffer() {
  static std::shared_ptr<IGpuVertexBuffer> buffer;
  return buffer;
}

// Drops the old buffer first, so after a failure there is none and Lock refuses the draws. The new
// one is stored only once the device has delivered it.
GpuResult CreateBuffer() {
  Buffer().reset();
  IGpuDevice* device = Vesk3D::GetDevice();
  if (!device) return Gpu::ErrInvalidCall;
  std::shared_ptr<IGpuVertexBuffer> buffer;
  const GpuResult r = device->CreateVertexBuffer(kBufferLength, Gpu::UsageDynamic | Gpu::UsageWriteOnly,
                                                 Vertex2D::kFullFvf, Gpu::PoolDefault, &buffer);
  if (Gpu::Failed(r)) return r;
  // A success code without a buffer still counts as failure.
  if (!buffer) return Gpu::ErrFail;
  Buffer() = std::move(buffer);
  return Gpu::Ok;
}

// The whole buffer, locked with discard; none without a buffer or when the lock fails.
uint8_t* Lock() {
  void* data = nullptr;
  // Offset and size 0 lock the whole buffer; discard lets the driver hand out fresh memory while
  // earlier draws still read the old contents.
  if (!Buffer() || Gpu::Failed(Buffer()->Lock(0, 0, &data, Gpu::LockDiscard))) return nullptr;
  return static_cast<uint8_t*>(data);
}

void Unlock() { Buffer()->Unlock(); }

// Turns pixel coordinates into texel coordinates in place. A stage without a texture gets 0 for
// both, as the conversion gives 0 for a null texture.
void ConvertTexCoords(stVertex2D* vertices, uint32_t count, CTexture* const* textures, int stageCount) {
  for (uint32_t k = 0; k < count; ++k) {
    for (int i = 0; i < stageCount; ++i) {
      CTexture* t = textures ? textures[i] : nullptr;
      vertices[k].tex[i].u = VeskTexture::PixelToTexelU(t, vertices[k].tex[i].u);
      vertices[k].tex[i].v = VeskTexture::PixelToTexelV(t, vertices[k].tex[i].v);
    }
  }
}

void Render(uint32_t count, CTexture* const* textures, int stageCount) {
  IGpuDevice* device = Vesk3D::GetDevice();
  if (!device) return;
  // Goes through all the stages, not just those in use, so that a texture left by an earlier draw
  // does not take part in this one.
  for (int i = 0; i < kMaxStages; ++i) {
    Vesk3D::SetTexture(uint32_t(i), i < stageCount && textures ? textures[i] : nullptr);
  }
  Vesk3D::SetRenderState(Gpu::RsZEnable, Gpu::ZbFalse);
  Vesk3D::SetRenderState(Gpu::RsCullMode, Gpu::CullNone);
  Vesk3D::SelectVertexProcessing(0, 0);
  device->SetStreamSource(0, Buffer(), 0, Vertex2D::kFullSize);
  device->SetFVF(Vertex2D::kFullFvf);
  // A fan of n vertices has n - 2 triangles: 4 vertices give 2. DrawVertices ensures count is at
  // least 3, which keeps the unsigned subtraction from wrapping.
  device->DrawPrimitive(Gpu::PrimTriangleFan, 0, count - 2);
  Vesk::AddPolygonCount2D(count - 2);
}

}  // namespace

bool Initialize() {
  const GpuResult r = CreateBuffer();
  if (Gpu::Failed(r)) {
    VeskLog::WriteTitle("VeskSimpleクラスの初期化");
    VeskLog::WriteLineEnd();
    VeskLog::WriteError("頂点バッファの生成に失敗 [ %s ]", Vesk3D::GetErrorString(r));
    VeskLog::WriteLineEnd();
    return false;
  }
  // Registered only once the buffer exists; a failed start leaves no listener behind.
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerSimple, OnLostDevice, OnResetDevice);
  return true;
}

void Finalize() {
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerSimple, nullptr, nullptr);
  Buffer().reset();
}

void OnLostDevice() { Buffer().reset(); }

void OnResetDevice() {
  const GpuResult r = CreateBuffer();
  if (Gpu::Failed(r)) {
    VeskLog::WriteError("頂点バッファの生成に失敗 [ %s ]", Vesk3D::GetErrorString(r));
    VeskLog::WriteLineEnd();
  }
}

bool Draw(CTexture* texture, const stRect2D& destination, const stRect2D& source, uint32_t color) {
  // The address of the parameter serves as an array of one texture.
  return DrawSquare(destination, 0, &source, color, &texture, 1, 0, 0);
}

bool DrawRotate(CTexture* texture, const stRect2D& destination, const stRect2D& source, uint32_t color, int32_t angle,
                int32_t offsetX, int32_t offsetY) {
  return DrawSquare(destination, angle, &source, color, &texture, 1, offsetX, offsetY);
}

bool DrawSquare(const stRect2D& d, int32_t angle, const stRect2D* sources, uint32_t color, CTexture* const* textures,
                int stageCount, int32_t offsetX, int32_t offsetY) {
  if (stageCount < 0 || stageCount > kMaxStages || (stageCount > 0 && !sources)) return false;
  // The pivot is the centre plus the offset: x 100, width 50 and offsetX 10 give cx = 135.
  const float cx = d.x + d.width / 2 + float(offsetX), cy = d.y + d.height / 2 + float(offsetY);
  const float x1 = d.x + d.width, y1 = d.y + d.height;
  // Corners run top left, top right, bottom right, bottom left, so the fan forms triangles 0-1-2
  // and 0-2-3.
  const float px[4] = {d.x, x1, x1, d.x}, py[4] = {d.y, d.y, y1, y1};
  const float s = VeskMath::Sin(angle), c = VeskMath::Cos(angle);
  const float off = VeskTexture::GetOffset();
  stVertex2D v[4] = {};
  for (int k = 0; k < 4; ++k) {
    // CVector2::Rotate's arithmetic with the sine and cosine looked up once.
    const float dx = px[k] - cx, dy = py[k] - cy;
    v[k].x = cx + (c * dx - s * dy);
    v[k].y = cy + (s * dx + c * dy);
    v[k].z = 0.0f;
    v[k].rhw = 1.0f;
    v[k].color = color;
    for (int i = 0; i < stageCount; ++i) {
      const stRect2D& r = sources[i];
      const bool right = k == 1 || k == 2, bottom = k >= 2;
      // Moves each edge inwards by the texel offset: x 0, width 32 and an offset of 0.5 give 0.5
      // to 31.5.
      v[k].tex[i].u = right ? r.x + r.width - off : r.x + off;
      v[k].tex[i].v = bottom ? r.y + r.height - off : r.y + off;
    }
  }
  return DrawVertices(v, 4, textures, stageCount);
}

bool DrawVertices(stVertex2D* vertices, uint32_t count, CTexture* const* textures, int stageCount) {
  if (!vertices || count < 3 || count > kMaxVertices || stageCount < 0 || stageCount > kMaxStages) return false;
  uint8_t* dst = Lock();
  if (!dst) return false;
  // Done only after the lock has succeeded, so a refused call leaves the caller's array as it was.
  ConvertTexCoords(vertices, count, textures, stageCount);
  const stVesk3DHost& host = Vesk3D::GetHost();
  for (uint32_t k = 0; k < count; ++k) {
    // Scales to window pixels, then shifts by half a pixel, as pixel centres lie on whole
    // coordinates in Direct3D 9 style rasterising: a scaled 100 becomes 99.5.
    vertices[k].x = host.scaleX(vertices[k].x) - 0.5f;
    vertices[k].y = host.scaleY(vertices[k].y) - 0.5f;
    std::memcpy(dst + k * Vertex2D::kFullSize, &vertices[k], Vertex2D::kFullSize);
  }
  // The buffer must be unlocked before the draw call reads it.
  Unlock();
  Render(count, textures, stageCount);
  return true;
}

}  // namespace VeskSimple
