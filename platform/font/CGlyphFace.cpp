/*
 * Opens one scalable FreeType face and draws its characters in one of two ways. Create sizes it by
 * GDI rules for GetCharAbcWidths and GetGlyphOutline; CreateSmooth sizes it in fractions of a
 * pixel for RenderSmooth. Either must succeed before its drawing calls, and both refuse an object
 * that already has a face. Glyphs are drawn into the face's single glyph slot, so each result has
 * to be read before the next character is loaded.
 */
#include "platform/font/CGlyphFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fontplatform {
namespace {

FT_Face AsFace(void* face) { return static_cast<FT_Face>(face); }

// Font units to whole pixels, rounded to nearest: 1900 units at an em of 20 pixels and 2048 units
// per em are 18.55, so 19.
int ScaleUnits(long units, int emSize, int unitsPerEm) {
  return static_cast<int>(std::lround(static_cast<double>(units) * emSize / unitsPerEm));
}

}  // namespace

CGlyphFace::CGlyphFace() = default;

CGlyphFace::~CGlyphFace() {
  // The face goes before the library, because FT_Done_FreeType also destroys the faces still open
  // in it and the handle would then be dead.
  if (face_) FT_Done_Face(AsFace(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool CGlyphFace::LibraryWorks() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Done_FreeType(library);
  return true;
}

// Opens the face of the bytes; false when they hold none at that index.
bool CGlyphFace::Open(const stFontFace& source) {
  // The library is made once and kept even if the face then fails to open, so a later attempt uses
  // it again.
  if (!library_) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    library_ = library;
  }
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(static_cast<FT_Library>(library_), source.file->data(),
                         static_cast<FT_Long>(source.file->size()), source.index, &face) != 0)
    return false;
  source_ = source;  // keeps the bytes alive as long as the face
  face_ = face;
  return true;
}

bool CGlyphFace::Create(const stFontFace& source, int height, int weight, bool italic) {
  if (face_ || !source.file || height == 0) return false;
  if (!Open(source)) return false;
  FT_Face face = AsFace(face_);
  // Glyphs are loaded with FT_LOAD_NO_BITMAP, so a face without outlines has nothing to draw. It
  // is closed and cleared here, which leaves the object free for another Create.
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    face_ = nullptr;
    return false;
  }

  const int unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
  // FreeType gives the descender as a negative number below the baseline; the sign is turned so
  // that both parts add up to the cell.
  long ascentUnits = face->ascender, descentUnits = -face->descender;
  int averageUnits = 0;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    // The Windows ascent and descent take precedence when the OS/2 table has them; otherwise the
    // face's own values stand.
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascentUnits = os2->usWinAscent;
      descentUnits = os2->usWinDescent;
    }
    averageUnits = os2->xAvgCharWidth;
  }
  const long cellUnits = std::max<long>(1, ascentUnits + descentUnits);
  // A positive height is the whole cell, a negative one the em itself. With 2048 units per em and
  // a cell of 1900 + 500 units, height 24 gives 24 * 2048 / 2400 = 20.48, so an em of 20; height
  // -24 gives 24.
  emSize_ = height > 0 ? static_cast<int>(std::lround(static_cast<double>(height) * unitsPerEm / cellUnits)) : -height;
  emSize_ = std::max(1, emSize_);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emSize_)) != 0) return false;

  metrics_ = stTextMetrics{};
  metrics_.ascent = ScaleUnits(ascentUnits, emSize_, unitsPerEm);
  metrics_.descent = ScaleUnits(descentUnits, emSize_, unitsPerEm);
  // Added up from the rounded parts, so it can differ slightly from the height asked for. In the
  // example above it is 19 + 5 = 24, with an internal leading of 4.
  metrics_.height = metrics_.ascent + metrics_.descent;
  metrics_.internalLeading = metrics_.height - emSize_;
  metrics_.aveCharWidth = ScaleUnits(averageUnits, emSize_, unitsPerEm);
  metrics_.maxCharWidth = ScaleUnits(face->bbox.xMax - face->bbox.xMin, emSize_, unitsPerEm);
  metrics_.weight = weight > 0 ? weight : 400;
  metrics_.italic = italic;
  // Bold and slant are imitated only when the face lacks them: weight 700 thickens a regular face
  // but leaves a bold one alone.
  emboldened_ = weight > 550 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  slanted_ = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  return true;
}

