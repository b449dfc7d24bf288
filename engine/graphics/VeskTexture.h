#pragma once
// VeskTexture: the texture facade the game and the other engine parts call. This header is the public
// API (with CTexture.h for the class itself). Textures are handed out as CTexture pointers; none
// (nullptr) means no texture, and every entry accepts none (getters then give 0 or false).
//
// Locking: creation, release and the device broadcasts take the texture lock; Lock, Unlock, ColorFill,
// AddRef and the getters do not and belong to the main thread.
//
// Texture coordinates: PixelToTexelU/V turn pixel coordinates of the image into texture coordinates
// (see CTexture.h for the rule); GetOffset is the texel offset 2D draws add to their source rectangles.
#include <cstdint>

#include "engine/graphics/CTexture.h"
#include "platform/os/CCriticalSection.h"

namespace VeskTexture {

// Makes the manager on Vesk3D's device and registers for device loss and reset and for the texel offset;
// Finalize destroys the manager (textures still held elsewhere are detached).
bool Initialize();
void Finalize();
CTextureMgr* GetManager();
CCriticalSection& GetLock();

void OnLostDevice();
void OnResetDevice();

CTexture* Create(uint32_t width, uint32_t height, int formatCode);
CTexture* CreateFromFile(const char* name, int formatCode, uint32_t colourKey);
CTexture* CreateFromLAG(const char* archive, const char* entry, int formatCode);
CTexture* CreateRenderTarget(uint32_t width, uint32_t height, int formatCode);
void Release(CTexture* texture);
void AddRef(CTexture* texture);

// Outputs may be none. False for none and when the texture cannot be locked (also when it is locked).
bool Lock(CTexture* texture, void** bits, int* pitch, uint32_t* format, int* width, int* height,
          const stGpuRect* rect = nullptr);
// Ends the lock; with `update`, uploads the system-memory copy (CTexture::UpdateTexture).
void Unlock(CTexture* texture, bool update);
void ColorFill(CTexture* texture, uint32_t argb);

void SetOffset(float offset);
float GetOffset();

float PixelToTexelU(CTexture* texture, float x);
float PixelToTexelV(CTexture* texture, float y);
uint32_t GetWidth(CTexture* texture);  // allocated size
uint32_t GetHeight(CTexture* texture);

}  // namespace VeskTexture
