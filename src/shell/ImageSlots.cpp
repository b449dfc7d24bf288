/*
 * Loads images into numbered slots and lets several slots share one cached load. A slot filled
 * from the path cache copies its handles together with the notOwned mark, while a miss loads a
 * texture and sprite that the slot itself owns. That mark decides at release whether the handles
 * are freed or merely forgotten. Shared images therefore have to be registered before the slots
 * that should use them are filled.
 */
#include "src/shell/ImageSlots.h"

#include <algorithm>
#include <map>

#include "engine/core/VeskLog.h"
#include "engine/file/VeskFile.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "engine/text/VeskString.h"

namespace {

constexpr int kImageFormatCode = 14;
constexpr uint32_t kNoColourKey = 0;
constexpr uint32_t kOneStage = 1;

struct stImageTables {
  std::vector<stImageSlot> images = std::vector<stImageSlot>(kImageSlotCount);
  CFontSprite2D* fonts[kFontSlotCount] = {};
  CFontSprite2D* fontScratch = nullptr;
  // Ordered by path so that release order never depends on addresses or hashing.
  std::map<std::string, stImageSlot> cache;
};

stImageTables& Tables() {
  static stImageTables tables;
  return tables;
}

// Tests the table's present size, not kImageSlotCount: after a resize to 200, slot 199 passes and
// 200 fails.
bool InImageRange(int slot) { return slot >= 0 && static_cast<size_t>(slot) < Tables().images.size(); }

// The pointer goes straight into the vector, so it must not be kept across ResizeImageSlots, which
// may move the entries.
stImageSlot* CheckedSlot(int slot, const char* what) {
  if (InImageRange(slot)) return &Tables().images[static_cast<size_t>(slot)];
  VeskLog::WriteError("%s: image slot %d is outside the table (0 to %d)", what, slot,
                      static_cast<int>(Tables().images.size()) - 1);
  return nullptr;
}

// The resolved path of a data file, normalised; false when the file is nowhere.
bool ResolvedKey(const char* file, std::string* key) {
  if (!file || !VeskFile::GetFilePath(key, file)) return false;
  NormaliseResourceName(*key);
  return true;
}

stImageSlot LoadImage(const char* file, uint32_t capacity) {
  stImageSlot s;
  s.texture = VeskTexture::CreateFromFile(file, kImageFormatCode, kNoColourKey);
  if (!s.texture) VeskLog::WriteError("image \"%s\" could not be loaded; its slot draws nothing", file ? file : "");
  s.sprite = VeskSprite::Create(capacity, kOneStage, false);
  VeskSprite::SetTexture(s.sprite, 0, s.texture);
  return s;
}

void ReleaseOwned(stImageSlot& s) {
  // The sprite goes first because it was given the texture on stage 0.
  VeskSprite::Release(s.sprite);
  VeskTexture::Release(s.texture);
}

}  // namespace

std::vector<stImageSlot>& ImageSlots() { return Tables().images; }

// Owned slots about to be cut off need ReleaseImageSlot first, or their handles are lost.
void ResizeImageSlots(size_t count) { Tables().images.resize(count); }

stImageSlot* GetImageSlot(int slot) {
  return InImageRange(slot) ? &Tables().images[static_cast<size_t>(slot)] : nullptr;
}

CFontSprite2D*& FontSlot(int slot) {
  stImageTables& t = Tables();
  if (slot >= 0 && slot < kFontSlotCount) return t.fonts[slot];
  VeskLog::WriteError("font slot %d is outside the table (0 to %d)", slot, kFontSlotCount - 1);
  // Clears what an earlier out-of-range call may have assigned through the returned reference, so
  // that font never shows up here.
  t.fontScratch = nullptr;
  return t.fontScratch;
}

CFontSprite2D* GetFontSlot(int slot) { return slot >= 0 && slot < kFontSlotCount ? Tables().fonts[slot] : nullptr; }

bool NormaliseResourceName(std::string& text) {
  // The second byte of a double-byte character may equal 'A'..'Z' or '\\'; changing it would name another
  // file, so pairs are kept as the file system keeps them.
  for (size_t i = 0; i < text.size(); ++i) {
    char& c = text[i];
    // In the pair 0x83 0x5C the second byte equals '\' but is skipped, while "IMG\A.PNG" becomes
    // "img/a.png". A lead byte at the very end has no partner and falls through unchanged.
    if (VeskString::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size())
      ++i;
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    else if (c == '\\')
      c = '/';
  }
  return true;
}

