#pragma once
// CRecordingFontDevice: a font device that draws nothing and keeps everything it is given: textures by
// name (shared, counted), batches with their capacity, and the glyph quads of each batch's last frame.
// Used by headless runs and by tests that check where text lands.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/font/IFontDevice.h"
#include "engine/font/IFontSurface.h"

class CRecordingFontDevice : public IFontDevice {
 public:
  static constexpr uint32_t kVerticesPerQuad = 6;  // two triangles

  struct stTexture {
    std::string name;  // file name, or "archive[entry]"
    int formatCode = 0;
    int references = 0;
    std::shared_ptr<CMemoryFontSurface> pixels;  // textures made empty by CreateTexture
    int updates = 0;
  };

  struct stDrawnQuad {
    stGlyphQuad quad;
    int rotation = 0;            // DrawSquareRotate's angle
    int angles[3] = {0, 0, 0};   // DrawSquareRotate3D's angles
    int kind = 0;                // 0 plain, 1 rotated, 2 turned in 3D
  };

  struct stBatch {
    uint32_t capacity = 0;  // vertices
    bool depthOrder = false;
    stTexture* texture = nullptr;
    bool begun = false;
    std::vector<stDrawnQuad> queued;    // since Begin
    std::vector<stDrawnQuad> rendered;  // at the last Rendering, in queue order (depth order is not applied)
    int renderCount = 0;
    int refused = 0;  // quads the batch had no room for
  };

  // Textures made by CreateTexture hold A8R8G8B8 pixels in memory, named "OFFSCREEN [w x h]".
  // Decides which texture names load (default: all). Names are "file" or "archive[entry]".
  void SetTextureFilter(std::function<bool(const std::string&)> exists) { exists_ = std::move(exists); }
  // Sprite batches cannot be made from now on (to test creation failures).
  void SetBatchFailure(bool fail) { failBatches_ = fail; }
  // The largest texture side CreateTexture makes (default 2048).
  void SetMaxTextureSize(uint32_t width, uint32_t height) {
    maxWidth_ = width;
    maxHeight_ = height;
  }

  FontTexture CreateTextureFromFile(const char* fileName, int formatCode) override;
  FontTexture CreateTextureFromLag(const char* archiveName, const char* entryName, int formatCode) override;
  FontTexture CreateTexture(uint32_t width, uint32_t height, int formatCode) override;
  void GetMaxTextureSize(uint32_t* width, uint32_t* height) override;
  IFontSurface* GetTextureSurface(FontTexture texture) override;
  void UpdateTexture(FontTexture texture) override;
  void ReleaseTexture(FontTexture texture) override;
  FontBatch CreateBatch(uint32_t vertices, bool depthOrder, FontTexture texture) override;
  void ReleaseBatch(FontBatch batch) override;
  void ResizeBatch(FontBatch batch, uint32_t vertices) override;
  void Begin(FontBatch batch) override;
  void End(FontBatch batch) override;
  void Rendering(FontBatch batch) override;
  bool DrawSquare(FontBatch batch, const stGlyphQuad& quad) override;
  bool DrawSquareRotate(FontBatch batch, const stGlyphQuad& quad, int angle) override;
  bool DrawSquareRotate3D(FontBatch batch, const stGlyphQuad& quad, int angleA, int angleB, int angleC) override;

  const std::list<stTexture>& GetTextures() const { return textures_; }
  const std::list<stBatch>& GetBatches() const { return batches_; }
  static const stBatch* AsBatch(FontBatch batch) { return static_cast<const stBatch*>(batch); }
  static const stTexture* AsTexture(FontTexture texture) { return static_cast<const stTexture*>(texture); }
  // Every quad rendered at the last Rendering of each batch, batches in creation order.
  std::vector<stDrawnQuad> RenderedQuads() const;

 private:
  FontTexture AddTexture(const std::string& name, int formatCode);
  bool Queue(FontBatch batch, const stDrawnQuad& drawn);

  std::function<bool(const std::string&)> exists_;
  bool failBatches_ = false;
  uint32_t maxWidth_ = 2048;
  uint32_t maxHeight_ = 2048;
  std::list<stTexture> textures_;  // lists keep the handles stable
  std::list<stBatch> batches_;
};