bool CGlyphFace::Render(char32_t character, bool mono) {
  FT_Face face = AsFace(face_);
  if (!face) return false;
  // A character the font lacks gets index 0, the font's missing-glyph shape, and is drawn as that
  // rather than reported as a failure.
  const FT_UInt index = FT_Get_Char_Index(face, character);
  const FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, index, flags) != 0) return false;
  // Both effects work on the outline, so they have to come before the glyph is turned into a
  // bitmap.
  if (emboldened_) FT_GlyphSlot_Embolden(face->glyph);
  if (slanted_) FT_GlyphSlot_Oblique(face->glyph);
  return FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
}

bool CGlyphFace::GetCharAbcWidths(char32_t character, stAbcWidths* widths) {
  if (!widths || !Render(character, false)) return false;
  const FT_GlyphSlot slot = AsFace(face_)->glyph;
  // The advance is in 1/64 pixel, and adding 32 before the shift rounds to nearest: 650 gives 10,
  // 672 gives 11.
  const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (slot->bitmap.width == 0 || slot->bitmap.rows == 0) {
    *widths = stAbcWidths{0, 0, advance};
    return true;
  }
  widths->a = slot->bitmap_left;
  widths->b = slot->bitmap.width;
  // The three widths add up to the advance. With advance 10 and left edge 1, a box 8 wide leaves c
  // = 1, and one 10 wide leaves -1, an overhang into the next cell.
  widths->c = advance - widths->a - static_cast<int>(widths->b);
  return true;
}

// Meant for two calls: without a buffer, or with one too small, it fills the metrics and returns
// the bytes needed; with enough room it also writes the bits. A return of 0 means a blank glyph,
// kGdiError an unsupported format or a glyph that could not be drawn.
uint32_t CGlyphFace::GetGlyphOutline(char32_t character, eGlyphFormat format, stGlyphMetrics* metrics,
                                     uint8_t* buffer, uint32_t bufferSize) {
  const bool mono = format == eGlyphFormat::Bitmap;
  if (!mono && format != eGlyphFormat::Gray8) return kGdiError;
  if (!Render(character, mono)) return kGdiError;
  const FT_GlyphSlot slot = AsFace(face_)->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  stGlyphMetrics m;
  m.cellIncX = static_cast<int>((slot->advance.x + 32) >> 6);
  if (bitmap.width == 0 || bitmap.rows == 0) {
    // A blank glyph: a 1 x 1 black box at the pen and no bits.
    m.blackBoxX = m.blackBoxY = 1;
    if (metrics) *metrics = m;
    return 0;
  }
  m.blackBoxX = bitmap.width;
  m.blackBoxY = bitmap.rows;
  m.originX = slot->bitmap_left;
  m.originY = slot->bitmap_top;
  if (metrics) *metrics = m;

  // Rows are padded to 4 bytes: a mono glyph 33 pixels wide takes 8 bytes a row, a gray one 10
  // wide takes 12.
  const uint32_t pitch = mono ? (bitmap.width + 31) / 32 * 4 : (bitmap.width + 3) / 4 * 4;
  const uint32_t needed = pitch * bitmap.rows;
  if (!buffer || bufferSize < needed) return needed;
  std::memset(buffer, 0, needed);
  for (uint32_t y = 0; y < bitmap.rows; ++y) {
    const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    uint8_t* dst = buffer + y * pitch;
    if (mono) {
      // Only the bytes that hold pixels are copied, 5 of the 8 for a width of 33; the padding
      // keeps the zeros set above.
      std::memcpy(dst, src, (bitmap.width + 7) / 8);
    } else {
      const uint32_t levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
      // Maps coverage to the 65 gray levels 0 to 64, rounded: with 255 as full coverage, 128
      // becomes 32 and 255 becomes 64.
      for (uint32_t x = 0; x < bitmap.width; ++x) dst[x] = static_cast<uint8_t>((src[x] * 64 + levels / 2) / levels);
    }
  }
  return needed;
}

