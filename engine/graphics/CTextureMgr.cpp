/*
 * Makes the engine's textures and hands them out by name. A creation call allocates a CTexture
 * tied to the manager, runs its matching creation method and passes the outcome to Finish, which
 * names it or drops it. The two loaders that read from a path first look for a listed texture
 * under the resolved name and share it, so repeated loads cost one texture. EndFrame is to be
 * called once per frame and periodically lets idle textures free what they hold.
 */
#include <cstdio>
#include <string>

#include "engine/file/VeskFile.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/Vesk3D.h"

namespace {

// Finishes a manager creation: a failed texture is released, a made one named.
CTexture* Finish(CTexture* texture, bool made, const std::string& name) {
  // The texture came from new, so dropping it here by Release gives up the creator's reference.
  if (!made) {
    texture->Release();
    return nullptr;
  }
  // An empty name means the texture stays unnamed, so Shared has no key to find it by.
  if (!name.empty()) texture->SetName(name.c_str());
  return texture;
}

// Builds a descriptive name, such as "OFFSCREEN [256x128] A8R8G8B8"; snprintf cuts it at 127
// characters.
std::string SizeName(const char* kind, uint32_t width, uint32_t height, uint32_t format) {
  char name[128];
  std::snprintf(name, sizeof name, "%s [%dx%d] %s", kind, int(width), int(height), Vesk3D::GetFormatString(format));
  return name;
}

// A listed texture of that name with a reference added, or none.
CTexture* Shared(CTextureMgr* manager, const std::string& name) {
  // The reference that comes with the search result passes to the caller, or is given back below
  // when the object is no texture.
  CBaseObject* found = manager->SearchByName(name.c_str());
  if (!found) return nullptr;
  if (auto* texture = dynamic_cast<CTexture*>(found)) return texture;
  found->Release();
  return nullptr;
}

}  // namespace

// Counts frames and sweeps on multiples of kSweepFrames; other frames return 0 at once.
uint32_t CTextureMgr::EndFrame() {
  ++frame_;
  if (frame_ % kSweepFrames != 0) return 0;
  uint32_t released = 0;
  // GetNext runs after ReleaseIfIdle on the same object, so that call must leave the object
  // listed.
  for (CBaseObject* o = GetTop(); o; o = GetNext(o))
    if (auto* texture = dynamic_cast<CTexture*>(o)) released += texture->ReleaseIfIdle(frame_) ? 1 : 0;
  return released;
}

CTexture* CTextureMgr::Create(uint32_t width, uint32_t height, int formatCode) {
  auto* t = new CTexture(this);
  return Finish(t, t->Create(width, height, formatCode),
                SizeName("OFFSCREEN", width, height, Vesk3D::GetFormat(formatCode, 0)));
}

CTexture* CTextureMgr::CreateEx(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                uint32_t pool) {
  auto* t = new CTexture(this);
  return Finish(t, t->CreateEx(width, height, levels, usage, format, pool),
                SizeName("OFFSCREEN_EX", width, height, format));
}

CTexture* CTextureMgr::CreateRenderTarget(uint32_t width, uint32_t height, int formatCode) {
  auto* t = new CTexture(this);
  return Finish(t, t->CreateRenderTarget(width, height, formatCode),
                SizeName("RENDER_TARGET", width, height, Vesk3D::GetFormat(formatCode, 0)));
}

CTexture* CTextureMgr::CreateFromRenderTarget(CTexture* source) {
  auto* t = new CTexture(this);
  // Creation has its own statement because the name reads the size and format from the finished
  // texture, and the evaluation order of arguments is not fixed.
  const bool made = t->CreateFromRenderTarget(source);
  return Finish(t, made, made ? SizeName("RENDER_TARGET", t->GetWidth(), t->GetHeight(), t->GetFormat()) : "");
}

CTexture* CTextureMgr::CreateFromLAG(const char* archive, const char* entry, int formatCode) {
  std::string path;
  if (!archive || !entry || !VeskFile::GetFilePath(&path, archive)) return nullptr;
  // Archive path and entry together form the key, for example "a.lag[b.png]". The format code is
  // not part of it, so a shared texture keeps the format it was made with.
  const std::string key = path + "[" + entry + "]";
  if (CTexture* shared = Shared(this, key)) return shared;
  auto* t = new CTexture(this);
  return Finish(t, t->CreateFromLAG(path.c_str(), entry, formatCode), key);
}

CTexture* CTextureMgr::CreateFromFile(const char* name, int formatCode, uint32_t colourKey) {
  std::string path;
  if (!name || !VeskFile::GetFilePath(&path, name)) return nullptr;
  // A hit ignores formatCode and colourKey, as the path alone is the key.
  if (CTexture* shared = Shared(this, path)) return shared;
  auto* t = new CTexture(this);
  return Finish(t, t->CreateFromFile(name, formatCode, colourKey), path);
}

CTexture* CTextureMgr::CreateFromMemory(const void* data, uint32_t size, int formatCode, uint32_t colourKey) {
  auto* t = new CTexture(this);
  // Bytes in memory have no path to serve as key, so each call makes a new, unnamed texture.
  return Finish(t, t->CreateFromMemory(data, size, formatCode, colourKey), "");
}
