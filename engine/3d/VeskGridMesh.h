#pragma once
// A table of chunked grid meshes whose vertex buffers are rebuilt from the chunks' own copies whenever
// the device is reset. The engine's own code never fills a grid; Create and SetChunk are the entries for
// a caller that does (and for tests). The device has no index buffers: a chunk keeps its 16-bit indices
// in memory only.
#include <cstdint>
#include <memory>
#include <vector>

class CShader;
class CTexture;
class IGpuVertexBuffer;

// One source vertex: position, normal, tangent, binormal, colour, u, v (60 bytes).
struct stGridVertex {
  float position[3], normal[3], tangent[3], binormal[3];
  uint32_t color;
  float u, v;
};

struct stGridChunk {
  std::shared_ptr<IGpuVertexBuffer> vertexBuffer;
  std::vector<stGridVertex> vertices;
  std::vector<uint16_t> indices;
};

struct stGridMaterial {
  CTexture* textures[4] = {};  // each holds a reference, released with the grid
};

struct stGridSlot {
  bool used = false;
  int32_t references = 0;
  int32_t gridSize = 0;  // chunks per side
  std::vector<stGridChunk> chunks;  // gridSize x gridSize, row by row
  bool longVertices = false;  // 60-byte device vertices (with tangent and binormal), else 36 bytes
  std::vector<stGridMaterial> materials;
  uint16_t shaderMajor = 0, shaderMinor = 0;
  CShader* effect = nullptr;  // released with the grid
};

namespace VeskGridMesh {

constexpr int kDefaultSlotCount = 64;
// Device vertex sizes and the short form's vertex format (position, normal, colour, one coordinate pair).
constexpr uint32_t kShortVertexSize = 36, kLongVertexSize = 60, kShortFvf = 0x152;

// The table of kDefaultSlotCount empty slots.
bool Initialize();
// Releases every slot whatever its count, then frees the table.
void Finalize();
bool IsStarted();
// Under the grid lock: loss drops every chunk's vertex buffer, reset rebuilds every slot.
void OnLostDevice();
void OnResetDevice();

// A free slot with one reference and gridSize x gridSize empty chunks; -1 when none is free or the size
// is not 1 to 256.
int Create(int gridSize, bool longVertices);
// Copies a chunk's vertices and indices (indices must name existing vertices) and computes its normals.
bool SetChunk(int slot, int row, int column, const stGridVertex* vertices, uint32_t vertexCount,
              const uint16_t* indices, uint32_t indexCount);
// Normals as the normalised sum of the normals of the triangles at each vertex. A triangle of zero area
// adds nothing (its own normal would be NaN and spread to its corners); a vertex left with no normal
// gets (0, 1, 0).
void ComputeNormals(stGridVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
// Makes the device vertex buffers of every chunk with vertices again from their copies; true.
bool Rebuild(int slot);
// Drops one reference; the last one frees everything the slot holds. True only when the slot was freed.
bool Release(int slot);
const stGridSlot* GetSlot(int slot);

}  // namespace VeskGridMesh
