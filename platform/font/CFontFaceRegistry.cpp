/*
 * Keeps two lists of font faces, those added from memory and those of the system's font files, and
 * picks one by name. ReadFaces lists the faces of a file through FreeType for both. System files
 * are handled lazily: names at the first lookup that gets past the added fonts, bytes when a face
 * is taken. One mutex guards the lists, and the two system-face helpers rely on Find holding it.
 */
#include "platform/font/CFontFaceRegistry.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <fstream>
#include <iterator>
#include <utility>

#include "platform/os/TextEncoding.h"

namespace fontplatform {
namespace {

// A name-table string in UTF-16BE as Shift-JIS.
std::string Utf16BeToSjis(const uint8_t* data, size_t size) {
  std::u16string wide;
  // High byte first: 0x30 0x42 becomes U+3042. An odd byte at the end is dropped.
  for (size_t i = 0; i + 1 < size; i += 2) wide.push_back(static_cast<char16_t>(data[i] << 8 | data[i + 1]));
  return TextEncoding::Utf16ToSjis(wide);
}

// Keeps the first of equal names, so a family name repeated for several languages is stored once.
void AddName(std::vector<std::string>* names, std::string name) {
  if (name.empty()) return;
  for (const std::string& n : *names)
    if (n == name) return;
  names->push_back(std::move(name));
}

// Byte for byte, except that single-byte ASCII letters match in either case; the trail byte of a
// double-byte character is never folded.
bool EqualNames(const std::string& a, const char* b) {
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
  auto lead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (lower(x) != lower(y)) return false;
    if (lead(x)) {
      // The trail byte must match exactly: 0x83 0x41 and 0x83 0x61 stay different although 0x41
      // and 0x61 are the letters A and a. A name that ends on a lead byte matches nothing.
      if (++i >= a.size() || a[i] != b[i]) return false;
    }
  }
  // Both strings must end together, otherwise a mere prefix would count as a match.
  return i == a.size() && b[i] == 0;
}

}  // namespace

CFontFaceRegistry& CFontFaceRegistry::Instance() {
  static CFontFaceRegistry registry;
  return registry;
}

// Works with a FreeType library of its own and touches no member, so it needs no lock.
std::vector<stFontFace> CFontFaceRegistry::ReadFaces(std::shared_ptr<const std::vector<uint8_t>> file,
                                                     const std::string& path) {
  std::vector<stFontFace> faces;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return faces;
  // The real count is known only once a face is open, so the loop starts with 1 and takes
  // num_faces from there. A face that fails to open ends the walk, and those read before it are
  // kept.
  long count = 1;
  for (long i = 0; i < count; ++i) {
    FT_Face face = nullptr;
    const FT_Error error = file
                               ? FT_New_Memory_Face(library, file->data(), static_cast<FT_Long>(file->size()), i, &face)
                               : FT_New_Face(library, path.c_str(), i, &face);
    if (error != 0) break;
    count = face->num_faces;
    stFontFace entry;
    entry.file = file;
    entry.index = static_cast<int>(i);
    if (face->family_name) AddName(&entry.names, face->family_name);
    const FT_UInt nameCount = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt n = 0; n < nameCount; ++n) {
      FT_SfntName name;
      if (FT_Get_Sfnt_Name(face, n, &name) != 0 || name.name_id != TT_NAME_ID_FONT_FAMILY) continue;
      // Only the Microsoft platform's names are taken, since those are stored as UTF-16BE, which
      // the conversion expects.
      if (name.platform_id == TT_PLATFORM_MICROSOFT) AddName(&entry.names, Utf16BeToSjis(name.string, name.string_len));
    }
    FT_Done_Face(face);
    faces.push_back(std::move(entry));
  }
  FT_Done_FreeType(library);
  return faces;
}

