/*
 * Stores grids of mesh chunks and keeps a device vertex buffer for each filled chunk. Create
 * reserves a slot, SetChunk checks and copies the source data, computes normals and builds the
 * buffer, and Release frees the slot with its last reference. The copies in memory are the master:
 * device loss drops only the buffers, and reset makes them again through Rebuild. One lock guards
 * the table and the started flag, and it is entered twice on the reset path.
 */
#include "engine/3d/VeskGridMesh.h"

#include <cmath>
#include <cstring>

#include "engine/3d/VeskShaderFx.h"
#include "engine/core/VeskLog.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskTexture.h"
#include "engine/math/CVector3.h"
#include "platform/gpu/IGpuDevice.h"
#include "platform/os/CCriticalSection.h"

namespace VeskGridMesh {
namespace {

constexpr uint32_t kUsageSoftwareProcessing = 0x10;

// Must be re-entrant for one thread: OnResetDevice holds it while calling Rebuild, which takes it
// again.
CCriticalSection g_lock;
std::vector<stGridSlot> g_slots;
bool g_started = false;

// The caller holds g_lock. The table keeps its size between Initialize and Finalize, so the
// returned pointer does not move when other slots are created.
stGridSlot* Find(int slot) {
  if (slot < 0 || slot >= int(g_slots.size()) || !g_slots[size_t(slot)].used) return nullptr;
  return &g_slots[size_t(slot)];
}

// The device vertex of one source vertex: the short form keeps position, normal, colour and u, v.
void WriteDeviceVertex(const stGridVertex& v, bool longForm, uint8_t* out) {
  if (longForm) {
    std::memcpy(out, &v, kLongVertexSize);
    return;
  }
  // Position and normal lie next to each other, so 24 bytes take both. Colour follows at 24 and u,
  // v at 28, ending at 36; the 24 bytes of tangent and binormal are left out.
  std::memcpy(out, v.position, 24);
  std::memcpy(out + 24, &v.color, 4);
  std::memcpy(out + 28, &v.u, 8);
}

// Drops the old buffer first, so every failure leaves the chunk without one rather than with
// outdated data. The source copies stay, and a later Rebuild can try again.
void RebuildChunk(stGridSlot& s, int row, int column, IGpuDevice* device) {
  // Row by row: in a grid of size 4, row 2 and column 3 give chunk 11.
  stGridChunk& chunk = s.chunks[size_t(row) * size_t(s.gridSize) + size_t(column)];
  chunk.vertexBuffer.reset();
  if (chunk.vertices.empty() || !device) return;
  // If the slot's shader version needs software vertex processing, the buffer goes to system
  // memory with the matching usage flag; otherwise it is a dynamic buffer in the default pool.
  const bool software = Vesk3D::NeedSoftwareVertexProcessing(s.shaderMajor, s.shaderMinor);
  const uint32_t pool = software ? Gpu::PoolSystemMem : Gpu::PoolDefault;
  const uint32_t usage = Gpu::UsageWriteOnly | (software ? kUsageSoftwareProcessing : Gpu::UsageDynamic);
  const uint32_t size = s.longVertices ? kLongVertexSize : kShortVertexSize;
  const uint32_t fvf = s.longVertices ? 0u : kShortFvf;
  GpuResult r = device->CreateVertexBuffer(uint32_t(chunk.vertices.size()) * size, usage, fvf, pool,
                                           &chunk.vertexBuffer);
  if (Gpu::Failed(r)) {
    VeskLog::WriteError("頂点バッファの生成に失敗 (%d,%d) [ %s ]", row, column, Vesk3D::GetErrorString(r));
    VeskLog::WriteLineEnd();
    chunk.vertexBuffer.reset();
    return;
  }
  void* data = nullptr;
  r = chunk.vertexBuffer->Lock(0, 0, &data, 0);
  if (Gpu::Failed(r) || !data) {
    VeskLog::WriteError("頂点バッファのロックに失敗 (%d,%d) [ %s ]", row, column, Vesk3D::GetErrorString(r));
    VeskLog::WriteLineEnd();
    chunk.vertexBuffer.reset();
    return;
  }
  uint8_t* out = static_cast<uint8_t*>(data);
  for (const stGridVertex& v : chunk.vertices) {
    WriteDeviceVertex(v, s.longVertices, out);
    out += size;
  }
  chunk.vertexBuffer->Unlock();
}

// Textures and effect are raw pointers and have to be released before the slot is overwritten,
// which would lose them. The overwrite then frees the chunks with their buffers and marks the slot
// free.
void FreeSlot(stGridSlot& s) {
  for (stGridMaterial& m : s.materials) {
    for (CTexture*& t : m.textures) {
      if (t) VeskTexture::Release(t);
      t = nullptr;
    }
  }
  if (s.effect) VeskShaderFx::Release(s.effect);
  s = stGridSlot();
}

}  // namespace

bool Initialize() {
  CScopedLock lock(g_lock);
  g_slots.assign(kDefaultSlotCount, stGridSlot());
  g_started = true;
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerGridMesh, OnLostDevice, OnResetDevice);
  return true;
}

void Finalize() {
  CScopedLock lock(g_lock);
  for (stGridSlot& s : g_slots) {
    if (s.used) FreeSlot(s);
  }
  g_slots.clear();
  if (g_started) Vesk3D::RegisterDeviceListener(Vesk3D::ListenerGridMesh, nullptr, nullptr);
  g_started = false;
}

