#pragma once
// Smooth fonts for the dialog layer, made from the faces of the process's font registry (the fonts the
// game hands over in memory, found by face name, with the registry's fallback for an unknown face).
// Registrations belong to the registry and outlive the dialog layer's start and shut-down, as a private
// font registration lasts for the process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dialog/IDialogFont.h"
#include "engine/dialog/VeskDialogTypes.h"

namespace fontplatform {
class CFontFaceRegistry;
}

class CDialogFontStore {
 public:
  static constexpr size_t kMaxFontBytes = 64u << 20;  // larger files are refused

  // Over the process's registry unless a test gives its own; the registry outlives the store.
  CDialogFontStore();
  explicit CDialogFontStore(fontplatform::CFontFaceRegistry& registry);
  ~CDialogFontStore();
  CDialogFontStore(const CDialogFontStore&) = delete;
  CDialogFontStore& operator=(const CDialogFontStore&) = delete;

  // False when FreeType could not be started: no font can be made then.
  bool IsReady() const;

  // Registers every face of the bytes with the registry. Returns the number of faces added; 0 (with a
  // reason in `error` when given) when the bytes hold no font.
  int AddMemoryFont(const std::vector<uint8_t>& bytes, std::string* error = nullptr);
  int AddMemoryFont(const uint8_t* data, size_t size, std::string* error = nullptr);

  // A font of the face the registry finds for the description's face name (ASCII letters without case);
  // an unknown face gets the registry's fallback. Null when there is no font at all or the face cannot be
  // sized.
  std::unique_ptr<IDialogFont> CreateFont(const stVeskFontDesc& desc, std::string* error = nullptr) const;

  // True when both names are equal, ASCII letters compared without case.
  static bool SameFaceName(std::u16string_view a, std::u16string_view b);

 private:
  fontplatform::CFontFaceRegistry& registry_;
  bool ready_ = false;
};
