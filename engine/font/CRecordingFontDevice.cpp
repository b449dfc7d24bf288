/*
 * Keeps textures and batches as list elements and hands out their addresses as handles, so the
 * casts here hold only for handles this device made. A draw call wraps its quad and passes it to
 * Queue, which adds it to the batch's queue; Rendering copies that queue, and RenderedQuads joins
 * the copies. A frame must call Begin before its draws, and Rendering before the next Begin, which
 * empties the queue.
 */
#include "engine/font/CRecordingFontDevice.h"

FontTexture CRecordingFontDevice::AddTexture(const std::string& name, int formatCode) {
  if (exists_ && !exists_(name)) return nullptr;
  for (stTexture& texture : textures_) {
    // Only a named texture still referenced is shared, and it keeps the format code of its first
    // load. Once its count is 0, the same name gets a new entry.
    if (texture.references > 0 && !texture.pixels && texture.name == name) {
      ++texture.references;
      return &texture;
    }
  }
  textures_.push_back(stTexture{name, formatCode, 1, nullptr, 0});
  return &textures_.back();
}

FontTexture CRecordingFontDevice::CreateTextureFromFile(const char* fileName, int formatCode) {
  return fileName ? AddTexture(fileName, formatCode) : nullptr;
}

FontTexture CRecordingFontDevice::CreateTextureFromLag(const char* archiveName, const char* entryName,
                                                       int formatCode) {
  if (!archiveName || !entryName) return nullptr;
  return AddTexture(std::string(archiveName) + "[" + entryName + "]", formatCode);
}

FontTexture CRecordingFontDevice::CreateTexture(uint32_t width, uint32_t height, int formatCode) {
  if (width == 0 || height == 0) return nullptr;
  // Rounds up to a power of two, then halves until within the limit: 300 becomes 512, and 3000
  // becomes 4096, then 2048 under the default limit.
  auto powerOfTwo = [](uint32_t n, uint32_t limit) {
    uint32_t p = 1;
    while (p < n) p <<= 1;
    while (p > limit && p > 1) p >>= 1;
    return p;
  };
  width = powerOfTwo(width, maxWidth_);
  height = powerOfTwo(height, maxHeight_);
  stTexture texture;
  texture.name = "OFFSCREEN [" + std::to_string(width) + "x" + std::to_string(height) + "]";
  texture.formatCode = formatCode;
  texture.references = 1;
  texture.pixels = std::make_shared<CMemoryFontSurface>(width, height, Gpu::FmtA8R8G8B8);
  textures_.push_back(std::move(texture));
  return &textures_.back();
}

void CRecordingFontDevice::GetMaxTextureSize(uint32_t* width, uint32_t* height) {
  if (width) *width = maxWidth_;
  if (height) *height = maxHeight_;
}

IFontSurface* CRecordingFontDevice::GetTextureSurface(FontTexture texture) {
  return texture ? static_cast<stTexture*>(texture)->pixels.get() : nullptr;
}

void CRecordingFontDevice::UpdateTexture(FontTexture texture) {
  if (texture) ++static_cast<stTexture*>(texture)->updates;
}

void CRecordingFontDevice::ReleaseTexture(FontTexture texture) {
  // The entry stays in the list even at 0, so the handle still points to it.
  if (texture) --static_cast<stTexture*>(texture)->references;
}

FontBatch CRecordingFontDevice::CreateBatch(uint32_t vertices, bool depthOrder, FontTexture texture) {
  if (failBatches_) return nullptr;
  stBatch batch;
  batch.capacity = vertices;
  batch.depthOrder = depthOrder;
  batch.texture = static_cast<stTexture*>(texture);
  batches_.push_back(std::move(batch));
  return &batches_.back();
}

void CRecordingFontDevice::ReleaseBatch(FontBatch batch) {
  // Matches by address, so nullptr removes nothing.
  batches_.remove_if([batch](const stBatch& b) { return &b == batch; });
}

void CRecordingFontDevice::ResizeBatch(FontBatch batch, uint32_t vertices) {
  if (!batch) return;
  stBatch* b = static_cast<stBatch*>(batch);
  b->capacity = vertices;
  // Resizing drops the queue and closes the frame: draws are refused until the next Begin. What
  // was last rendered stays.
  b->queued.clear();
  b->begun = false;
}

void CRecordingFontDevice::Begin(FontBatch batch) {
  if (!batch) return;
  stBatch* b = static_cast<stBatch*>(batch);
  b->queued.clear();
  b->begun = true;
}

void CRecordingFontDevice::End(FontBatch batch) {
  if (batch) static_cast<stBatch*>(batch)->begun = false;
}

void CRecordingFontDevice::Rendering(FontBatch batch) {
  if (!batch) return;
  stBatch* b = static_cast<stBatch*>(batch);
  // A copy, so rendering again without a new Begin gives the same quads.
  b->rendered = b->queued;
  ++b->renderCount;
}

bool CRecordingFontDevice::Queue(FontBatch batch, const stDrawnQuad& drawn) {
  if (!batch) return false;
  stBatch* b = static_cast<stBatch*>(batch);
  // Tests the size with the new quad included: a capacity of 12 takes two quads (2 x 6 = 12) and
  // refuses the third (18). A batch not begun refuses too, and both cases count in `refused`.
  if (!b->begun || (b->queued.size() + 1) * kVerticesPerQuad > b->capacity) {
    ++b->refused;
    return false;
  }
  b->queued.push_back(drawn);
  return true;
}

bool CRecordingFontDevice::DrawSquare(FontBatch batch, const stGlyphQuad& quad) {
  stDrawnQuad drawn;
  drawn.quad = quad;
  return Queue(batch, drawn);
}

bool CRecordingFontDevice::DrawSquareRotate(FontBatch batch, const stGlyphQuad& quad, int angle) {
  stDrawnQuad drawn;
  drawn.quad = quad;
  drawn.kind = 1;
  drawn.rotation = angle;
  return Queue(batch, drawn);
}

bool CRecordingFontDevice::DrawSquareRotate3D(FontBatch batch, const stGlyphQuad& quad, int angleA, int angleB,
                                              int angleC) {
  stDrawnQuad drawn;
  drawn.quad = quad;
  drawn.kind = 2;
  drawn.angles[0] = angleA;
  drawn.angles[1] = angleB;
  drawn.angles[2] = angleC;
  return Queue(batch, drawn);
}

std::vector<CRecordingFontDevice::stDrawnQuad> CRecordingFontDevice::RenderedQuads() const {
  std::vector<stDrawnQuad> all;
  for (const stBatch& b : batches_) all.insert(all.end(), b.rendered.begin(), b.rendered.end());
  return all;
}
