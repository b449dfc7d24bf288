/*
 * Rasterises Shift-JIS characters with a glyph face and writes them pixel by pixel into a locked
 * surface. A text call locks once, walks the string code by code, and has PlaceGlyph fetch each
 * bitmap, position it on the baseline, clip it and pick the writer for the surface's pixel format.
 * glyphBuffer_ is scratch space shared by measuring and drawing, so its content lasts only until
 * the next glyph is fetched. BeginDraw has to come before drawing or measuring, since it loads the
 * line metrics and decides whether grey output is possible.
 */
#include "engine/font/CFont.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "engine/font/CFontMgr.h"
#include "engine/text/VeskString.h"
#include "platform/font/Cp932Char.h"
#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/image/PixelFormat.h"

namespace {

// These are the formats PlaceGlyph has a grey writer for. BeginDraw tests the target with this, so
// a 565 or 1555 target falls back to one-bit glyphs and still shows text.
bool IsGreyFormat(uint32_t format) {
  return format == Gpu::FmtA8R8G8B8 || format == Gpu::FmtX8R8G8B8 || format == Gpu::FmtA4R4G4B4 ||
         format == Gpu::FmtX4R4G4B4;
}

// Pixels are packed eight to a byte with the leftmost in the highest bit. For x = 10 the byte is
// 10 >> 3 = 1 and the shift is 7 - 2 = 5.
bool BitSet(const uint8_t* bits, uint32_t pitch, int x, int y) {
  return (bits[static_cast<size_t>(y) * pitch + (x >> 3)] >> (7 - (x & 7))) & 1;
}

template <class TPixel, class TValue>
void ForEachSetBit(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* bits, uint32_t pitch,
                   int srcX, int srcY, TValue value) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    // The pitch counts bytes, so the row is found on a byte pointer before the cast to the pixel
    // type. Stepping a TPixel pointer by it would land two or four times too far down.
    auto* row = reinterpret_cast<TPixel*>(static_cast<uint8_t*>(lock.bits) + static_cast<ptrdiff_t>(y) * lock.pitch);
    for (int x = rect.left; x < rect.right; ++x)
      if (BitSet(bits, pitch, srcX + (x - rect.left), srcY + (y - rect.top))) row[x] = value;
  }
}

template <class TPixel, class TValue>
void ForEachLevel(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* levels, uint32_t pitch,
                  int srcX, int srcY, TValue valueOf) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    auto* row = reinterpret_cast<TPixel*>(static_cast<uint8_t*>(lock.bits) + static_cast<ptrdiff_t>(y) * lock.pitch);
    const uint8_t* src = levels + static_cast<size_t>(srcY + (y - rect.top)) * pitch + srcX;
    for (int x = rect.left; x < rect.right; ++x) {
      // Levels run from 0 to 64 and are stretched to 0 to 255: 32 gives 127 and 64 gives 255. The
      // clamp keeps a larger level from spilling past eight bits of alpha.
      const uint32_t alpha = std::min<uint32_t>(src[x - rect.left], 64) * 255 / 64;
      // Level 0 is written as well, so a grey glyph replaces everything under its box, unlike a
      // one-bit glyph, which leaves the pixels of clear bits alone.
      row[x] = valueOf(alpha);
    }
  }
}

}  // namespace

CFont::CFont(CFontMgr* manager) : CDeviceObject(manager), fontManager_(manager) {}

CFont::~CFont() {
  VeskLog::Write("%s", "CFont Destruct");
  VeskLog::WriteLineEnd();
}

bool CFont::Create(const char* faceName, uint32_t size, bool italic, bool bold) {
  VeskLog::Write("%s", " : フォントバッファ用メモリ確保 : ");
  try {
    // Room for size x size pixels at four bytes each, 2304 bytes for size 24. The cast makes the
    // product size_t, and GetGlyphBitmap enlarges the buffer if a glyph needs more.
    glyphBuffer_.assign(static_cast<size_t>(size) * size * 4, 0);
  } catch (const std::bad_alloc&) {
    VeskLog::WriteError("%s", "フォントバッファ用メモリの確保に失敗");
    return false;
  }
  VeskLog::Write("%s", " } ");
  face_ = std::make_unique<fontplatform::CGlyphFace>();
  fontplatform::stFontFace face;
  // A zero size, a failed lookup and a failed face creation all end with no face, and Create still
  // returns true. Bold is asked for as weight 1000, otherwise the weight is 0.
  if (size == 0 || !fontplatform::CFontFaceRegistry::Instance().Find(faceName, &face) ||
      !face_->Create(face, static_cast<int>(size), bold ? 1000 : 0, italic))
    face_.reset();  // like a font handle that was never tested: it draws nothing
  size_ = size;
  VeskLog::Write("FONT FACE [ %s ] : FONT SIZE [ %u ] : ", faceName ? faceName : "", size);
  return true;
}

