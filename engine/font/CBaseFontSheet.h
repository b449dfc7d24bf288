#pragma once
// CBaseFontSheet: the data of one bitmap font: the code map, the glyph records, the sheet textures and
// the font size, loaded from an LFD file (see LfdFormat.h) and its sheet images. Base of CFontSprite2D,
// which draws the glyphs.
//
// Glyph lookup: code -> code index (none: no glyph) -> map entry (0xFFFF: no glyph) -> glyph record.
// A loaded font has been checked whole, so every record it hands out lies inside its sheet.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/font/IFontDevice.h"
#include "engine/font/LfdFormat.h"
#include "engine/graphics/CBaseMgr.h"
#include "engine/graphics/CDeviceObject.h"

class CFont;

class CBaseFontSheet : public CDeviceObject {
 public:
  // Listed in `manager` (which may be none). `device` makes the sheet textures; it may be none (then no
  // textures are made) and must outlive the font.
  CBaseFontSheet(CBaseMgr* manager, IFontDevice* device);
  ~CBaseFontSheet() override;

  // The code index of a character code, or kLfdNoIndex.
  virtual uint16_t GetCodeIndex(uint16_t code) const { return LfdCodeIndex(code); }

  // Builds the sheets from a GDI font (CFont): every character of the Shift-JIS text is drawn into
  // new sheet textures in white, anti-aliased when asked. False when 32 sheets are not enough or the
  // device cannot make textures.
  virtual bool CreateSheets(const char* text, CFont* font, bool antiAlias);

  // Loads an LFD file through the font file source and parses it. False when the file is missing or
  // refused (the reason is logged).
  virtual bool LoadFile(const char* fileName, const char* sheetSource, int formatCode);

  // Parses LFD bytes. With a sheet source, each sheet's texture is made: a source beginning with '.'
  // is an extension appended to the sheet name (an image file), any other source names the LAG archive
  // that holds the sheets as entries. Without one, no textures are made. A refused file changes
  // nothing.
  virtual bool ParseLFD(const uint8_t* data, size_t size, const char* sheetSource, int formatCode);

  // The GDI path again with a new text and the kept font. False without a GDI font.
  virtual bool Rebuild(const char* text);

  // The record of the character at `text` (any out may be null); false when it has no glyph.
  virtual bool GetCharInfo(const char* text, int* leftBearing, int* cellWidth, int* rightBearing) const;
  virtual void GetFontSize(int* size) const;

  // The glyph of a character code, or nullptr.
  const stLfdGlyph* FindGlyph(uint16_t code) const {
    const uint16_t index = GetCodeIndex(code);
    if (index >= kLfdCodeMapEntries) return nullptr;
    const uint16_t entry = codeMap_[index];
    return entry < glyphs_.size() ? &glyphs_[entry] : nullptr;
  }

  int GetFontSizeValue() const { return static_cast<int>(fontSize_); }
  uint32_t GetSheetCount() const { return sheetCount_; }
  uint32_t GetSheetWidth() const { return sheetWidth_; }
  uint32_t GetSheetHeight() const { return sheetHeight_; }
  uint32_t GetGlyphCount() const { return glyphCount_; }
  FontTexture GetSheetTexture(uint32_t sheet) const { return sheet < kLfdMaxSheets ? sheets_[sheet] : nullptr; }
  const std::string& GetSheetName(uint32_t sheet) const;
  const std::vector<stLfdGlyph>& GetGlyphs() const { return glyphs_; }
  IFontDevice* GetFontDevice() const { return device_; }
  CFont* GetGdiFont() const { return gdiFont_; }

 protected:
  // Releases every sheet texture and forgets the glyphs, the map and the counts.
  void ClearSheets();

 private:
  static constexpr uint32_t kGdiRows = 1024;           // rows a sheet can have on the GDI path
  static constexpr int kGdiSheetFormatCode = 14;       // the sheets' texture format code
  // A new empty sheet of the current size; false when 32 are made or the device refuses.
  bool AddGdiSheet();

  IFontDevice* device_ = nullptr;
  CFont* gdiFont_ = nullptr;  // the GDI path's font, one reference
  std::vector<stLfdGlyph> glyphs_;
  std::array<FontTexture, kLfdMaxSheets> sheets_{};
  std::array<std::string, kLfdMaxSheets> sheetNames_;
  std::array<uint16_t, kLfdCodeMapEntries> codeMap_{};
  uint32_t sheetWidth_ = 0;
  uint32_t sheetHeight_ = 0;
  uint32_t sheetCount_ = 0;
  uint32_t fontSize_ = 0;
  uint32_t glyphCount_ = 0;
  bool antiAlias_ = false;
};
