/*
 * Puts free functions over a single CFontSprite2DMgr. Initialize creates it and CreateFromFile
 * asks it for fonts, both under the lock. The drawing and measuring calls go straight to the font
 * handle and look at neither the lock nor the manager, so the handle must still be alive when they
 * run.
 */
#include "engine/font/VeskFontSprite.h"

#include <memory>

#include "engine/font/CEngineFontDevice.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/os/CCriticalSection.h"

namespace VeskFontSprite {
namespace {

CCriticalSection& Lock() {
  static CCriticalSection lock;
  return lock;
}

std::unique_ptr<CFontSprite2DMgr>& Manager() {
  static std::unique_ptr<CFontSprite2DMgr> manager;
  return manager;
}

// Fonts draw through the engine's texture and sprite facades unless a test gives its own device.
IFontDevice* DefaultDevice() {
  // Built at the first Initialize that names no font device, then reused by later ones.
  static CEngineFontDevice device;
  return &device;
}

}  // namespace

bool Initialize(IFontDevice* fontDevice, IResourceDevice* device) {
  CScopedLock lock(Lock());
  // A second call changes nothing: the first manager keeps its devices until Finalize.
  if (Manager()) return false;
  Manager() = std::make_unique<CFontSprite2DMgr>(device ? device : Vesk3D::GetResourceDevice(),
                                                 fontDevice ? fontDevice : DefaultDevice());
  return true;
}

void Finalize() {
  CScopedLock lock(Lock());
  Manager().reset();
}

CFontSprite2DMgr* GetManager() { return Manager().get(); }

CFontSprite2D* CreateFromFile(const char* fileName, const char* sheetSource, int, uint32_t vertices, bool depthOrder,
                              int formatCode) {
  CScopedLock lock(Lock());
  // A missing sheetSource is not checked here but passed on to the manager.
  if (!Manager() || !fileName) return nullptr;
  return Manager()->CreateFromFile(fileName, sheetSource, vertices, depthOrder, formatCode);
}

void Release(CFontSprite2D* font) {
  CScopedLock lock(Lock());
  // Finalize has already released the fonts its manager listed, so without a manager the handle is
  // not touched.
  if (font && Manager()) font->Release();
}

bool GetCharInfo(CFontSprite2D* font, const char* text, int* leftBearing, int* cellWidth, int* rightBearing) {
  // Without a font the three outputs keep their old values.
  return font && font->GetCharInfo(text, leftBearing, cellWidth, rightBearing);
}

void GetFontSize(CFontSprite2D* font, int* size) {
  if (!size) return;
  if (font)
    font->GetFontSize(size);
  else
    *size = -1;
}

void Begin(CFontSprite2D* font, int spacing) {
  if (font) font->Begin(spacing);
}

void End(CFontSprite2D* font) {
  if (font) font->End();
}

void Rendering(CFontSprite2D* font) {
  if (font) font->Rendering();
}

void DrawString(CFontSprite2D* font, const char* text, int x, int y, float depth, uint32_t colour) {
  if (font) font->DrawString(text, x, y, depth, colour);
}

void DrawStringP(CFontSprite2D* font, const char* text, int x, int y, float depth, uint32_t colour) {
  if (font) font->DrawStringP(text, x, y, depth, colour);
}

int DrawChar(CFontSprite2D* font, const char* text, const stFontRect& destination, float depth, uint32_t colour) {
  // A caller that steps through text by this length must handle 0, or it would never advance.
  return font ? font->DrawChar(text, destination, depth, colour) : 0;
}

int GetCharSize(CFontSprite2D* font, const char* text, int* width, int* height) {
  return font ? font->GetCharSize(text, width, height) : 0;
}

}  // namespace VeskFontSprite
