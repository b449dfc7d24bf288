#pragma once
// The game's images and fonts by fixed slot number: the image slot table (a texture and a one-stage sprite
// batch per slot), the font slot table (one bitmap-font text sprite per slot), and a cache of shared images
// by normalised path that lets one loaded file stand in several slots.
//
// Ownership: a slot filled from the cache has notOwned = 1; its handles belong to the cache and are only
// cleared when the slot is released. The cache is released as a whole by ReleaseImageSlots at the end of Main.
//
// Main thread only. Slot numbers from callers are checked: an out-of-range slot is logged and ignored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTexture;
class CSprite2D;
class CFontSprite2D;

struct stImageSlot {
  CTexture* texture = nullptr;
  CSprite2D* sprite = nullptr;
  uint8_t notOwned = 0;  // 1: both handles belong to the shared image cache
};

constexpr int kImageSlotCount = 180;
constexpr int kFontSlotCount = 6;
constexpr int kPreloadedImageSlotCount = 62;  // slots 0 to 61, released by ReleaseImageSlots

// The table itself: kImageSlotCount empty slots until ResizeImageSlots changes that; users index it by slot
// number.
std::vector<stImageSlot>& ImageSlots();
// Growing adds empty slots; shrinking drops entries without releasing anything.
void ResizeImageSlots(size_t count);
// The slot, or null when `slot` is outside the table.
stImageSlot* GetImageSlot(int slot);

// The font slot. Out of range: logged, and a scratch entry, set to null on every such call, that no table
// reader sees.
CFontSprite2D*& FontSlot(int slot);
// The font of a slot, or null (also out of range).
CFontSprite2D* GetFontSlot(int slot);

// ASCII upper case to lower case and '\' to '/', in place; other bytes stay, and so do both bytes of a
// Shift-JIS double-byte character. Always true.
bool NormaliseResourceName(std::string& text);

// Fills a slot: from the cache when the resolved path is there (nothing loaded), else a texture from the
// file and a sprite of `capacity` vertices with it on stage 0. The previous contents are overwritten
// without being released: users release their slots before loading them again. A missing or unreadable
// image is logged and leaves a null texture (the sprite is still made, and draws nothing).
void LoadImageSlot(int slot, const char* file, uint32_t capacity);
// Loads a file into the cache under its normalised resolved path, unless the file is not found or the path
// is already cached.
void RegisterSharedImage(uint32_t capacity, const char* file);
// True when the resolved, normalised path of `file` is cached.
bool IsSharedImage(const char* file);
size_t SharedImageCount();

// The slot's sprite batch: begin, end (upload), draw.
void BeginImageSlot(int slot);
void EndImageSlot(int slot);
void RenderImageSlot(int slot);

// Owned: releases texture and sprite and nulls both. Not owned: only clears the slot.
void ReleaseImageSlot(int slot);
// End of Main: slots 0 to 61 as ReleaseImageSlot, then every cache entry, after which the cache is empty and
// no slot refers to it any more. Owned slots from 62 on are left to their users.
void ReleaseImageSlots();
// The images Main loads at start-up, in its order: the preloaded slots (slot 60, the icon made in code, is not
// listed) and the shared images (slot -1). Main's PreloadImages may walk these; the sample data has them all.
struct stImageFile {
  int slot;
  const char* file;
  uint32_t capacity;  // sprite vertices
};
const std::vector<stImageFile>& PreloadImageFiles();
const std::vector<stImageFile>& SharedImageFiles();

// Tests and shut-down: every slot and font slot empty, the cache empty, the table at kImageSlotCount
// entries; releases nothing.
void ResetImageSlotTables();
