#pragma once
// VeskFile: the engine's file layer. Data files are named by relative paths ("stage/stagelist.bin",
// "SE/jump.wav"; either separator, any case) and found through sixteen search slots, each a folder
// of loose files paired with a PACK archive:
//
//   for slot 0..15: the loose file <slot folder>/<name>, then <name> inside the slot's archive;
//   then the plain <name> under the program folder. The first hit wins.
//
// The game binds slot 0 to "data2" + "data2.bin" and slot 1 to "data" + "data.bin".
// A thin facade over one CFileSystem (see there for the details); tests may use their own instance.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/file/CFileSystem.h"
#include "engine/file/CPackArchive.h"
#include "engine/file/Lzss.h"
#include "platform/os/ByteBuffer.h"

namespace VeskFile {

// The instance behind the facade.
CFileSystem& GetFileSystem();

// Every slot unbound. The program folder (base of every relative path) is the current folder, or
// the one given.
bool Initialize();
bool Initialize(const char* programFolder);
void SetProgramFolder(const char* programFolder);
// Closes every archive and forgets the slots.
void Finalize();

// Binds a slot (0 to 15): a folder of loose files and an archive path, relative to the program
// folder. A missing or refused archive leaves the slot folder-only.
void SetPackFile(int slot, const char* folder, const char* archivePath);

// Loads a whole file by the search order, LZSS data expanded. The block comes from std::calloc
// (free it with std::free / Vesk::MemoryFree); a file of 0 bytes still gives a block.
bool FileLoad(const char* name, void** data, uint32_t* size);
bool FileLoad(const char* name, std::vector<uint8_t>* data);
// The same into a buffer that is not zero-filled before the read.
using FileBytes = ByteBuffer;
bool FileLoad(const char* name, FileBytes* data);

// The path under which the search finds a name (the slot's folder + the name for a loose file of a
// slot, the name itself otherwise). `path` holds kMaxPath bytes; a longer result gives false.
bool GetFilePath(char* path, const char* name);
bool GetFilePath(std::string* path, const char* name);

// A record to read a file in pieces (archive entries arrive as stored, LZSS header and all), or
// nullptr. Close it with FileClose.
stFileData* FileOpen(const char* name, bool readOnly);
// Where the name's bytes lie on disk (see CFileSystem::Locate).
bool Locate(const char* name, stFileLocation* out);
uint32_t FileRead(stFileData* file, uint32_t count, void* buffer);  // bytes delivered
bool FileSeek(stFileData* file, int64_t offset, int mode);  // 0 current, 1 data start, 2 data end
uint32_t FileGetSize(const stFileData* file);
void FileClose(stFileData* file);

}  // namespace VeskFile
