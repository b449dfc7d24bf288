// The save-record reader: the record check and decoding, and the choice among X.new, X and X.bak.
// Property: a record that passes the check encodes back to the same bytes (apart from the check,
// which an older file lacks).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/MemoryFileOps.h"
#include "src/shell/SaveData.h"

namespace {

template <typename Record, size_t Size>
void CheckRoundTrip(const uint8_t* data, size_t size, void (*decode)(const uint8_t*, Record*),
                    void (*encode)(const Record&, uint8_t*)) {
  const eSaveCheck check = CheckSaveRecord(data, size, Size);
  if (check == SAVE_CHECK_BAD) return;
  Record record{};
  decode(data, &record);
  uint8_t again[Size];
  encode(record, again);
  const size_t compared = check == SAVE_CHECK_GOOD ? Size : Size - kSaveCheckSize;
  if (std::memcmp(again, data, compared) != 0) std::abort();
  if (CheckSaveRecord(again, Size, Size) != SAVE_CHECK_GOOD) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRoundTrip<stGlobalSave, kGlobalSaveSize>(data, size, DecodeGlobalSave, EncodeGlobalSave);
  CheckRoundTrip<stSlotSave, kSlotSaveSize>(data, size, DecodeSlotSave, EncodeSlotSave);

  // The same bytes as every copy of every file, shifted so the copies differ.
  CMemoryFileOps fs;
  const std::vector<uint8_t> whole(data, data + size);
  const std::vector<uint8_t> shifted(whole.begin() + (size > 0 ? 1 : 0), whole.end());
  const char* names[] = {"/s/globalsave.dat", "/s/save00.dat", "/s/save01.dat"};
  for (const char* name : names) {
    fs.Put(std::string(name) + ".new", shifted);
    fs.Put(name, whole);
    fs.Put(std::string(name) + ".bak", std::vector<uint8_t>(whole.rbegin(), whole.rend()));
  }
  SetSaveFileOps(&fs);
  SetSaveFolder("/s");
  stSaveData record{};
  ResetSaveData(record);
  ReadGlobalSave(record);
  ReadSlotSaves(record);
  SetSaveFileOps(nullptr);
  SetSaveFolder("");
  return 0;
}