void LoadImageSlot(int slot, const char* file, uint32_t capacity) {
  stImageSlot* s = CheckedSlot(slot, "LoadImageSlot");
  if (!s) return;
  std::string key;
  // A failed lookup does not end the call: LoadImage still runs and logs a texture it cannot make.
  // A miss is not added to the cache either, so two slots naming one unregistered file each load
  // their own copy.
  if (ResolvedKey(file, &key)) {
    auto found = Tables().cache.find(key);
    // The copy brings notOwned = 1 along and ignores `capacity`: the batch keeps the size it was
    // registered with. Slots filled from one entry also share that batch, so BeginImageSlot on one
    // acts on the others too.
    if (found != Tables().cache.end()) {
      *s = found->second;
      return;
    }
  }
  *s = LoadImage(file, capacity);
}

void RegisterSharedImage(uint32_t capacity, const char* file) {
  std::string key;
  if (!ResolvedKey(file, &key)) {
    VeskLog::WriteError("shared image \"%s\" not found", file ? file : "");
    return;
  }
  // Checked before loading, since emplace would refuse a second entry and leave the new handles
  // without an owner.
  if (Tables().cache.count(key)) return;
  // A file that resolves but cannot be read is cached too, with a null texture; later fills copy
  // that and do not try again.
  stImageSlot entry = LoadImage(key.c_str(), capacity);
  entry.notOwned = 1;
  Tables().cache.emplace(key, entry);
}

bool IsSharedImage(const char* file) {
  std::string key;
  return ResolvedKey(file, &key) && Tables().cache.count(key) != 0;
}

size_t SharedImageCount() { return Tables().cache.size(); }

void BeginImageSlot(int slot) {
  if (stImageSlot* s = CheckedSlot(slot, "BeginImageSlot")) VeskSprite::Begin(s->sprite);
}

void EndImageSlot(int slot) {
  if (stImageSlot* s = CheckedSlot(slot, "EndImageSlot")) VeskSprite::End(s->sprite);
}

void RenderImageSlot(int slot) {
  if (stImageSlot* s = CheckedSlot(slot, "RenderImageSlot")) VeskSprite::Rendering(s->sprite);
}

void ReleaseImageSlot(int slot) {
  stImageSlot* s = CheckedSlot(slot, "ReleaseImageSlot");
  if (!s) return;
  // Cache handles may still stand in other slots, so a borrowing slot only forgets them.
  if (!s->notOwned) ReleaseOwned(*s);
  *s = stImageSlot();
}

void ReleaseImageSlots() {
  // Allows for a table shrunk below 62: with 40 entries the loop runs 0 to 39 and logs no range
  // errors.
  const int count = std::min(kPreloadedImageSlotCount, static_cast<int>(Tables().images.size()));
  for (int i = 0; i < count; ++i) ReleaseImageSlot(i);
  // Calls ReleaseOwned directly because the entries carry notOwned = 1, which ReleaseImageSlot
  // would skip. However many slots copied an entry, its handles are freed once, here.
  for (auto& entry : Tables().cache) ReleaseOwned(entry.second);
  Tables().cache.clear();
  // A slot above 61 may still hold cache handles, now gone: clear it so nothing draws with them.
  for (stImageSlot& s : Tables().images)
    if (s.notOwned) s = stImageSlot();
}

