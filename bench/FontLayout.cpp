// Bitmap-font text per frame: 300 characters of mixed kana, kanji and ASCII in the sample font.lfd, at
// fixed and proportional advance. "Layout" walks the pen only; "Frame" is what a game frame does with a
// font (Begin, the draws, End, Rendering) into a device that keeps the quads; "Draw" is the same frame
// drawn for real, through the engine's font device (textures and sprites) on the software rasterizer,
// the screen cleared first: ms per frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "engine/file/VeskFile.h"
#include "engine/font/CFontSprite2D.h"
#include "engine/font/CFontSprite2DMgr.h"
#include "engine/font/CRecordingFontDevice.h"
#include "engine/font/FontFileSource.h"
#include "engine/font/FontLayout.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"

namespace {

// Ten lines of 30 characters each: 300 characters (line feeds included).
std::string MixedText() {
  // The loop below steps through these bytes as Shift-JIS, so the literals have to reach the
  // program in that encoding; in another one the character count and the cuts between characters
  // would be wrong.
  const char* const pieces[] = {"Stage 1-3 ", "なうろーでぃんぐ", "漢字の文章を描く", "ABCxyz", "コインを集めて",
                                "東京大阪名古屋", "0123456789", "ゲームスタート"};
  std::string text;
  int characters = 0, onLine = 0, piece = 0;
  // Pieces are taken in turn, and both the line position and the total carry over from one to the
  // next, so a line may break inside a piece and the last piece may be cut short.
  while (characters < 300) {
    const char* p = pieces[piece++ % 8];
    while (*p && characters < 300) {
      // A byte in 0x81-0x9F or 0xE0-0xFC leads a two-byte character; the others, half-width kana
      // included, stand alone. Both bytes are copied together, so a line feed never splits a
      // character.
      const int bytes = (static_cast<unsigned char>(*p) >= 0x81 && static_cast<unsigned char>(*p) <= 0x9F) ||
                                (static_cast<unsigned char>(*p) >= 0xE0 && static_cast<unsigned char>(*p) <= 0xFC)
                            ? 2
                            : 1;
      text.append(p, bytes);
      p += bytes;
      ++characters;
      // The line feed counts as the 30th character of its line. After nine lines the total is 270;
      // 29 more make 299, still under 300, so the tenth line gets its line feed too, and the text
      // is 290 drawn characters and 10 line feeds.
      if (++onLine == 29 && characters < 300) {
        text += '\n';
        ++characters;
        onLine = 0;
      }
    }
  }
  return text;
}

// Owns a font together with the manager that made it and a device that only records, so no
// graphics device is needed. Get returns null when the font could not be created, which callers
// test before use.
class SampleFont {
 public:
  SampleFont() : manager_(nullptr, &device_) {
    const std::string folder = std::string(KV_GENERATED_DIR) + "/sample/data/";
    // The loader is set for this one creation and taken away right after it, so later fonts do not
    // read from the sample folder. It holds its own copy of the folder path.
    FontFileSource::SetLoader([folder](const char* name, std::vector<uint8_t>* data) {
      std::ifstream in(folder + name, std::ios::binary);
      data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // A file that does not open leaves the stream failed and the data empty, which gives false;
      // one that opens but is empty still counts as loaded.
      return static_cast<bool>(in) || !data->empty();
    });
    font_ = manager_.CreateFromFile("font.lfd", ".tga", 1024, false, 14);
    FontFileSource::SetLoader(nullptr);
  }
  ~SampleFont() {
    // Runs before the members are destroyed, so the font is given back while its manager and
    // device still exist.
    if (font_) font_->Release();
  }
  CFontSprite2D* Get() { return font_; }

