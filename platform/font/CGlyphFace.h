#pragma once
// CGlyphFace: a font at one size, rasterised by FreeType the way the original platform's GDI answered a
// program: text metrics, ABC widths, and glyph outlines as one-bit (GGO_BITMAP) or 65-level grey
// (GGO_GRAY8_BITMAP) bitmaps whose rows are padded to 4 bytes.
//
// Size: a positive height is the cell height (ascent + descent, from the font's Windows metrics), a
// negative one the em height, as for a GDI font. Bold (weight > 550) and italic are synthesised when the
// face has neither.
//
// The same face also serves smooth text (CreateSmooth): sized in 1/64 pixels, light hinting, and glyphs
// as 256-level coverage masks. This class is the program's one user of FreeType's faces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/font/CFontFaceRegistry.h"

namespace fontplatform {

enum class eGlyphFormat { Bitmap = 1, Gray8 = 6 };  // GGO_BITMAP, GGO_GRAY8_BITMAP

constexpr uint32_t kGdiError = 0xFFFFFFFFu;
constexpr int kGrayLevels = 65;  // 0 to 64

struct stTextMetrics {
  int height = 0;  // ascent + descent
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;  // height - em size
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int weight = 400;
  bool italic = false;
  uint8_t charSet = 128;  // SHIFTJIS_CHARSET
};

struct stGlyphMetrics {
  uint32_t blackBoxX = 0;  // at least 1
  uint32_t blackBoxY = 0;
  int originX = 0;  // black box's left from the pen
  int originY = 0;  // black box's top above the baseline
  int cellIncX = 0;  // advance
  int cellIncY = 0;
};

struct stAbcWidths {
  int a = 0;       // left bearing
  uint32_t b = 0;  // black-box width (0 for a blank glyph)
  int c = 0;       // right bearing: advance - a - b
};

// A glyph for smooth text: coverage 0..255, rows `width` apart, empty when blank.
struct stCoverageGlyph {
  uint32_t index = 0;  // the glyph's number within its face (0: the face has none for the character)
  int advance = 0;     // pen advance in pixels
  int left = 0;        // mask's left edge relative to the pen
  int top = 0;         // mask's top edge above the baseline
  int width = 0;
  int height = 0;
  std::vector<uint8_t> mask;
};

class CGlyphFace {
 public:
  static constexpr int kMaxSmoothHeight = 512;       // taller requests are cut to this
  static constexpr int kDefaultSmoothHeight = 16;    // a height of 0
  static constexpr size_t kMaxMaskBytes = 4u << 20;  // a glyph that would need more stays blank

  // False when FreeType cannot be started at all.
  static bool LibraryWorks();

  CGlyphFace();
  ~CGlyphFace();
  CGlyphFace(const CGlyphFace&) = delete;
  CGlyphFace& operator=(const CGlyphFace&) = delete;

  // False when the face cannot be opened or the height is 0.
  bool Create(const stFontFace& face, int height, int weight, bool italic);
  bool IsCreated() const { return face_ != nullptr; }
  const stTextMetrics& GetTextMetrics() const { return metrics_; }
  int GetEmSize() const { return emSize_; }

  bool GetCharAbcWidths(char32_t character, stAbcWidths* widths);

  // Smooth text: a positive height is the whole cell (the Windows ascent and descent when the face has
  // them), a negative one the em. False with the reason when the face cannot be opened, has no outlines
  // or cannot be sized.
  bool CreateSmooth(const stFontFace& face, int height, std::string* error);
  int GetLineHeight() const { return lineHeight_; }
  int GetAscent() const { return ascent_; }
  // A glyph that cannot be loaded advances half a line; one of absurd extent (a broken font) is blank.
  stCoverageGlyph RenderSmooth(char32_t character);

  // GetGlyphOutline: the bytes the glyph's bitmap needs (0 for a blank glyph, whose black box is
  // 1 x 1), written to `buffer` when it holds that many; kGdiError when the character cannot be
  // rendered. Rows are top to bottom, (bits or bytes per row) rounded up to 4 bytes; one-bit rows hold
  // the leftmost pixel in the top bit, grey bytes are 0 to 64.
  uint32_t GetGlyphOutline(char32_t character, eGlyphFormat format, stGlyphMetrics* metrics, uint8_t* buffer,
                           uint32_t bufferSize);

 private:
  bool Render(char32_t character, bool mono);
  bool Open(const stFontFace& source);

  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  stFontFace source_;
  stTextMetrics metrics_;
  int emSize_ = 0;
  bool emboldened_ = false;
  bool slanted_ = false;
  int lineHeight_ = 1;  // smooth text
  int ascent_ = 0;
};

}  // namespace fontplatform
