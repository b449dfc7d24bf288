/*
 * Registers font bytes with a font registry and builds drawable fonts from the faces found there.
 * Creating a font looks up the face by name, opens it at the requested pixel height and hands the
 * caller sole ownership of a font object that rasterises its glyphs on demand. The store keeps
 * just a reference to the registry and a flag, taken at construction, telling whether the font
 * library works; creation refuses to run without it.
 */
#include "engine/dialog/CDialogFontStore.h"

#include <map>
#include <utility>

#include "platform/font/CFontFaceRegistry.h"
#include "platform/font/CGlyphFace.h"
#include "platform/os/TextEncoding.h"

namespace {

// A face of the game's bytes at one pixel size, with its glyphs kept as they are first asked for.
class CGlyphFaceDialogFont : public IDialogFont {
 public:
  bool Open(const fontplatform::stFontFace& face, int32_t height, std::string* error) {
    return face_.CreateSmooth(face, height, error);
  }

  int GetLineHeight() const override { return face_.GetLineHeight(); }
  int GetAscent() const override { return face_.GetAscent(); }

  // Glyphs are never dropped from the map and its nodes do not move, so a returned reference stays
  // valid as long as the font does.
  const stDialogGlyph& GetGlyph(char32_t code) override {
    auto it = glyphs_.find(code);
    if (it == glyphs_.end()) it = glyphs_.emplace(code, Rasterise(code)).first;
    return it->second;
  }

 private:
  stDialogGlyph Rasterise(char32_t code) {
    stDialogGlyph g;
    if (code < 0x20 || code == 0x7F) return g;  // control characters take no room
    fontplatform::stCoverageGlyph c = face_.RenderSmooth(code);
    g.index = c.index;
    g.advance = c.advance;
    g.left = c.left;
    g.top = c.top;
    g.width = c.width;
    g.height = c.height;
    g.mask = std::move(c.mask);
    return g;
  }

  fontplatform::CGlyphFace face_;
  std::map<char32_t, stDialogGlyph> glyphs_;
};

// 'A' (0x41) becomes 'a' (0x61); everything outside A to Z, full-width letters included, is
// compared as it is.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c; }

}  // namespace

CDialogFontStore::CDialogFontStore() : CDialogFontStore(fontplatform::CFontFaceRegistry::Instance()) {}

CDialogFontStore::CDialogFontStore(fontplatform::CFontFaceRegistry& registry)
    : registry_(registry), ready_(fontplatform::CGlyphFace::LibraryWorks()) {}

CDialogFontStore::~CDialogFontStore() = default;

bool CDialogFontStore::IsReady() const { return ready_; }

int CDialogFontStore::AddMemoryFont(const std::vector<uint8_t>& bytes, std::string* error) {
  return AddMemoryFont(bytes.data(), bytes.size(), error);
}

int CDialogFontStore::AddMemoryFont(const uint8_t* data, size_t size, std::string* error) {
  // Its 0 doubles as the count of faces added, so every refusal can return it directly.
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return 0;
  };
  if (!data || size == 0) return fail("the font data is empty");
  if (size > kMaxFontBytes) return fail("the font data is too large");
  uint32_t faces = 0;
  if (registry_.AddMemoryFont(data, size, &faces) == 0 || faces == 0) {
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
  // The name is cut to the same length as in the manager's font table, so names differing only
  // past the limit lead to one face.
  const std::u16string_view wanted = std::u16string_view(desc.faceName).substr(0, VeskDialog::kMaxFaceName);
  fontplatform::stFontFace face;
  // A face that is found but carries no file counts as no font, since there would be nothing to
  // open.
  if (!registry_.Find(TextEncoding::Utf16ToSjis(wanted).c_str(), &face) || !face.file) {
    if (error) *error = "there is no font";
    return nullptr;
  }
  auto font = std::make_unique<CGlyphFaceDialogFont>();
  if (!font->Open(face, desc.height, error)) return nullptr;
  return font;
}
