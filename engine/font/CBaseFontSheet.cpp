#include "engine/font/CBaseFontSheet.h"

#include <string>
#include <utility>

#include "engine/core/VeskLog.h"
#include "engine/font/CFont.h"
#include "engine/text/VeskString.h"
#include "engine/font/FontFileSource.h"

CBaseFontSheet::CBaseFontSheet(IFontDevice* device) : device_(device) {}

CBaseFontSheet::~CBaseFontSheet() {
  ClearSheets();
  if (gdiFont_) gdiFont_->Release();
}

void CBaseFontSheet::ClearSheets() {
  for (FontTexture& sheet : sheets_) {
    if (sheet && device_) device_->ReleaseTexture(sheet);
    sheet = nullptr;
  }
  for (std::string& name : sheetNames_) name.clear();
  glyphs_.clear();
  codeMap_.fill(0);
  sheetWidth_ = sheetHeight_ = sheetCount_ = fontSize_ = glyphCount_ = 0;
}

const std::string& CBaseFontSheet::GetSheetName(uint32_t sheet) const {
  static const std::string kNone;
  return sheet < kLfdMaxSheets ? sheetNames_[sheet] : kNone;
}

bool CBaseFontSheet::LoadFile(const char* fileName, const char* sheetSource, int formatCode) {
  std::vector<uint8_t> bytes;
  if (!FontFileSource::Load(fileName, &bytes)) {
    VeskLog::WriteError("%s", "Not found ");
    return false;
  }
  return ParseLFD(bytes.data(), bytes.size(), sheetSource, formatCode);
}

bool CBaseFontSheet::ParseLFD(const uint8_t* data, size_t size, const char* sheetSource, int formatCode) {
  stLfdFont font;
  std::string error;
  if (!ParseLfd(data, size, &font, &error)) {
    VeskLog::WriteError("%s ", error.c_str());
    return false;
  }
  ClearSheets();
  fontSize_ = font.header.fontSize;
  glyphCount_ = font.header.glyphCount;
  sheetCount_ = font.header.sheetCount;
  sheetWidth_ = font.header.sheetWidth;
  sheetHeight_ = font.header.sheetHeight;

  for (uint32_t i = 0; i < sheetCount_; ++i) {
    sheetNames_[i] = font.sheetNames[i];
    if (!sheetSource || !device_) continue;
    VeskLog::Write("%s", "　");
    if (sheetSource[0] == '.') {
      const std::string file = sheetNames_[i] + sheetSource;
      sheets_[i] = device_->CreateTextureFromFile(file.c_str(), formatCode);
    } else {
      sheets_[i] = device_->CreateTextureFromLag(sheetSource, sheetNames_[i].c_str(), formatCode);
    }
  }
  codeMap_ = font.codeMap;
  glyphs_ = std::move(font.glyphs);
  return true;
}

bool CBaseFontSheet::GetCharInfo(const char* text, int* leftBearing, int* cellWidth, int* rightBearing) const {
  if (!text) return false;
  uint16_t code = 0;
  VeskString::GetCharCode(text, &code);
  const stLfdGlyph* glyph = FindGlyph(code);
  if (!glyph) return false;
  if (leftBearing) *leftBearing = glyph->leftBearing;
  if (cellWidth) *cellWidth = glyph->cellWidth;
  if (rightBearing) *rightBearing = glyph->rightBearing;
  return true;
}

void CBaseFontSheet::GetFontSize(int* size) const {
  if (size) *size = static_cast<int>(fontSize_);
}

bool CBaseFontSheet::CreateSheets(const char*, CFont*, bool) { return false; }

bool CBaseFontSheet::Rebuild(const char* text) {
  if (!gdiFont_) return false;
  CFont* font = gdiFont_;
  ClearSheets();
  return CreateSheets(text, font, antiAlias_);
}