uintptr_t CFontFaceRegistry::AddMemoryFont(const void* data, size_t size, uint32_t* faceCount) {
  if (faceCount) *faceCount = 0;
  if (!data || size == 0) return 0;
  auto file = std::make_shared<const std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                           static_cast<const uint8_t*>(data) + size);
  // The font is parsed before the lock is taken, so a lookup on another thread does not wait for
  // it.
  std::vector<stFontFace> faces = ReadFaces(file);
  if (faces.empty()) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // Counting starts at 1, which leaves 0 free to mean failure. All faces of one file share the
  // handle, and RemoveMemoryFont drops them together.
  const uintptr_t handle = nextHandle_++;
  for (stFontFace& face : faces) entries_.push_back(stEntry{handle, std::move(face)});
  if (faceCount) *faceCount = static_cast<uint32_t>(faces.size());
  return handle;
}

bool CFontFaceRegistry::RemoveMemoryFont(uintptr_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t before = entries_.size();
  std::vector<stEntry> kept;
  // The remaining entries keep their order, which matters because Find falls back to the first
  // one. Faces already handed out stay usable, as they share ownership of the bytes.
  for (stEntry& e : entries_)
    if (e.handle != handle) kept.push_back(std::move(e));
  entries_ = std::move(kept);
  return entries_.size() != before;
}

// Drops the added fonts only; the system faces and the handle counter stay, so old handles are not
// given out again.
void CFontFaceRegistry::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

void CFontFaceRegistry::SetSystemFontFiles(std::vector<std::string> paths) {
  std::lock_guard<std::mutex> lock(mutex_);
  systemFiles_ = std::move(paths);
  // The faces read from the old list go too, and the cleared flag makes the next lookup that needs
  // system fonts read the new files.
  systemFaces_.clear();
  systemLoaded_ = false;
}

bool CFontFaceRegistry::LoadSystemFile(size_t i) {
  const std::string path = systemFaces_[i].path;
  // Opened at the end, so that tellg gives the length; a file that is missing or empty is refused
  // below.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff length = in ? static_cast<std::streamoff>(in.tellg()) : std::streamoff(-1);
  if (length <= 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return false;  // one read, not byte by byte
  auto file = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  for (stSystemFace& f : systemFaces_)
    if (f.path == path) f.face.file = file;
  return true;
}

bool CFontFaceRegistry::TakeSystemFace(size_t i, stFontFace* face) {
  if (!systemFaces_[i].face.file && !LoadSystemFile(i)) return false;
  *face = systemFaces_[i].face;
  return true;
}

bool CFontFaceRegistry::Find(const char* faceName, stFontFace* face) {
  // Held for the whole search, because a lookup may also fill systemFaces_ and load file bytes
  // into it.
  std::lock_guard<std::mutex> lock(mutex_);
  const char* wanted = faceName ? faceName : "";
  // A registered face that matches wins over every system face: the system's font files are looked at
  // only when no registered face has the name.
  for (const stEntry& e : entries_)
    for (const std::string& name : e.face.names)
      if (EqualNames(name, wanted)) return *face = e.face, true;
  if (!systemLoaded_) {
    // Set before the files are read, so files that yield no face are not tried again at each
    // lookup.
    systemLoaded_ = true;
    // Names only: a system file's bytes (megabytes, kept while the process runs) are read when one of
    // its faces is chosen, not for a lookup that ends on a registered font.
    for (const std::string& path : systemFiles_)
      for (stFontFace& f : ReadFaces(nullptr, path)) systemFaces_.push_back(stSystemFace{path, std::move(f)});
  }
  // A matching face whose file cannot be read does not end the search; the next match is tried,
  // and after that the fallbacks. A system face with the right name thus comes before an added
  // font with another name.
  for (size_t i = 0; i < systemFaces_.size(); ++i)
    for (const std::string& name : systemFaces_[i].face.names)
      if (EqualNames(name, wanted) && TakeSystemFace(i, face)) return true;
  if (!entries_.empty()) return *face = entries_.front().face, true;
  for (size_t i = 0; i < systemFaces_.size(); ++i)
    if (TakeSystemFace(i, face)) return true;
  return false;
}

}  // namespace fontplatform
