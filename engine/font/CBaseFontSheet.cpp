/*
 * Fills one bitmap font's code map, glyph records and sheet textures in one of two ways. LoadFile
 * and ParseLFD take them from LFD data, while CreateSheets draws each distinct character of a text
 * with a GDI font and records where it went. Both start from ClearSheets and leave the same
 * tables, so FindGlyph and GetCharInfo work alike after either. Rebuild repeats the GDI way with
 * the font and anti-alias setting kept from the last CreateSheets.
 */
#include "engine/font/CBaseFontSheet.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "engine/core/VeskLog.h"
#include "engine/font/CFont.h"
#include "engine/font/FontFileSource.h"
#include "engine/text/VeskString.h"

CBaseFontSheet::CBaseFontSheet(CBaseMgr* manager, IFontDevice* device) : CDeviceObject(manager), device_(device) {}

CBaseFontSheet::~CBaseFontSheet() {
  ClearSheets();
  if (gdiFont_) gdiFont_->Release();
}

// Leaves gdiFont_ and antiAlias_ alone, because Rebuild needs them afterwards. The map may be
// filled with 0 since glyphs_ is empty: FindGlyph tests 0 < 0 and finds nothing.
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
    VeskLog::WriteError("LFD: file not found [ %s ] ", fileName ? fileName : "");
    return false;
  }
  return ParseLFD(bytes.data(), bytes.size(), sheetSource, formatCode);
}

bool CBaseFontSheet::ParseLFD(const uint8_t* data, size_t size, const char* sheetSource, int formatCode) {
  // Parsing goes into a local font, so the sheets and glyphs in use are cleared only once the new
  // data has been accepted.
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
    // With sheet name "a", the source ".bmp" asks for the file "a.bmp"; a source without the
    // leading dot is passed on as the archive, with "a" as the entry.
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

// Uses sheetWidth_ and sheetHeight_, which must be set after ClearSheets has zeroed them. The
// count grows only on success, so sheets_[sheetCount_ - 1] is the sheet being filled.
bool CBaseFontSheet::AddGdiSheet() {
  if (sheetCount_ >= kLfdMaxSheets) return false;
  VeskLog::Write("%s", "　");
  FontTexture sheet = device_->CreateTexture(sheetWidth_, sheetHeight_, kGdiSheetFormatCode);
  if (!sheet) return false;
  sheets_[sheetCount_++] = sheet;
  return true;
}

bool CBaseFontSheet::CreateSheets(const char* text, CFont* font, bool antiAlias) {
  if (!text || !font || !device_) return false;
  std::vector<int> rowFill(kGdiRows, 0);
  antiAlias_ = antiAlias;
  // Rebuild passes the kept font itself, which already holds its reference; only a different font
  // changes the counts.
  if (font != gdiFont_) {
    font->AddRef();
    if (gdiFont_) gdiFont_->Release();
    gdiFont_ = font;
  }
  ClearSheets();
  // Here the map must start at "no glyph", not 0: the loop below takes this value to mean that a
  // character has not been drawn yet.
  codeMap_.fill(kLfdNoIndex);

  // Square sheets just large enough for the text's bytes in cells of the line height, within the device.
  const uint32_t cellHeight = font->GetSize() + 2;
  // 100 bytes at font size 14 give cells of 16 and an area of 25600, so side doubles to 256 (128 *
  // 128 is too small) and the sheet has 16 rows.
  const uint64_t area = static_cast<uint64_t>(std::strlen(text)) * cellHeight * cellHeight;
  uint32_t side = 1;
  while (static_cast<uint64_t>(side) * side < area && side < (1u << 16)) side <<= 1;
  uint32_t maxWidth = 0, maxHeight = 0;
  device_->GetMaxTextureSize(&maxWidth, &maxHeight);
  sheetWidth_ = std::min(side, maxWidth);
  sheetHeight_ = std::min(side, maxHeight);
  fontSize_ = font->GetSize();
  // Rows are counted down the sheet's height, so no cell lies below its sheet.
  const uint32_t rows = std::min<uint32_t>(sheetHeight_ / cellHeight, kGdiRows);
  if (rows == 0 || !AddGdiSheet()) return false;

  uint32_t row = 0;
  while (*text) {
    uint16_t code = 0;
    text += VeskString::GetCharCode(text, &code);
    // The same character is tried again on the next row or sheet until it fits or the sheets run
    // out.
    for (bool done = false; !done;) {
      // Set on every pass, since the pass before may have added a sheet.
      font->SetTarget(device_->GetTextureSurface(sheets_[sheetCount_ - 1]));
      font->BeginDraw(false);
      fontplatform::stAbcWidths abc;
      // The 2 extra pixels leave a border of one on each side; the glyph is drawn at left + 1, top
      // + 1 to match.
      const int cellWidth = static_cast<int>(font->GetCharWidths(code, &abc)) + 2;
      if (rowFill[row] + cellWidth < static_cast<int>(sheetWidth_)) {
        const uint16_t index = GetCodeIndex(code);
        // A repeated character, one without a code index, or one too wide for the 8-bit cellWidth
        // takes no cell but still counts as done.
        if (index < kLfdCodeMapEntries && codeMap_[index] == kLfdNoIndex && cellWidth <= 0xFF) {
          const int left = rowFill[row], top = static_cast<int>(row * cellHeight);
          // Taken before the push_back below, so the size is the index the new record will get.
          codeMap_[index] = static_cast<uint16_t>(glyphs_.size());
          if (antiAlias_)
            font->DrawGlyphAA(left + 1, top + 1, 0xFFFFFFFF, code);
          else
            font->DrawGlyph(left + 1, top + 1, 0xFFFFFFFF, code);
          stLfdGlyph glyph;
          glyph.sheet = static_cast<uint8_t>(sheetCount_ - 1);
          glyph.leftBearing = static_cast<int8_t>(std::max(-128, std::min(127, abc.a)));
          glyph.cellWidth = static_cast<uint8_t>(cellWidth);
          glyph.rightBearing = static_cast<int8_t>(std::max(-128, std::min(127, abc.c)));
          glyph.left = static_cast<uint16_t>(left);
          glyph.top = static_cast<uint16_t>(top);
          // right and bottom are exclusive: left 30 with width 12 gives right 42, where the next
          // cell in the row begins.
          glyph.right = static_cast<uint16_t>(left + cellWidth);
          glyph.bottom = static_cast<uint16_t>(top + static_cast<int>(cellHeight));
          glyphs_.push_back(glyph);
          rowFill[row] += cellWidth;
        }
        // Rows are only left behind, never revisited, so a narrow character later in the text does
        // not fill a gap in an earlier row.
        done = true;
      } else if (++row >= rows) {
        std::fill(rowFill.begin(), rowFill.end(), 0);
        row = 0;
        if (sheetCount_ + 1 >= kLfdMaxSheets || !AddGdiSheet()) {  // the 32nd sheet is one too many
          font->EndDraw();
          font->SetTarget(nullptr);
          return false;
        }
      }
      font->EndDraw();
    }
  }
  font->SetTarget(nullptr);
  glyphCount_ = static_cast<uint32_t>(glyphs_.size());
  // Textures are updated once each, after all drawing has ended and the font has let go of its
  // target.
  for (uint32_t i = 0; i < sheetCount_; ++i) device_->UpdateTexture(sheets_[i]);
  return true;
}

bool CBaseFontSheet::Rebuild(const char* text) {
  if (!gdiFont_) return false;
  return CreateSheets(text, gdiFont_, antiAlias_);
}
