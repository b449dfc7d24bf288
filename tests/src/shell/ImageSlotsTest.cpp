#include "src/shell/ImageSlots.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/font/CFontSprite2D.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace {

const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";

// The texture and sprite facades on the recording software device, the file system on the sample data.
class ImageSlotsTest : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    Start();
    ASSERT_TRUE(VeskFile::Initialize(kSample.c_str()));
    VeskFile::SetPackFile(0, "data2", "data2.bin");
    VeskFile::SetPackFile(1, "data", "data.bin");
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSprite::Initialize());
    ResetImageSlotTables();
  }
  void TearDown() override {
    ResetImageSlotTables();
    VeskSprite::Finalize();
    VeskTexture::Finalize();
    VeskFile::Finalize();
    Vesk3DTest::TearDown();
  }
  // Only the archive: a slot folder that does not exist in front of data.bin.
  static void UsePackedData() {
    VeskFile::Finalize();
    ASSERT_TRUE(VeskFile::Initialize(kSample.c_str()));
    VeskFile::SetPackFile(0, "no-such-folder", "data.bin");
  }
  static uint32_t Textures() { return VeskTexture::GetManager()->GetCount(); }
  static uint32_t Sprites() { return VeskSprite::GetManager()->GetCount(); }
  static stImageSlot& Slot(int n) { return ImageSlots()[static_cast<size_t>(n)]; }
};

TEST(ImageSlotNames, NormaliseLowersAsciiTurnsBackslashesAndKeepsDoubleByteCharacters) {
  struct {
    std::string in, out;
  } rows[] = {
      {"IMG\\Dot\\Chara\\Kettra.PNG", "img/dot/chara/kettra.png"},
      {"data/img/bg/W3_1b.png", "data/img/bg/w3_1b.png"},
      {"", ""},
      {"a/b\\c", "a/b/c"},
      // Trail bytes 0x5C ('\') and 0x41 ('A') belong to their characters and stay.
      {"img/\x83\x5C\x83\x41.PNG", "img/\x83\x5C\x83\x41.png"},
      // A lead byte at the very end stands alone.
      {"X\x83", "x\x83"},
      {"\xB1Z", "\xB1z"},  // a single-byte katakana is no lead byte
  };
  for (auto& r : rows) {
    std::string s = r.in;
    EXPECT_TRUE(NormaliseResourceName(s));
    EXPECT_EQ(s, r.out) << r.in;
  }
}

TEST_F(ImageSlotsTest, NamesDifferingInCaseOrSlashShareOneCacheEntry) {
  RegisterSharedImage(256, "img/stageselect/world01.png");
  RegisterSharedImage(256, "IMG\\StageSelect\\WORLD01.png");
  RegisterSharedImage(256, "img/stageselect/nothing-here.png");
  EXPECT_EQ(SharedImageCount(), 1u);
  EXPECT_EQ(Textures(), 1u);
  EXPECT_TRUE(IsSharedImage("Img/stageselect/World01.PNG"));
  EXPECT_FALSE(IsSharedImage("img/stageselect/world02.png"));
}

TEST_F(ImageSlotsTest, SlotFromTheCacheLoadsNothingAndItsReleaseLeavesTheCacheAlone) {
  RegisterSharedImage(256, "img/bg/W3_1b.png");
  const uint32_t textures = Textures(), sprites = Sprites();
  LoadImageSlot(13, "IMG/BG/w3_1B.png", 256);
  LoadImageSlot(14, "img\\bg\\W3_1b.png", 256);
  EXPECT_EQ(Textures(), textures);
  EXPECT_EQ(Sprites(), sprites);
  ASSERT_NE(Slot(13).texture, nullptr);
  EXPECT_EQ(Slot(13).notOwned, 1);
  EXPECT_EQ(Slot(13).texture, Slot(14).texture);
  EXPECT_EQ(Slot(13).sprite, Slot(14).sprite);
  CTexture* shared = Slot(13).texture;
  const int32_t refs = shared->GetRefCount();

  ReleaseImageSlot(13);
  ReleaseImageSlot(13);
  EXPECT_EQ(Slot(13).texture, nullptr);
  EXPECT_EQ(Slot(13).sprite, nullptr);
  EXPECT_EQ(Slot(13).notOwned, 0);
  EXPECT_EQ(shared->GetRefCount(), refs);
  EXPECT_EQ(Textures(), textures);

  // The end of Main: the cache goes, and no slot keeps its handles.
  ReleaseImageSlots();
  EXPECT_EQ(Textures(), 0u);
  EXPECT_EQ(Sprites(), 0u);
  EXPECT_EQ(SharedImageCount(), 0u);
  EXPECT_EQ(Slot(14).texture, nullptr);
}

