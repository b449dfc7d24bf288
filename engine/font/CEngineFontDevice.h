#pragma once
// CEngineFontDevice: the font device of the running engine. Sheet textures are VeskTexture textures
// (shared by name with every other user of the same image), sheet batches are VeskSprite sprites with
// one texture stage. The texture and sprite facades must be started before fonts are made and stopped
// after the fonts are released (the boot order does both).
//
// Handles are CTexture* and CSprite2D*. Creation goes through the facades and so takes their locks;
// everything else runs on the main thread.
#include <cstdint>
#include <list>

#include "engine/font/IFontDevice.h"
#include "engine/font/IFontSurface.h"

class CTexture;

class CEngineFontDevice : public IFontDevice {
 public:
  CEngineFontDevice() = default;
  CEngineFontDevice(const CEngineFontDevice&) = delete;
  CEngineFontDevice& operator=(const CEngineFontDevice&) = delete;
  ~CEngineFontDevice() override = default;

  FontTexture CreateTextureFromFile(const char* fileName, int formatCode) override;
  FontTexture CreateTextureFromLag(const char* archiveName, const char* entryName, int formatCode) override;
  FontTexture CreateTexture(uint32_t width, uint32_t height, int formatCode) override;
  // The device's largest texture; 0 x 0 while there is no device.
  void GetMaxTextureSize(uint32_t* width, uint32_t* height) override;
  // Lives until the texture's last reference is released through this device.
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

 private:
  // A texture's pixels, locked whole through the texture facade.
  class CTextureSurface : public IFontSurface {
   public:
    explicit CTextureSurface(CTexture* texture) : texture_(texture) {}
    uint32_t GetFormat() const override;
    bool Lock(stFontSurfaceLock* lock) override;
    void Unlock(bool update) override;
    CTexture* GetTexture() const { return texture_; }

   private:
    CTexture* texture_;
  };

  std::list<CTextureSurface> surfaces_;  // few (one per GDI-built sheet); a list keeps them in place
};
