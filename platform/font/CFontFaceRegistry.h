#pragma once
// CFontFaceRegistry: the fonts a GDI-style font creation can choose from, in place of the system's font
// table. Programs add TrueType/OpenType files held in memory (as the original registered a private
// in-memory font); a font is then created by face name. A face name that matches nothing gets the
// first added font, else the first readable system font file: like the original, creation never fails
// for an unknown name.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fontplatform {

struct stFontFace {
  std::shared_ptr<const std::vector<uint8_t>> file;  // the whole font file
  int index = 0;                                     // face within the file (collections)
  std::vector<std::string> names;                    // family names, Shift-JIS
};

class CFontFaceRegistry {
 public:
  // The registry the engine uses.
  static CFontFaceRegistry& Instance();

  // Adds every face of a font file held in memory (the bytes are copied). Returns a handle (0 when the
  // bytes are no font) and the number of faces added.
  uintptr_t AddMemoryFont(const void* data, size_t size, uint32_t* faceCount);
  // Removes the faces of one AddMemoryFont; false for an unknown handle.
  bool RemoveMemoryFont(uintptr_t handle);
  void Clear();

  // Font files tried, in order, when nothing was added (the platform's stand-in for system fonts).
  void SetSystemFontFiles(std::vector<std::string> paths);

  // The face whose family name equals `faceName` (Shift-JIS, ASCII letters in any case), else the
  // fallback described above. False when there is no font at all.
  bool Find(const char* faceName, stFontFace* face);

 private:
  struct stEntry {
    uintptr_t handle;
    stFontFace face;
  };
  // A system face: its names are read from the file's tables at the first lookup that needs them, its
  // bytes only once it is chosen (face.file stays empty until then).
  struct stSystemFace {
    std::string path;
    stFontFace face;
  };
  // Every face of a font file in memory, or (with no bytes) of the file at `path`, read through FreeType's
  // own file access: only the tables it needs.
  static std::vector<stFontFace> ReadFaces(std::shared_ptr<const std::vector<uint8_t>> file,
                                           const std::string& path = std::string());
  // Reads system face `i`'s file whole and hands it to every face of that file; false when it is gone.
  bool LoadSystemFile(size_t i);
  // Copies system face `i` out, its file read first; false when it cannot be read.
  bool TakeSystemFace(size_t i, stFontFace* face);

  std::mutex mutex_;
  std::vector<stEntry> entries_;
  uintptr_t nextHandle_ = 1;
  std::vector<std::string> systemFiles_ = {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                                           "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"};
  std::vector<stSystemFace> systemFaces_;
  bool systemLoaded_ = false;
};

}  // namespace fontplatform