TEST_F(ImageSlotsTest, CachedSlotAboveTheReleasedRangeIsClearedWithTheCache) {
  RegisterSharedImage(4096, "img/dot/mapchip/chipset_02.png");
  LoadImageSlot(120, "img/dot/mapchip/chipset_02.png", 4096);
  ASSERT_EQ(Slot(120).notOwned, 1);
  ReleaseImageSlots();
  EXPECT_EQ(Slot(120).texture, nullptr);
  EXPECT_EQ(Slot(120).sprite, nullptr);
  EXPECT_EQ(Textures(), 0u);
}

TEST_F(ImageSlotsTest, OwnedSlotsAreReleasedExactlyOnce) {
  // Two slots of one file share the engine's texture by reference count; each release drops one.
  LoadImageSlot(0, "img/system/title_bg.png", 256);
  LoadImageSlot(3, "img/system/title_bg.png", 256);
  LoadImageSlot(61, "img/system/wipe.png", 256);
  EXPECT_EQ(Textures(), 2u);
  EXPECT_EQ(Sprites(), 3u);
  EXPECT_EQ(Slot(0).texture, Slot(3).texture);
  EXPECT_NE(Slot(0).sprite, Slot(3).sprite);
  EXPECT_EQ(Slot(0).notOwned, 0);
  EXPECT_EQ(Slot(0).sprite->GetTexture(0), Slot(0).texture);

  ReleaseImageSlot(0);
  ReleaseImageSlot(0);  // already empty: nothing more is released
  EXPECT_EQ(Textures(), 2u);
  ASSERT_NE(Slot(3).texture, nullptr);
  EXPECT_EQ(Slot(3).texture->GetRefCount(), 2);  // the slot's and its sprite's
  EXPECT_EQ(Sprites(), 2u);

  ReleaseImageSlots();
  ReleaseImageSlots();
  EXPECT_EQ(Textures(), 0u);
  EXPECT_EQ(Sprites(), 0u);
}

TEST_F(ImageSlotsTest, SlotLoadedTwiceWithoutReleaseKeepsTheFirstTextureAlive) {
  LoadImageSlot(1, "img/system/save.png", 256);
  const stImageSlot first = Slot(1);
  LoadImageSlot(1, "img/system/update.png", 256);
  EXPECT_NE(Slot(1).texture, first.texture);
  EXPECT_EQ(first.texture->GetRefCount(), 2);
  EXPECT_EQ(Textures(), 2u);
  ReleaseImageSlot(1);
  EXPECT_EQ(Textures(), 1u);
  VeskSprite::Release(first.sprite);
  VeskTexture::Release(first.texture);
  EXPECT_EQ(Textures(), 0u);
}

TEST_F(ImageSlotsTest, MissingImageGivesAnEmptyTextureAndAWorkingSprite) {
  LoadImageSlot(20, "img/dot/chara/nobody.png", 256);
  EXPECT_EQ(Slot(20).texture, nullptr);
  ASSERT_NE(Slot(20).sprite, nullptr);
  EXPECT_EQ(Slot(20).notOwned, 0);
  BeginImageSlot(20);
  EndImageSlot(20);
  RenderImageSlot(20);
  ReleaseImageSlot(20);
  EXPECT_EQ(Sprites(), 0u);
}