 private:
  // Declared before manager_, which is given its address: members are built in this order and
  // destroyed in reverse, so the device outlives the manager.
  CRecordingFontDevice device_;
  CFontSprite2DMgr manager_;
  CFontSprite2D* font_ = nullptr;
};

void Layout(benchmark::State& state, eFontAdvance advance) {
  SampleFont font;
  if (!font.Get()) return state.SkipWithError("sample font.lfd not found");
  const std::string text = MixedText();
  stFontStyle style;
  style.advance = advance;
  for (auto _ : state) {
    int glyphs = 0;
    // The callback only counts glyphs. The count and the end point go to DoNotOptimize so that the
    // compiler cannot drop the walk as unused.
    const stFontPoint end = FontLayout::Walk(*font.Get(), text.c_str(), 90, 300, style,
                                             [&](const stLfdGlyph&, const stFontRect&) { ++glyphs; });
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(glyphs);
  }
  state.SetItemsProcessed(state.iterations() * 300);
}

void Frame(benchmark::State& state, eFontAdvance advance) {
  SampleFont font;
  if (!font.Get()) return state.SkipWithError("sample font.lfd not found");
  const std::string text = MixedText();
  for (auto _ : state) {
    font.Get()->Begin(0);
    // The advance is chosen here by the call, DrawString or DrawStringP, where Layout sets it in
    // the style.
    if (advance == eFontAdvance::Fixed)
      font.Get()->DrawString(text.c_str(), 90, 300, 32767.0f, 0xFFFFFFFF);
    else
      font.Get()->DrawStringP(text.c_str(), 90, 300, 32767.0f, 0xFFFFFFFF);
    font.Get()->End();
    font.Get()->Rendering();
  }
  state.SetItemsProcessed(state.iterations() * 300);
}

// The engine's drawing services on the sample program folder, and the sample font through them.
class EngineFont {
 public:
  EngineFont() {
    const std::string program = std::string(KV_GENERATED_DIR) + "/sample";
    // The chain stops at the first failure, and the later steps are then skipped, leaving font_
    // null. The font is created last, once the device, the two pack slots, the textures and the
    // sprites are in place.
    ok_ = Vesk3D::Initialize() && Vesk3D::CreateDevice(nullptr, true) && VeskFile::Initialize(program.c_str());
    if (!ok_) return;
    VeskFile::SetPackFile(0, "data2", "data2.bin");
    VeskFile::SetPackFile(1, "data", "data.bin");
    ok_ = VeskTexture::Initialize() && VeskSprite::Initialize() && VeskFontSprite::Initialize();
    if (ok_) font_ = VeskFontSprite::CreateFromFile("font.lfd", ".tga", 1, 1024, false, 14);
  }
  // Shuts down in the reverse of the start order, with the font released first. It runs in full
  // even after a constructor that stopped early, so these calls also have to accept a null font
  // and a service that was not started.
  ~EngineFont() {
    VeskFontSprite::Release(font_);
    VeskFontSprite::Finalize();
    VeskSprite::Finalize();
    VeskTexture::Finalize();
    VeskFile::Finalize();
    Vesk3D::Finalize();
  }
  CFontSprite2D* Get() { return font_; }

 private:
  // Used only inside the constructor; callers learn of a failure from a null Get.
  bool ok_ = false;
  CFontSprite2D* font_ = nullptr;
};

void Draw(benchmark::State& state, eFontAdvance advance) {
  EngineFont font;
  if (!font.Get()) return state.SkipWithError("no device or sample font.lfd");
  const std::string text = MixedText();
  // Set once, outside the timing, and left in force for all the frames.
  Vesk3D::SetBlendingType(1);
  for (auto _ : state) {
    Vesk3D::BeginScene();
    // Each frame starts again from opaque black, so the clear is part of the measured time, and
    // the text never piles up on that of the frame before.
    Vesk3D::Clear(Gpu::ClearTarget, 0xFF000000u, 1.0f, 0, nullptr);
    VeskFontSprite::Begin(font.Get(), 2);
    if (advance == eFontAdvance::Fixed)
      VeskFontSprite::DrawString(font.Get(), text.c_str(), 90, 200, 32767.0f, 0xFFFFFFFF);
    else
      VeskFontSprite::DrawStringP(font.Get(), text.c_str(), 90, 200, 32767.0f, 0xFFFFFFFF);
    VeskFontSprite::End(font.Get());
    // Comes after End and before EndScene, so the drawing of the text falls inside the scene.
    VeskFontSprite::Rendering(font.Get());
    Vesk3D::EndScene();
  }
  state.SetItemsProcessed(state.iterations() * 300);
}

void BM_FontLayoutFixed(benchmark::State& state) { Layout(state, eFontAdvance::Fixed); }
void BM_FontLayoutProportional(benchmark::State& state) { Layout(state, eFontAdvance::Proportional); }
void BM_FontFrameFixed(benchmark::State& state) { Frame(state, eFontAdvance::Fixed); }
void BM_FontFrameProportional(benchmark::State& state) { Frame(state, eFontAdvance::Proportional); }
void BM_FontDrawFixed(benchmark::State& state) { Draw(state, eFontAdvance::Fixed); }
void BM_FontDrawProportional(benchmark::State& state) { Draw(state, eFontAdvance::Proportional); }
BENCHMARK(BM_FontLayoutFixed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontLayoutProportional)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontFrameFixed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontFrameProportional)->Unit(benchmark::kMicrosecond);
// Reported in milliseconds, since these two rasterize the text; the layout and frame rows above
// are in microseconds.
BENCHMARK(BM_FontDrawFixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontDrawProportional)->Unit(benchmark::kMillisecond);

}  // namespace

KV_BENCHMARK_MAIN();
