#pragma once
// The fonts the game hands over in memory (TrueType / OpenType bytes, collections too), found again by
// face name, and FreeType fonts made from them for the dialog layer. Registrations last until Clear:
// they outlive the dialog layer's start and shut-down, as a private font registration lasts for the
// process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dialog/IDialogFont.h"
#include "engine/dialog/VeskDialogTypes.h"

struct stFreeTypeLibrary;

class CDialogFontStore {
 public:
  static constexpr size_t kMaxFontBytes = 64u << 20;  // larger files are refused
  static constexpr long kMaxFacesPerFile = 64;

  CDialogFontStore();
  ~CDialogFontStore();
  CDialogFontStore(const CDialogFontStore&) = delete;
  CDialogFontStore& operator=(const CDialogFontStore&) = delete;

  // False when FreeType could not be started: no font can be read then.
  bool IsReady() const;

  // Registers every scalable face of the bytes. Returns the number of faces added; 0 (with a reason in
  // `error` when given) when the bytes hold no usable font.
  int AddMemoryFont(std::vector<uint8_t> bytes, std::string* error = nullptr);
  // Forgets every registration. Fonts already made keep their bytes.
  void Clear();
  size_t GetFaceCount() const { return faces_.size(); }
  // Every name a registered face answers to (family, full and typographic family names in each language
  // of its name table).
  std::vector<std::u16string> GetFaceNames(size_t face) const;

  // A font of the face named by the description, compared without case over the whole name. An unknown
  // face gets the first registered one, as the system substitutes a font for a missing face. Null when
  // nothing is registered or the face cannot be sized.
  std::unique_ptr<IDialogFont> CreateFont(const stVeskFontDesc& desc, std::string* error = nullptr) const;

  // True when both names are equal, ASCII letters compared without case.
  static bool SameFaceName(std::u16string_view a, std::u16string_view b);

 private:
  struct stFace {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    long index = 0;
    std::vector<std::u16string> names;
  };

  std::shared_ptr<stFreeTypeLibrary> library_;
  std::vector<stFace> faces_;
};