bool IsStarted() {
  CScopedLock lock(g_lock);
  return g_started;
}

// Direct3D 9 cannot reset a device while default-pool buffers exist, so the chunks give up theirs
// here. Vertices and indices are kept for OnResetDevice.
void OnLostDevice() {
  CScopedLock lock(g_lock);
  for (stGridSlot& s : g_slots) {
    for (stGridChunk& c : s.chunks) c.vertexBuffer.reset();
  }
}

void OnResetDevice() {
  CScopedLock lock(g_lock);
  for (int i = 0; i < int(g_slots.size()); ++i) {
    if (g_slots[size_t(i)].used) Rebuild(i);
  }
}

int Create(int gridSize, bool longVertices) {
  if (gridSize < 1 || gridSize > 256) return -1;
  CScopedLock lock(g_lock);
  for (size_t i = 0; i < g_slots.size(); ++i) {
    stGridSlot& s = g_slots[i];
    if (s.used) continue;
    s = stGridSlot();
    s.used = true;
    s.references = 1;
    s.gridSize = gridSize;
    s.longVertices = longVertices;
    s.chunks.resize(size_t(gridSize) * size_t(gridSize));
    return int(i);
  }
  return -1;
}

// All checks come before the first write, so false leaves the chunk unchanged. True means the data
// was stored: without a device, or when buffer creation fails, the chunk simply has no buffer yet.
bool SetChunk(int slot, int row, int column, const stGridVertex* vertices, uint32_t vertexCount,
              const uint16_t* indices, uint32_t indexCount) {
  CScopedLock lock(g_lock);
  stGridSlot* s = Find(slot);
  if (!s || row < 0 || column < 0 || row >= s->gridSize || column >= s->gridSize) return false;
  // 16-bit indices reach 65535, hence at most 65536 vertices. Null arrays are accepted with a
  // count of 0, which empties the chunk.
  if ((vertexCount && !vertices) || (indexCount && !indices) || vertexCount > 65536 || indexCount % 3 != 0) {
    return false;
  }
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount) return false;
  }
  stGridChunk& c = s->chunks[size_t(row) * size_t(s->gridSize) + size_t(column)];
  c.vertices.assign(vertices, vertices + vertexCount);
  c.indices.assign(indices, indices + indexCount);
  // Works on the copy and replaces whatever normals the caller supplied.
  ComputeNormals(c.vertices.data(), vertexCount, c.indices.data(), indexCount);
  RebuildChunk(*s, row, column, Vesk3D::GetDevice());
  return true;
}

void ComputeNormals(stGridVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
  std::vector<CVector3> sums(vertexCount);
  for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
    const uint16_t k[3] = {indices[i], indices[i + 1], indices[i + 2]};
    if (k[0] >= vertexCount || k[1] >= vertexCount || k[2] >= vertexCount) continue;
    const float* p0 = vertices[k[0]].position;
    const float* p1 = vertices[k[1]].position;
    const float* p2 = vertices[k[2]].position;
    CVector3 n;
    // The winding decides the side: corners (0,0,0), (0,0,1), (1,0,0) give (0,1,0), and swapping
    // the last two gives (0,-1,0).
    n.Cross(CVector3(p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]), CVector3(p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]));
    const float length = n.Length();
    // Written as a negation so that a NaN length is skipped along with zero.
    if (!(length > 0.0f) || !std::isfinite(length)) continue;
    // Unit length before summing makes each triangle count equally at a vertex, whatever its area.
    n.Scale(1.0f / length, 1.0f / length, 1.0f / length);
    for (uint16_t j : k) sums[j].Add(n);
  }
  for (uint32_t i = 0; i < vertexCount; ++i) {
    CVector3 n = sums[i];
    const float length = n.Length();
    // The sum is also zero when opposite normals cancel, not only for a vertex that no triangle
    // uses.
    if (length > 0.0f) {
      n.Scale(1.0f / length, 1.0f / length, 1.0f / length);
    } else {
      n.Set(0.0f, 1.0f, 0.0f);
    }
    vertices[i].normal[0] = n.x;
    vertices[i].normal[1] = n.y;
    vertices[i].normal[2] = n.z;
  }
}

bool Rebuild(int slot) {
  CScopedLock lock(g_lock);
  stGridSlot* s = Find(slot);
  if (!s) return true;
  IGpuDevice* device = Vesk3D::GetDevice();
  for (int row = 0; row < s->gridSize; ++row) {
    for (int column = 0; column < s->gridSize; ++column) RebuildChunk(*s, row, column, device);
  }
  return true;
}

bool Release(int slot) {
  CScopedLock lock(g_lock);
  stGridSlot* s = Find(slot);
  if (!s) return false;
  // With two references the first call returns false and the second frees the slot and returns
  // true.
  if (s->references-- != 1) return false;
  FreeSlot(*s);
  return true;
}

// The lock covers the lookup only. The pointer refers to the live slot, whose contents are reset
// when its last reference goes.
const stGridSlot* GetSlot(int slot) {
  CScopedLock lock(g_lock);
  return Find(slot);
}

}  // namespace VeskGridMesh
