// PACK archives from arbitrary bytes, through the file system as the game uses it: the bytes become an
// in-memory file (memfd), a search slot is bound to it, and names are looked up, loaded whole and read
// through records. Nothing may read outside the file, hang, or leak; a directory that is accepted
// must find each of its own keys.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/file/CFileSystem.h"
#include "engine/file/CPackArchive.h"

namespace {

// The names of the seed archives, so mutated archives still hold some of them.
const char* const kNames[] = {"a.txt", "b.txt", "c.txt", "one.txt", "f0.txt", "f4.txt", "f5.txt", "n/000.dat",
                              "n/100.dat", "n/199.dat", "packed.tga", "plain.txt", "missing.txt"};

void ExerciseRecord(VeskFile::stFileData* f) {
  if (!f) return;
  char buf[512];
  const uint32_t size = VeskFile::CFileSystem::FileGetSize(f);
  uint64_t total = 0;
  while (uint32_t n = VeskFile::CFileSystem::FileRead(f, sizeof buf, buf)) total += n;
  if (total > size) std::abort();
  VeskFile::CFileSystem::FileSeek(f, 0, 2);
  if (VeskFile::CFileSystem::FileRead(f, 1, buf) != 0) std::abort();
  VeskFile::CFileSystem::FileSeek(f, -1, 1);
  VeskFile::CFileSystem::FileSeek(f, size / 2, 1);
  VeskFile::CFileSystem::FileRead(f, sizeof buf, buf);
  VeskFile::CFileSystem::FileClose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VeskFile::CFileSystem* fs = [] {
    auto* f = new VeskFile::CFileSystem;
    f->Initialize("/nonexistent-kv-fuzz-program-folder");
    return f;
  }();
  const int fd = memfd_create("pack", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  VeskFile::CPackArchive archive;
  if (archive.Open(path, nullptr) == VeskFile::CPackArchive::eOpen::kOk) {
    for (const VeskFile::stPackEntry& e : archive.GetEntries()) {
      const VeskFile::stPackEntry* found = archive.FindKey(e.key);
      if (!found || found->key != e.key) std::abort();
    }
  }

  fs->SetPackFile(0, "no-folder", path.c_str());
  for (const char* name : kNames) {
    std::vector<uint8_t> bytes;
    fs->FileLoad(name, &bytes);
    std::string where;
    fs->GetFilePath(name, &where);
    ExerciseRecord(fs->FileOpen(name, true));
  }
  fs->SetPackFile(0, "", "");
  close(fd);
  return 0;
}
