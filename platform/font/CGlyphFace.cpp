#include "platform/font/CGlyphFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fontplatform {
namespace {

FT_Face AsFace(void* face) { return static_cast<FT_Face>(face); }

int ScaleUnits(long units, int emSize, int unitsPerEm) {
  return static_cast<int>(std::lround(static_cast<double>(units) * emSize / unitsPerEm));
}

}  // namespace

CGlyphFace::CGlyphFace() = default;

CGlyphFace::~CGlyphFace() {
  if (face_) FT_Done_Face(AsFace(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool CGlyphFace::Create(const stFontFace& source, int height, int weight, bool italic) {
  if (face_ || !source.file || height == 0) return false;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  library_ = library;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, source.file->data(), static_cast<FT_Long>(source.file->size()), source.index,
                         &face) != 0)
    return false;
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return false;
  }
  source_ = source;  // keeps the bytes alive as long as the face
  face_ = face;

  const int unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
  long ascentUnits = face->ascender, descentUnits = -face->descender;
  int averageUnits = 0;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascentUnits = os2->usWinAscent;
      descentUnits = os2->usWinDescent;
    }
    averageUnits = os2->xAvgCharWidth;
  }
  const long cellUnits = std::max<long>(1, ascentUnits + descentUnits);
  emSize_ = height > 0 ? static_cast<int>(std::lround(static_cast<double>(height) * unitsPerEm / cellUnits)) : -height;
  emSize_ = std::max(1, emSize_);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emSize_)) != 0) return false;

  metrics_ = stTextMetrics{};
  metrics_.ascent = ScaleUnits(ascentUnits, emSize_, unitsPerEm);
  metrics_.descent = ScaleUnits(descentUnits, emSize_, unitsPerEm);
  metrics_.height = metrics_.ascent + metrics_.descent;
  metrics_.internalLeading = metrics_.height - emSize_;
  metrics_.aveCharWidth = ScaleUnits(averageUnits, emSize_, unitsPerEm);
  metrics_.maxCharWidth = ScaleUnits(face->bbox.xMax - face->bbox.xMin, emSize_, unitsPerEm);
  metrics_.weight = weight > 0 ? weight : 400;
  metrics_.italic = italic;
  emboldened_ = weight > 550 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  slanted_ = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  return true;
}

bool CGlyphFace::Render(char32_t character, bool mono) {
  FT_Face face = AsFace(face_);
  if (!face) return false;
  const FT_UInt index = FT_Get_Char_Index(face, character);
  const FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, index, flags) != 0) return false;
  if (emboldened_) FT_GlyphSlot_Embolden(face->glyph);
  if (slanted_) FT_GlyphSlot_Oblique(face->glyph);
  return FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
}

bool CGlyphFace::GetCharAbcWidths(char32_t character, stAbcWidths* widths) {
  if (!widths || !Render(character, false)) return false;
  const FT_GlyphSlot slot = AsFace(face_)->glyph;
  const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (slot->bitmap.width == 0 || slot->bitmap.rows == 0) {
    *widths = stAbcWidths{0, 0, advance};
    return true;
  }
  widths->a = slot->bitmap_left;
  widths->b = slot->bitmap.width;
  widths->c = advance - widths->a - static_cast<int>(widths->b);
  return true;
}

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

  const uint32_t pitch = mono ? (bitmap.width + 31) / 32 * 4 : (bitmap.width + 3) / 4 * 4;
  const uint32_t needed = pitch * bitmap.rows;
  if (!buffer || bufferSize < needed) return needed;
  std::memset(buffer, 0, needed);
  for (uint32_t y = 0; y < bitmap.rows; ++y) {
    const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    uint8_t* dst = buffer + y * pitch;
    if (mono) {
      std::memcpy(dst, src, (bitmap.width + 7) / 8);
    } else {
      const uint32_t levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
      for (uint32_t x = 0; x < bitmap.width; ++x) dst[x] = static_cast<uint8_t>((src[x] * 64 + levels / 2) / levels);
    }
  }
  return needed;
}

}  // namespace fontplatform