uint32_t CFont::GetGlyphBitmap(uint16_t code, fontplatform::stGlyphMetrics* metrics, std::vector<uint8_t>* buffer,
                               bool grey) {
  if (!face_) {
    if (metrics) *metrics = fontplatform::stGlyphMetrics{};
    return 0;
  }
  const char32_t character = fontplatform::Cp932ToUnicode(code);
  const auto format = grey ? fontplatform::eGlyphFormat::Gray8 : fontplatform::eGlyphFormat::Bitmap;
  fontplatform::stGlyphMetrics m;
  // The first call passes no buffer and only asks for the byte count; the second one fetches the
  // bitmap. An error is folded into 0, which callers treat as a blank glyph.
  uint32_t size = face_->GetGlyphOutline(character, format, &m, nullptr, 0);
  if (size == fontplatform::kGdiError) size = 0;
  if (size > 0) {
    // The buffer grows but never shrinks, so the returned size, not buffer->size(), tells how many
    // bytes belong to this glyph.
    if (buffer->size() < size) buffer->resize(size);
    face_->GetGlyphOutline(character, format, &m, buffer->data(), static_cast<uint32_t>(buffer->size()));
  }
  if (metrics) *metrics = m;
  return size;
}

IFontSurface* CFont::LockedSurface() const {
  // A font whose manager is gone has no back buffer.
  return target_ ? target_ : (GetManager() ? fontManager_->GetBackBuffer() : nullptr);
}

bool CFont::Lock(stFontSurfaceLock* lock) {
  IFontSurface* surface = LockedSurface();
  return surface && surface->Lock(lock);
}

void CFont::Unlock() {
  // The update flag applies to a target only; the back buffer is unlocked with false whatever
  // BeginDraw was given.
  if (IFontSurface* surface = LockedSurface()) surface->Unlock(target_ ? update_ : false);
}

void CFont::WritePixels8888(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* bits,
                            uint32_t pitch, int srcX, int srcY, uint32_t colour) {
  // The top byte of the caller's colour is dropped and set bits are written fully opaque.
  ForEachSetBit<uint32_t>(lock, rect, bits, pitch, srcX, srcY, 0xFF000000u | (colour & 0xFFFFFFu));
}

void CFont::WritePixels565(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* bits,
                           uint32_t pitch, int srcX, int srcY, uint32_t colour) {
  const auto value = static_cast<uint16_t>(gpuimage::PackColor(colour, Gpu::FmtR5G6B5));
  ForEachSetBit<uint16_t>(lock, rect, bits, pitch, srcX, srcY, value);
}

void CFont::WritePixels1555(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* bits,
                            uint32_t pitch, int srcX, int srcY, uint32_t colour) {
  // Alpha is forced to full before packing, so a colour passed as plain 0xRRGGBB does not end up
  // transparent.
  const auto value = static_cast<uint16_t>(gpuimage::PackColor(0xFF000000u | colour, Gpu::FmtA1R5G5B5));
  ForEachSetBit<uint16_t>(lock, rect, bits, pitch, srcX, srcY, value);
}

void CFont::WritePixels4444(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* bits,
                            uint32_t pitch, int srcX, int srcY, uint32_t colour) {
  const auto value = static_cast<uint16_t>(gpuimage::PackColor(0xFF000000u | colour, Gpu::FmtA4R4G4B4));
  ForEachSetBit<uint16_t>(lock, rect, bits, pitch, srcX, srcY, value);
}

void CFont::WriteGrey8888(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* levels,
                          uint32_t pitch, int srcX, int srcY, uint32_t colour) {
  ForEachLevel<uint32_t>(lock, rect, levels, pitch, srcX, srcY,
                         [colour](uint32_t alpha) { return alpha << 24 | (colour & 0xFFFFFFu); });
}

void CFont::WriteGrey4444(const stFontSurfaceLock& lock, const stFontPixelRect& rect, const uint8_t* levels,
                          uint32_t pitch, int srcX, int srcY, uint32_t colour) {
  const uint32_t rgb = gpuimage::PackColor(colour & 0xFFFFFFu, Gpu::FmtA4R4G4B4);  // alpha nibble 0
  // The top four bits of alpha go into bits 12 to 15: level 32 gives alpha 127, nibble 7, so
  // 0x7000 is joined to the colour.
  ForEachLevel<uint16_t>(lock, rect, levels, pitch, srcX, srcY,
                         [rgb](uint32_t alpha) { return static_cast<uint16_t>((alpha >> 4) << 12 | rgb); });
}