bool CGlyphFace::CreateSmooth(const stFontFace& source, int height, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (face_ || !source.file || !Open(source)) return fail("the font face cannot be opened");
  FT_Face face = AsFace(face_);
  if (!FT_IS_SCALABLE(face)) return fail("the font face has no outlines");
  const double upem = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
  // Height 0 selects the default size, and the sign only decides below whether cell or em is
  // meant. The cap applies to both.
  int requested = height == 0 ? kDefaultSmoothHeight : std::abs(height);
  requested = std::min(requested, kMaxSmoothHeight);
  // A positive height is the whole cell, as the system measures it: the Windows ascent and descent of
  // the OS/2 table when the face has them.
  double ascentUnits = face->ascender;
  double cellUnits = static_cast<double>(face->ascender) - face->descender;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF, so such values are not used.
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascentUnits = os2->usWinAscent;
    cellUnits = static_cast<double>(os2->usWinAscent) + os2->usWinDescent;
  }
  if (cellUnits <= 0) cellUnits = upem;
  // Unlike in Create, the fraction is kept: height 24 with a cell of 2400 units and 2048 units per
  // em gives 20.48 pixels per em.
  const double ppem = height > 0 ? requested * upem / cellUnits : requested;
  // FreeType takes the size in 1/64 point, and at 72 dpi a point is a pixel: 20.48 becomes 1311.
  // The minimum of 64 is one pixel.
  const FT_F26Dot6 size = std::max<FT_F26Dot6>(64, static_cast<FT_F26Dot6>(std::lround(ppem * 64.0)));
  if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) return fail("the font face cannot be sized");
  const double scale = ppem / upem;
  if (height > 0) {
    // A requested cell height is kept exactly as the line height; for an em height the line height
    // follows from the scaled cell.
    lineHeight_ = requested;
    ascent_ = static_cast<int>(std::lround(ascentUnits * scale));
  } else {
    ascent_ = static_cast<int>(std::lround(ascentUnits * scale));
    lineHeight_ = std::max(1, static_cast<int>(std::lround(cellUnits * scale)));
  }
  // Keeps the baseline within the line even if the font's ascent is negative or larger than its
  // cell.
  ascent_ = std::clamp(ascent_, 0, lineHeight_);
  return true;
}

// Failure shows only as an empty mask. The advance is set before the outline is examined, so a
// glyph refused later still moves the pen by its own width.
stCoverageGlyph CGlyphFace::RenderSmooth(char32_t code) {
  stCoverageGlyph g;
  FT_Face face = AsFace(face_);
  if (!face) return g;
  g.index = FT_Get_Char_Index(face, code);
  if (FT_Load_Glyph(face, g.index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) {
    // With no glyph loaded there is no advance to read, so half a line height stands in and the
    // text keeps a gap.
    g.advance = lineHeight_ / 2;
    return g;
  }
  g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    // A broken font can hold an outline of absurd extent: refuse it before a bitmap is made for it.
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    // The box is in 1/64 pixel; the 2 added pixels allow for edges that round outward on both
    // sides. At a line height of 24 the limit below is 160 pixels.
    const double width = (static_cast<double>(box.xMax) - box.xMin) / 64.0 + 2.0;
    const double height = (static_cast<double>(box.yMax) - box.yMin) / 64.0 + 2.0;
    const double limit = 4.0 * lineHeight_ + 64.0;  // real glyphs stay well inside a few lines
    if (width > limit || height > limit || width * height > static_cast<double>(kMaxMaskBytes)) return g;
  }
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = face->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0 || bm.buffer == nullptr) return g;
  // Tested again on the real bitmap, before the mask is allocated to its size.
  if (static_cast<size_t>(bm.width) * bm.rows > kMaxMaskBytes) return g;
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  g.mask.resize(static_cast<size_t>(g.width) * g.height);
  const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
  for (int y = 0; y < g.height; ++y) {
    // The mask is stored from the top row down without padding. With a negative pitch the buffer
    // is read as starting with the bottom row, so in a glyph 10 rows high, row 0 is taken from 9
    // pitches in.
    const unsigned char* row = bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                                             : bm.buffer + static_cast<ptrdiff_t>(g.height - 1 - y) * -bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      // Stretches the bitmap's own gray range to 0 to 255; with 256 grays the values pass through
      // unchanged.
      g.mask[static_cast<size_t>(y) * g.width + x] = static_cast<uint8_t>(row[x] * 255 / levels);
    }
  }
  return g;
}

}  // namespace fontplatform
