#pragma once
// What the engine's file system needs of the disk: kinds and sizes of paths, folder listings, and files
// read by offset. Descriptors are plain ints; failures leave errno set.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace OsFile {

enum class eKind { kMissing, kFile, kFolder, kOther };

struct stInfo {
  eKind kind = eKind::kMissing;
  uint64_t size = 0;
  timespec accessTime{};
  timespec writeTime{};
};

// The path's kind and size, following symbolic links; false (kMissing) when it cannot be examined.
bool Examine(const std::string& path, stInfo* info);
// The same without following a final symbolic link (a link is kOther).
bool ExamineLink(const std::string& path, stInfo* info);
// The same for an open file.
bool ExamineOpen(int fd, stInfo* info);

// The names in a folder ("" is the current one) without "." and "..", sorted bytewise so that every choice
// made from them is repeatable; empty when it cannot be listed.
std::vector<std::string> ListFolder(const std::string& folder);

// Opens for reading (or reading and writing), closed on exec: the descriptor, or -1.
int Open(const std::string& path, bool readOnly);
// Reads at an offset without moving a file position: the bytes read (0 at the end), or -1.
int64_t ReadAt(int fd, void* out, size_t size, uint64_t offset);
// Reads exactly `size` bytes at `offset`; false on an error or an early end.
bool ReadFullyAt(int fd, void* out, size_t size, uint64_t offset);
// Puts back a file's access and modification times; best effort (it needs ownership of the file).
void SetTimes(int fd, const timespec& access, const timespec& write);
void Close(int fd);

}  // namespace OsFile
