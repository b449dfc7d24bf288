/*
 * Forwards the free functions of the file layer to one shared CFileSystem, which is built on the
 * first call of GetFileSystem. Calls on an open file record go to static members and need no
 * instance. Only the calloc form of FileLoad and the char buffer form of GetFilePath add work:
 * they copy the result into memory a C-style caller can hold.
 */
#include "engine/file/VeskFile.h"

#include <cstdlib>
#include <cstring>

namespace VeskFile {

CFileSystem& GetFileSystem() {
  static CFileSystem instance;
  return instance;
}

bool Initialize() { return GetFileSystem().Initialize(); }
bool Initialize(const char* programFolder) { return GetFileSystem().Initialize(programFolder ? programFolder : ""); }
void SetProgramFolder(const char* programFolder) {
  GetFileSystem().SetProgramFolder(programFolder ? programFolder : "");
}
void Finalize() { GetFileSystem().Finalize(); }

void SetPackFile(int slot, const char* folder, const char* archivePath) {
  GetFileSystem().SetPackFile(slot, folder, archivePath);
}

bool FileLoad(const char* name, std::vector<uint8_t>* data) { return GetFileSystem().FileLoad(name, data); }
bool FileLoad(const char* name, ByteBuffer* data) { return GetFileSystem().FileLoad(name, data); }

bool FileLoad(const char* name, void** data, uint32_t* size) {
  ByteBuffer bytes;
  if (!GetFileSystem().FileLoad(name, &bytes)) return false;
  if (data) {
    // calloc may return null for a size of 0, which would look like a failed allocation, so an
    // empty file asks for one byte.
    void* block = std::calloc(bytes.empty() ? 1 : bytes.size(), 1);
    if (!block) return false;
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    *data = block;
  }
  if (size) *size = static_cast<uint32_t>(bytes.size());
  return true;
}

bool GetFilePath(std::string* path, const char* name) { return GetFileSystem().GetFilePath(name, path); }

bool GetFilePath(char* path, const char* name) {
  std::string found;
  // A length equal to kMaxPath is refused too, since the terminator needs the last byte. A null
  // path only asks whether the name is found.
  if (!GetFileSystem().GetFilePath(name, &found) || found.size() >= kMaxPath) return false;
  if (path) std::memcpy(path, found.c_str(), found.size() + 1);
  return true;
}

stFileData* FileOpen(const char* name, bool readOnly) { return GetFileSystem().FileOpen(name, readOnly); }
bool Locate(const char* name, stFileLocation* out) { return GetFileSystem().Locate(name, out); }
uint32_t FileRead(stFileData* file, uint32_t count, void* buffer) { return CFileSystem::FileRead(file, count, buffer); }
bool FileSeek(stFileData* file, int64_t offset, int mode) { return CFileSystem::FileSeek(file, offset, mode); }
uint32_t FileGetSize(const stFileData* file) { return CFileSystem::FileGetSize(file); }
void FileClose(stFileData* file) { CFileSystem::FileClose(file); }

}  // namespace VeskFile
