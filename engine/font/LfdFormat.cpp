/*
 * Converts between the bytes of an LFD font file and a stLfdFont. ParseLfd checks length, magic
 * and counts first, then reads code map, sheet names and glyph records in file order, refusing the
 * file at the first bad entry. WriteLfd emits the same sections in the same order but checks
 * nothing. Multi-byte fields go through little-endian helpers, so the layout does not depend on
 * the host.
 */
#include "engine/font/LfdFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/os/ByteOrder.h"

namespace {

void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  uint8_t bytes[2];
  StoreLe16(bytes, v);
  out->insert(out->end(), bytes, bytes + 2);
}

// Returns false on every path, so a check can report and leave in one return statement. Message
// text past 255 characters is cut.
bool Fail(std::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Fail(std::string* error, const char* format, ...) {
  if (error) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    *error = std::string("LFD: ") + text;
  }
  return false;
}

bool IsLfdMagic(const uint8_t* p) {
  auto lower = [](uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; };
  return lower(p[0]) == 'l' && lower(p[1]) == 'f' && lower(p[2]) == 'd' && p[3] == 0;
}

stLfdGlyph ReadGlyph(const uint8_t* p) {
  stLfdGlyph g;
  g.sheet = p[0];
  g.leftBearing = static_cast<int8_t>(p[1]);
  g.cellWidth = p[2];
  g.rightBearing = static_cast<int8_t>(p[3]);
  g.left = LoadLe16(p + 4);
  g.top = LoadLe16(p + 6);
  g.right = LoadLe16(p + 8);
  g.bottom = LoadLe16(p + 10);
  return g;
}

}  // namespace

bool ParseLfd(const uint8_t* data, size_t size, stLfdFont* font, std::string* error) {
  if (!data || size < kLfdHeaderSize) return Fail(error, "file of %zu bytes is shorter than the 12-byte header", size);
  if (!IsLfdMagic(data)) return Fail(error, "not an LFD file (the magic is not \"LFD\")");

  stLfdHeader header;
  std::memcpy(header.magic, data, 4);
  header.fontSize = data[4];
  header.sheetCount = data[5];
  header.sheetWidth = LoadLe16(data + 6);
  header.sheetHeight = LoadLe16(data + 8);
  header.glyphCount = LoadLe16(data + 10);

  if (header.sheetCount > kLfdMaxSheets)
    return Fail(error, "%u sheets, more than the %u a font can have", header.sheetCount, kLfdMaxSheets);
  const size_t glyphsOffset = kLfdSheetNamesOffset + size_t(kLfdSheetNameSize) * header.sheetCount;
  // Example: 2 sheets and 100 glyphs put the glyph records at 25,700 + 64 = 25,764 and need 25,764
  // + 1,200 = 26,964 bytes. Once this check holds, no read below can pass the end of the data.
  // Extra bytes after the glyphs are accepted.
  const size_t needed = glyphsOffset + kLfdGlyphSize * header.glyphCount;
  if (size < needed)
    return Fail(error, "file of %zu bytes is shorter than the %zu its %u sheets and %u glyphs need", size, needed,
                header.sheetCount, header.glyphCount);

  // Filled locally and moved into `font` only after the last check, which is how a failure halfway
  // leaves the caller's font as it was.
  stLfdFont parsed;
  parsed.header = header;
  for (uint32_t i = 0; i < kLfdCodeMapEntries; ++i) {
    const uint16_t entry = LoadLe16(data + kLfdCodeMapOffset + 2 * i);
    // Glyph numbers run to glyphCount - 1, at most 65,534, so 0xFFFF cannot be mistaken for a real
    // glyph.
    if (entry != kLfdNoIndex && entry >= header.glyphCount)
      return Fail(error, "code index %u maps to glyph %u of %u", i, entry, header.glyphCount);
    parsed.codeMap[i] = entry;
  }

  parsed.sheetNames.reserve(header.sheetCount);
  for (uint32_t i = 0; i < header.sheetCount; ++i) {
    const char* name = reinterpret_cast<const char*>(data + kLfdSheetNamesOffset + kLfdSheetNameSize * i);
    // A name of the full 32 bytes has no terminator, so the scan must stop at the field's end.
    parsed.sheetNames.emplace_back(name, strnlen(name, kLfdSheetNameSize));
  }

  parsed.glyphs.reserve(header.glyphCount);
  for (uint32_t i = 0; i < header.glyphCount; ++i) {
    const stLfdGlyph g = ReadGlyph(data + glyphsOffset + kLfdGlyphSize * i);
    if (g.sheet >= header.sheetCount)
      return Fail(error, "glyph %u lies on sheet %u of %u", i, g.sheet, header.sheetCount);
    // With exclusive edges, right = 256 passes on a 256-pixel-wide sheet and 257 fails. An empty
    // cell (left = right) passes too.
    if (g.left > g.right || g.right > header.sheetWidth || g.top > g.bottom || g.bottom > header.sheetHeight)
      return Fail(error, "glyph %u: cell (%u, %u)-(%u, %u) is not inside its %u x %u sheet", i, g.left, g.top, g.right,
                  g.bottom, header.sheetWidth, header.sheetHeight);
    parsed.glyphs.push_back(g);
  }

  *font = std::move(parsed);
  return true;
}

// The header goes out as it stands, so its counts must already equal the lengths of sheetNames and
// glyphs.
std::vector<uint8_t> WriteLfd(const stLfdFont& font) {
  std::vector<uint8_t> out;
  out.reserve(kLfdSheetNamesOffset + kLfdSheetNameSize * font.sheetNames.size() + kLfdGlyphSize * font.glyphs.size());
  out.insert(out.end(), font.header.magic, font.header.magic + 4);
  out.push_back(font.header.fontSize);
  out.push_back(font.header.sheetCount);
  PutU16(&out, font.header.sheetWidth);
  PutU16(&out, font.header.sheetHeight);
  PutU16(&out, font.header.glyphCount);
  for (uint16_t entry : font.codeMap) PutU16(&out, entry);
  for (const std::string& name : font.sheetNames) {
    // Zeroed so that a short name comes out padded; a name over 32 bytes is cut.
    uint8_t field[kLfdSheetNameSize] = {};
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), kLfdSheetNameSize));
    out.insert(out.end(), field, field + kLfdSheetNameSize);
  }
  for (const stLfdGlyph& g : font.glyphs) {
    out.push_back(g.sheet);
    out.push_back(static_cast<uint8_t>(g.leftBearing));
    out.push_back(g.cellWidth);
    out.push_back(static_cast<uint8_t>(g.rightBearing));
    PutU16(&out, g.left);
    PutU16(&out, g.top);
    PutU16(&out, g.right);
    PutU16(&out, g.bottom);
  }
  return out;
}