// Listed in load order, not slot order. A slot may appear only once, because LoadImageSlot
// overwrites without releasing, and its number must stay below 62 for ReleaseImageSlots to free
// it.
const std::vector<stImageFile>& PreloadImageFiles() {
  static const std::vector<stImageFile> files = {
      {15, "img/dot/chara/kettra.png", 256},
      {16, "img/dot/chara/kettra02.png", 256},
      {17, "img/dot/chara/kettra03.png", 256},
      {18, "img/dot/chara/kettra04.png", 256},
      {19, "img/dot/chara/orvie.png", 256},
      {20, "img/dot/chara/orvie02.png", 256},
      {21, "img/dot/chara/orvie03.png", 256},
      {22, "img/dot/chara/orvie04.png", 256},
      {23, "img/dot/chara/huxen.png", 256},
      {24, "img/dot/chara/huxen02.png", 256},
      {25, "img/dot/chara/huxen03.png", 256},
      {26, "img/dot/chara/huxen04.png", 256},
      {27, "img/dot/chara/pemlow.png", 1024},
      {28, "img/dot/chara/pemlow02.png", 1024},
      {29, "img/dot/chara/pemlow03.png", 1024},
      {30, "img/dot/chara/pemlow04.png", 1024},
      {31, "img/dot/mapchip.png", 4096},
      {33, "img/dot/object.png", 4096},
      {34, "img/dot/frontobj.png", 4096},
      {45, "img/dot/enemy.png", 4096},
      {46, "img/dot/particle.png", 4096},
      {54, "img/system/main.png", 512},
      {55, "img/system/submenu.png", 256},
      {56, "img/system/main_clearresult.png", 512},
      {53, "img/system/talksystem.png", 256},
      {50, "img/dot/addeffect.png", 702},
      {49, "img/dot/addeffect_a.png", 512},
      {47, "img/dot/zot_thun.png", 512},
      {48, "img/dot/fire_circle.png", 512},
      {35, "img/dot/chara/quobble.png", 256},
      {39, "img/dot/chara/brix.png", 256},
      {40, "img/dot/chara/fandor.png", 256},
      {41, "img/dot/chara/velmit.png", 256},
      {42, "img/dot/chara/yorra.png", 256},
      {43, "img/dot/chara/zot.png", 256},
      {36, "img/dot/chara/pirlo.png", 256},
      {38, "img/dot/chara/mirv.png", 256},
      {37, "img/dot/chara/vesk.png", 256},
      {44, "img/dot/chara/zot_big.png", 256},
      {0, "img/system/title_bg.png", 256},
      {3, "img/system/title_bg.png", 256},
      {4, "img/system/title_border.png", 256},
      {5, "img/system/title_set.png", 256},
      {6, "img/system/title_gizagiza.png", 256},
      {7, "img/system/save.png", 256},
      {8, "img/system/network.png", 256},
      {9, "img/system/network_wait.png", 256},
      {10, "img/system/update.png", 256},
      {2, "img/system/keyconfig.png", 256},
      {61, "img/system/wipe.png", 256},
      {52, "img/stageselect/stageselect.png", 512},
      {11, "img/system/characterselect.png", 512},
      {12, "img/system/worldselect.png", 512},
  };
  return files;
}

// Upper case as in "W3_1b.png" does not matter to the cache key, which is lower-cased once the
// path is resolved.
const std::vector<stImageFile>& SharedImageFiles() {
  static const std::vector<stImageFile> files = {
      {-1, "img/stageselect/world01.png", 256},      {-1, "img/stageselect/world02.png", 256},
      {-1, "img/stageselect/world03.png", 256},      {-1, "img/stageselect/world04.png", 256},
      {-1, "img/stageselect/world05.png", 256},      {-1, "img/stageselect/world06.png", 256},
      {-1, "img/dot/mapchip/chipset_02.png", 4096},  {-1, "img/dot/mapchip/chipset_03.png", 4096},
      {-1, "img/dot/mapchip/chippset_4w.png", 4096}, {-1, "img/dot/mapchip/chipset_14.png", 4096},
      {-1, "img/dot/mapchip/chipset_17.png", 4096},  {-1, "img/dot/mapchip/chipset_18.png", 4096},
      {-1, "img/bg/w1_1b.png", 256},                 {-1, "img/bg/w1_2b.png", 256},
      {-1, "img/bg/w2_1b.png", 256},                 {-1, "img/bg/w2_1f.png", 256},
      {-1, "img/bg/W3_1b.png", 256},                 {-1, "img/bg/W3_1m.png", 256},
      {-1, "img/bg/w4_1b.png", 256},                 {-1, "img/bg/w4_1m.png", 256},
      {-1, "img/bg/w5_1b.png", 256},                 {-1, "img/bg/w5_1m.png", 256},
      {-1, "img/bg/w5_2b.png", 256},                 {-1, "img/bg/sora1.png", 256},
      {-1, "img/bg/sora2.png", 256},                 {-1, "img/bg/sora3.png", 256},
      {-1, "img/bg/tika.png", 256},                  {-1, "img/bg/bg_ill01.png", 256},
      {-1, "img/bg/bg_ill02.png", 256},
  };
  return files;
}

// Live handles have to be released beforehand, since slots and cache entries are simply forgotten
// here. The assign also brings a resized table back to 180 entries.
void ResetImageSlotTables() {
  stImageTables& t = Tables();
  t.images.assign(kImageSlotCount, stImageSlot());
  for (CFontSprite2D*& f : t.fonts) f = nullptr;
  t.fontScratch = nullptr;
  t.cache.clear();
}