bool CFont::ClipRects(stFontPixelRect* destination, int* srcX, int* srcY, uint32_t width, uint32_t height) {
  // Only a cut at the left or top moves the source start. A box from -3 to 9 becomes 0 to 9 with
  // srcX raised by 3, while a cut at the right or bottom merely shortens the loops.
  if (destination->left < 0) {
    *srcX -= destination->left;
    destination->left = 0;
  }
  if (destination->top < 0) {
    *srcY -= destination->top;
    destination->top = 0;
  }
  destination->right = std::min(destination->right, static_cast<int>(width));
  destination->bottom = std::min(destination->bottom, static_cast<int>(height));
  return destination->left < destination->right && destination->top < destination->bottom;
}

void CFont::SetTarget(IFontSurface* target) { target_ = target; }

// The caller must already hold the lock, which lets a whole text be drawn under one lock.
void CFont::PlaceGlyph(const stFontSurfaceLock& lock, int x, int y, uint32_t colour, uint16_t code, bool grey) {
  fontplatform::stGlyphMetrics m;
  const uint32_t size = GetGlyphBitmap(code, &m, &glyphBuffer_, grey);
  // The row count is the divisor below, so an empty box has to leave here.
  if (size == 0 || m.blackBoxY == 0) return;
  // The division happens before the mask. A bitmap of 80 bytes in 20 rows has a pitch of 4, and
  // the mask keeps the pitch a multiple of four.
  const uint32_t pitch = size / m.blackBoxY & ~3u;
  // The baseline lies ascent pixels below y and originY is the glyph's top above it. With an
  // ascent of 20 and an originY of 15 the box starts at y + 5.
  stFontPixelRect rect{x, y + metrics_.ascent - m.originY, 0, 0};
  rect.right = rect.left + static_cast<int>(m.blackBoxX);
  rect.bottom = rect.top + static_cast<int>(m.blackBoxY);
  int srcX = 0, srcY = 0;
  if (!ClipRects(&rect, &srcX, &srcY, lock.width, lock.height)) return;
  const uint8_t* bits = glyphBuffer_.data();
  if (grey) {
    switch (lock.format) {
      case Gpu::FmtA8R8G8B8:
      case Gpu::FmtX8R8G8B8: WriteGrey8888(lock, rect, bits, pitch, srcX, srcY, colour); break;
      case Gpu::FmtA4R4G4B4:
      case Gpu::FmtX4R4G4B4: WriteGrey4444(lock, rect, bits, pitch, srcX, srcY, colour); break;
      default: break;
    }
    return;
  }
  switch (lock.format) {
    case Gpu::FmtA8R8G8B8:
    case Gpu::FmtX8R8G8B8: WritePixels8888(lock, rect, bits, pitch, srcX, srcY, colour); break;
    case Gpu::FmtR5G6B5: WritePixels565(lock, rect, bits, pitch, srcX, srcY, colour); break;
    case Gpu::FmtX1R5G5B5:
    case Gpu::FmtA1R5G5B5: WritePixels1555(lock, rect, bits, pitch, srcX, srcY, colour); break;
    case Gpu::FmtA4R4G4B4:
    case Gpu::FmtX4R4G4B4: WritePixels4444(lock, rect, bits, pitch, srcX, srcY, colour); break;
    default: break;
  }
}

void CFont::DrawGlyph(int x, int y, uint32_t colour, uint16_t code) {
  stFontSurfaceLock lock;
  if (!Lock(&lock)) return;
  PlaceGlyph(lock, x, y, colour, code, false);
  Unlock();
}

void CFont::DrawGlyphAA(int x, int y, uint32_t colour, uint16_t code) {
  if (!greyAllowed_) return DrawGlyph(x, y, colour, code);
  stFontSurfaceLock lock;
  if (!Lock(&lock)) return;
  PlaceGlyph(lock, x, y, colour, code, true);
  Unlock();
}