TEST_F(ImageSlotsTest, SlotNumbersOutsideTheTablesAreRefused) {
  for (int slot : {-1, kImageSlotCount, 100000}) {
    EXPECT_EQ(GetImageSlot(slot), nullptr) << slot;
    LoadImageSlot(slot, "img/system/save.png", 256);
    BeginImageSlot(slot);
    EndImageSlot(slot);
    RenderImageSlot(slot);
    ReleaseImageSlot(slot);
  }
  EXPECT_EQ(Textures(), 0u);
  EXPECT_EQ(Sprites(), 0u);
  EXPECT_EQ(GetImageSlot(kImageSlotCount - 1), &Slot(kImageSlotCount - 1));

  // Shrinking drops entries (releasing nothing); growing adds empty ones.
  LoadImageSlot(150, "img/system/save.png", 256);
  CTexture* t = Slot(150).texture;
  ResizeImageSlots(110);
  EXPECT_EQ(GetImageSlot(150), nullptr);
  EXPECT_EQ(Textures(), 1u);
  ResizeImageSlots(kImageSlotCount);
  EXPECT_EQ(GetImageSlot(150)->texture, nullptr);
  EXPECT_EQ(t->GetRefCount(), 2);

  // Fonts: in range a real entry; outside, a scratch entry that always reads null.
  CFontSprite2D made(nullptr, nullptr);
  CFontSprite2D* font = &made;
  FontSlot(kFontSlotCount - 1) = font;
  EXPECT_EQ(GetFontSlot(kFontSlotCount - 1), font);
  for (int slot : {-1, kFontSlotCount}) {
    FontSlot(slot) = font;
    EXPECT_EQ(FontSlot(slot), nullptr) << slot;
    EXPECT_EQ(GetFontSlot(slot), nullptr) << slot;
  }
  FontSlot(kFontSlotCount - 1) = nullptr;
}

// Two halves of about equal weight, so that they run side by side.
TEST_F(ImageSlotsTest, EveryPreloadedImageLoads) {
  std::set<int> slots;
  for (const stImageFile& f : PreloadImageFiles()) {
    EXPECT_TRUE(slots.insert(f.slot).second) << "slot listed twice: " << f.slot;
    LoadImageSlot(f.slot, f.file, f.capacity);
    EXPECT_NE(Slot(f.slot).texture, nullptr) << f.file;
  }
  EXPECT_EQ(slots.count(60), 0u);  // the icon is made in code
  EXPECT_EQ(slots.size(), 53u);
  ReleaseImageSlots();
  EXPECT_EQ(Textures(), 0u);
  EXPECT_EQ(Sprites(), 0u);
}

TEST_F(ImageSlotsTest, EverySharedImageLoads) {
  for (const stImageFile& f : SharedImageFiles()) RegisterSharedImage(f.capacity, f.file);
  EXPECT_EQ(SharedImageCount(), SharedImageFiles().size());
  for (const stImageFile& f : SharedImageFiles()) {
    LoadImageSlot(100, f.file, f.capacity);
    EXPECT_NE(Slot(100).texture, nullptr) << f.file;
    EXPECT_EQ(Slot(100).notOwned, 1) << f.file;
  }
  ReleaseImageSlots();
  EXPECT_EQ(Textures(), 0u);
  EXPECT_EQ(Sprites(), 0u);
}

// The archive holds the same bytes under the same names (decoding them again would only repeat the test above).
TEST_F(ImageSlotsTest, EveryStartUpImageIsPacked) {
  std::vector<std::vector<uint8_t>> loose;
  std::vector<stImageFile> files = PreloadImageFiles();
  files.insert(files.end(), SharedImageFiles().begin(), SharedImageFiles().end());
  for (const stImageFile& f : files) {
    loose.emplace_back();
    EXPECT_TRUE(VeskFile::FileLoad(f.file, &loose.back())) << f.file;
  }
  UsePackedData();
  for (size_t i = 0; i < files.size(); ++i) {
    std::string path;
    ASSERT_TRUE(VeskFile::GetFilePath(&path, files[i].file)) << files[i].file;
    EXPECT_EQ(path, files[i].file);  // found in the archive, not as a loose file
    std::vector<uint8_t> packed;
    EXPECT_TRUE(VeskFile::FileLoad(files[i].file, &packed)) << files[i].file;
    EXPECT_TRUE(packed == loose[i]) << files[i].file;
  }
  // The cache key of a packed image is its own name, normalised, and it loads from there.
  RegisterSharedImage(256, "img/bg/W3_1b.png");
  EXPECT_TRUE(IsSharedImage("IMG\\BG\\w3_1B.PNG"));
  LoadImageSlot(13, "img/bg/W3_1b.png", 256);
  EXPECT_NE(Slot(13).texture, nullptr);
  EXPECT_EQ(Slot(13).notOwned, 1);
}

}  // namespace
