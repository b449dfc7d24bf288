/*
 * Proves that the title's data can be loaded by loading it, and words the first problem met.
 * CheckTitleData tests the program folder, then locates and loads each name of TitleDataFiles in
 * turn, stopping at the first failure. Only then does RefusedArchives open the archives, to add
 * why one of them could not serve the file.
 */
#include "src/shell/StartupData.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/file/CPackArchive.h"
#include "engine/file/VeskFile.h"

namespace {

// The slots the game binds in UserInit, in search order.
struct stPackPair {
  const char* folder;
  const char* archive;
};
constexpr stPackPair kPacks[] = {{"data2", "data2.bin"}, {"data", "data.bin"}};

// An empty folder leaves the name relative to the current directory; "game" and "game/" both give
// "game/data.bin".
std::string Joined(const std::string& folder, const char* name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "; data.bin is refused: ..." for each archive that exists but cannot be used, and "; data.bin cannot be read:
// Permission denied" for one that exists but cannot be opened.
std::string RefusedArchives(const std::string& programFolder) {
  std::string out;
  for (const stPackPair& pack : kPacks) {
    const std::string path = Joined(programFolder, pack.archive);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      // An absent archive is normal and goes unmentioned. errno is read before any other call can
      // change it.
      if (errno != ENOENT) out += std::string("; ") + pack.archive + " cannot be read: " + std::strerror(errno);
      continue;
    }
    std::fclose(file);
    VeskFile::CPackArchive archive;
    std::string why;
    const VeskFile::CPackArchive::eOpen result = archive.Open(path, &why);
    // Only these two results are worded as refusals; any other adds nothing to the sentence.
    if (result == VeskFile::CPackArchive::eOpen::kNotPack || result == VeskFile::CPackArchive::eOpen::kBroken) {
      out += std::string("; ") + pack.archive + " is refused: " + why;
    }
  }
  return out;
}

}  // namespace

const std::vector<const char*>& TitleDataFiles() {
  static const std::vector<const char*> files = {
      "font.lfd",
      "font_message.lfd",
      "img/system/title_bg.png",
      "img/system/title_border.png",
      "img/system/title_set.png",
      "img/system/title_gizagiza.png",
      "img/system/keyconfig.png",
      "img/system/wipe.png",
  };
  return files;
}

bool CheckTitleData(std::string* problem) {
  const std::string folder = VeskFile::GetFileSystem().GetProgramFolder();
  struct stat info {};
  // A plain file passes stat, so it is turned into ENOTDIR here.
  int err = ::stat(folder.c_str(), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  // Another user's folder (mode 700) is there but cannot be listed or entered.
  if (err == 0) {
    std::error_code listed, entered;
    std::filesystem::directory_iterator list(folder, listed);
    // Listing needs read permission on the folder, while resolving "/." inside it needs search
    // permission, so a folder of mode 0444 can pass the first test and fail this one. The
    // error_code forms keep a refusal from throwing.
    const bool enters = std::filesystem::is_directory(std::filesystem::status(folder + "/.", entered));
    err = listed ? listed.value() : entered ? entered.value() : enters ? 0 : ENOTDIR;
  }
  if (err != 0) {
    *problem = "the program folder '" + folder + "' cannot be used (" + std::strerror(err) +
               "); give the game's data with --program-dir DIR";
    return false;
  }
  for (const char* name : TitleDataFiles()) {
    VeskFile::stFileLocation where;
    if (!VeskFile::Locate(name, &where)) {
      *problem = std::string(name) + " is not in the program folder '" + folder +
                 "' (looked in data2/, data2.bin, data/, data.bin and the folder itself)" + RefusedArchives(folder);
      return false;
    }
    std::vector<uint8_t> bytes;
    // Being located does not prove a file readable, so it is loaded too; the bytes are dropped.
    if (!VeskFile::FileLoad(name, &bytes)) {
      *problem = std::string(name) + " is in '" + where.diskPath + "' but cannot be read" + RefusedArchives(folder);
      return false;
    }
  }
  return true;
}
