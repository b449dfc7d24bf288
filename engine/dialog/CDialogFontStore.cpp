#include "engine/dialog/CDialogFontStore.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "platform/font/CFontFaceRegistry.h"
#include "platform/os/TextEncoding.h"

struct stFreeTypeLibrary {
  FT_Library library = nullptr;
  ~stFreeTypeLibrary() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

// Sizes beyond these make masks of megabytes per character; a description asking for them is bad input.
constexpr int kMaxPixelHeight = 512;
constexpr int kDefaultPixelHeight = 16;
constexpr size_t kMaxMaskBytes = 4u << 20;

// Closes a face on every path.
struct stFaceHolder {
  FT_Face face = nullptr;
  ~stFaceHolder() {
    if (face != nullptr) FT_Done_Face(face);
  }
};

// A face of the game's bytes at one pixel size, with its glyphs kept as they are first asked for.
class CFreeTypeDialogFont : public IDialogFont {
 public:
  CFreeTypeDialogFont(std::shared_ptr<stFreeTypeLibrary> library, std::shared_ptr<const std::vector<uint8_t>> bytes)
      : library_(std::move(library)), bytes_(std::move(bytes)) {}

  bool Open(long index, int32_t height, std::string* error) {
    if (FT_New_Memory_Face(library_->library, bytes_->data(), static_cast<FT_Long>(bytes_->size()), index,
                           &face_.face) != 0) {
      if (error) *error = "the font face cannot be opened";
      return false;
    }
    FT_Face face = face_.face;
    if (!FT_IS_SCALABLE(face)) {
      if (error) *error = "the font face has no outlines";
      return false;
    }
    const double upem = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
    int requested = height == 0 ? kDefaultPixelHeight : std::abs(height);
    requested = std::min(requested, kMaxPixelHeight);
    // A positive height is the whole cell, as the system measures it: the Windows ascent and descent of
    // the OS/2 table when the face has them.
    double ascentUnits = face->ascender;
    double cellUnits = static_cast<double>(face->ascender) - face->descender;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      ascentUnits = os2->usWinAscent;
      cellUnits = static_cast<double>(os2->usWinAscent) + os2->usWinDescent;
    }
    if (cellUnits <= 0) cellUnits = upem;
    const double ppem = height > 0 ? requested * upem / cellUnits : requested;
    const FT_F26Dot6 size = std::max<FT_F26Dot6>(64, static_cast<FT_F26Dot6>(std::lround(ppem * 64.0)));
    if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) {
      if (error) *error = "the font face cannot be sized";
      return false;
    }
    const double scale = ppem / upem;
    if (height > 0) {
      lineHeight_ = requested;
      ascent_ = static_cast<int>(std::lround(ascentUnits * scale));
    } else {
      ascent_ = static_cast<int>(std::lround(ascentUnits * scale));
      lineHeight_ = std::max(1, static_cast<int>(std::lround(cellUnits * scale)));
    }
    ascent_ = std::clamp(ascent_, 0, lineHeight_);
    return true;
  }

  int GetLineHeight() const override { return lineHeight_; }
  int GetAscent() const override { return ascent_; }

  const stDialogGlyph& GetGlyph(char32_t code) override {
    auto it = glyphs_.find(code);
    if (it == glyphs_.end()) it = glyphs_.emplace(code, Rasterise(code)).first;
    return it->second;
  }

 private:
  stDialogGlyph Rasterise(char32_t code) {
    stDialogGlyph g;
    if (code < 0x20 || code == 0x7F) return g;  // control characters take no room
    FT_Face face = face_.face;
    g.index = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, g.index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) {
      g.advance = lineHeight_ / 2;
      return g;
    }
    g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      // A broken font can hold an outline of absurd extent: refuse it before a bitmap is made for it.
      FT_BBox box;
      FT_Outline_Get_CBox(&face->glyph->outline, &box);
      const double width = (static_cast<double>(box.xMax) - box.xMin) / 64.0 + 2.0;
      const double height = (static_cast<double>(box.yMax) - box.yMin) / 64.0 + 2.0;
      const double limit = 4.0 * lineHeight_ + 64.0;  // real glyphs stay well inside a few lines
      if (width > limit || height > limit || width * height > static_cast<double>(kMaxMaskBytes)) return g;
    }
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0 || bm.buffer == nullptr) return g;
    if (static_cast<size_t>(bm.width) * bm.rows > kMaxMaskBytes) return g;
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.mask.resize(static_cast<size_t>(g.width) * g.height);
    const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
    for (int y = 0; y < g.height; ++y) {
      const unsigned char* row = bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                                               : bm.buffer + static_cast<ptrdiff_t>(g.height - 1 - y) * -bm.pitch;
      for (int x = 0; x < g.width; ++x) {
        g.mask[static_cast<size_t>(y) * g.width + x] = static_cast<uint8_t>(row[x] * 255 / levels);
      }
    }
    return g;
  }

  std::shared_ptr<stFreeTypeLibrary> library_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  stFaceHolder face_;  // closed before the library and the bytes it reads
  int lineHeight_ = 1;
  int ascent_ = 0;
  std::map<char32_t, stDialogGlyph> glyphs_;
};

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c; }

}  // namespace

CDialogFontStore::CDialogFontStore() : CDialogFontStore(fontplatform::CFontFaceRegistry::Instance()) {}

CDialogFontStore::CDialogFontStore(fontplatform::CFontFaceRegistry& registry)
    : registry_(registry), library_(std::make_shared<stFreeTypeLibrary>()) {
  if (FT_Init_FreeType(&library_->library) != 0) library_->library = nullptr;
}

CDialogFontStore::~CDialogFontStore() = default;

bool CDialogFontStore::IsReady() const { return library_->library != nullptr; }

int CDialogFontStore::AddMemoryFont(const std::vector<uint8_t>& bytes, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return 0;
  };
  if (bytes.empty()) return fail("the font data is empty");
  if (bytes.size() > kMaxFontBytes) return fail("the font data is too large");
  uint32_t faces = 0;
  if (registry_.AddMemoryFont(bytes.data(), bytes.size(), &faces) == 0 || faces == 0) {
    return fail("the data is no font FreeType can read");
  }
  return static_cast<int>(faces);
}

bool CDialogFontStore::SameFaceName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::unique_ptr<IDialogFont> CDialogFontStore::CreateFont(const stVeskFontDesc& desc, std::string* error) const {
  if (!IsReady()) {
    if (error) *error = "the font library could not be started";
    return nullptr;
  }
  const std::u16string_view wanted = std::u16string_view(desc.faceName).substr(0, VeskDialog::kMaxFaceName);
  fontplatform::stFontFace face;
  if (!registry_.Find(TextEncoding::Utf16ToSjis(wanted).c_str(), &face) || !face.file) {
    if (error) *error = "there is no font";
    return nullptr;
  }
  auto font = std::make_unique<CFreeTypeDialogFont>(library_, face.file);
  if (!font->Open(face.index, desc.height, error)) return nullptr;
  return font;
}