// Full-width codes take a cell of h and single-byte codes h / 2. The glyph is drawn after abc.a is
// added, then abc.a is taken off again: with h = 24 and a = 2 a full-width glyph sits at pen + 2
// and the pen moves 24 in total.
int CFont::DrawFixed(int x, int y, uint32_t colour, const char* text, bool grey) {
  stFontSurfaceLock lock;
  if (!text || !Lock(&lock)) return 0;
  const int h = metrics_.height;
  int pen = x;
  while (*text) {
    uint16_t code = 0;
    text += VeskString::GetCharCode(text, &code);
    fontplatform::stAbcWidths abc;
    GetCharWidths(code, &abc);
    pen += abc.a;
    switch (code) {
      // A tab is four full cells. Codes 10 and 13 each start a line, so a CR LF pair moves down
      // two lines.
      case 9: pen += 4 * h; break;
      case 10:
      case 13: y += h; pen = x; break;
      case 32: pen += h / 2; break;
      // 0x8140 is the full-width space of Shift-JIS; it advances one cell without fetching a
      // bitmap to draw.
      case 0x8140: pen += h; break;
      default:
        PlaceGlyph(lock, pen, y, colour, code, grey);
        pen += (code > 0xFF ? h : h / 2) - abc.a;
        break;
    }
  }
  Unlock();
  return pen - x;
}

int CFont::DrawProportional(int x, int y, uint32_t colour, const char* text, bool grey) {
  stFontSurfaceLock lock;
  if (!text || !Lock(&lock)) return 0;
  const int h = metrics_.height;
  int pen = x;
  while (*text) {
    uint16_t code = 0;
    text += VeskString::GetCharCode(text, &code);
    switch (code) {
      // Backspace pulls the pen back one full cell. DrawFixed has no such case and treats code 8
      // as a glyph.
      case 8: pen -= h; break;
      case 9: pen += 4 * h; break;
      case 10:
      case 13: y += h; pen = x; break;
      case 32: pen += h / 2; break;
      case 0x8140: pen += h; break;
      default: {
        fontplatform::stAbcWidths abc;
        // The advance is B alone; A and C are not added here. Measuring overwrites glyphBuffer_,
        // so PlaceGlyph fetches the bitmap again.
        const uint32_t b = GetCharWidths(code, &abc);
        PlaceGlyph(lock, pen, y, colour, code, grey);
        pen += static_cast<int>(b);
        break;
      }
    }
  }
  Unlock();
  return pen - x;
}

int CFont::DrawText(int x, int y, uint32_t colour, const char* text) { return DrawFixed(x, y, colour, text, false); }

int CFont::DrawTextAA(int x, int y, uint32_t colour, const char* text) {
  return DrawFixed(x, y, colour, text, greyAllowed_);
}

int CFont::DrawTextP(int x, int y, uint32_t colour, const char* text) {
  return DrawProportional(x, y, colour, text, false);
}

int CFont::DrawTextPAA(int x, int y, uint32_t colour, const char* text) {
  return DrawProportional(x, y, colour, text, greyAllowed_);
}

uint32_t CFont::GetCharWidths(uint16_t code, fontplatform::stAbcWidths* widths) {
  fontplatform::stAbcWidths abc;
  if (face_) face_->GetCharAbcWidths(fontplatform::Cp932ToUnicode(code), &abc);
  fontplatform::stGlyphMetrics m;
  // The grey box can be wider than B. With B = 10 and a box of 12 the result is 12, so the next
  // proportional glyph starts clear of this one.
  GetGlyphBitmap(code, &m, &glyphBuffer_, true);
  abc.b = std::max(abc.b, m.blackBoxX);
  if (widths) *widths = abc;
  return abc.b;
}

void CFont::BeginDraw(bool update) {
  metrics_ = face_ ? face_->GetTextMetrics() : fontplatform::stTextMetrics{};
  update_ = update;
  // Decided once from the target set at this moment, so SetTarget belongs before BeginDraw.
  // Without a target grey stays off, whatever the back buffer's format.
  greyAllowed_ = target_ && IsGreyFormat(target_->GetFormat());
  drawing_ = true;
}

void CFont::EndDraw() { drawing_ = false; }

int CFont::GetTextWidth(const char* format, ...) {
  if (!format) return 0;
  char text[1024];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts longer text and still ends it with a zero, so the loop below always stops
  // inside the array.
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  const int h = metrics_.height;
  int width = 0;
  for (const char* p = text; *p;) {
    uint16_t code = 0;
    p += VeskString::GetCharCode(p, &code);
    fontplatform::stAbcWidths abc;
    GetCharWidths(code, &abc);
    // An ordinary character counts A + B + C, so 1 + 10 + 1 gives 12. This differs from both draw
    // loops, and a line break resets the sum so that only the last line is measured.
    width += abc.a;
    switch (code) {
      case 8: width -= h; break;
      case 9: width += 4 * h; break;
      case 10:
      case 13: width = 0; break;
      case 32: width += h / 2; break;
      case 0x8140: width += h; break;
      default: width += static_cast<int>(abc.b) + abc.c; break;
    }
  }
  return width;
}
