/*
 * Allocates a fixed table of empty fiber records and frees it again, logging both; a failed
 * allocation is logged and returned as false.
 */
#include "engine/core/VeskFiber.h"

#include <new>
#include <vector>

#include "engine/core/VeskLog.h"

namespace VeskFiber {
namespace {

std::vector<stFiber>& Table() {
  static std::vector<stFiber> table;
  return table;
}

}  // namespace

bool Initialize() {
  VeskLog::WriteTitle("VeskFiberクラスの初期化");
  VeskLog::WriteBold("ファイバークラス用メモリ確保");
  try {
    Table().assign(kFiberCount, stFiber());
  } catch (const std::bad_alloc&) {
    VeskLog::WriteError("　　　ファイバークラス用メモリの確保に失敗");
    return false;
  }
  return true;
}

void Finalize() {
  VeskLog::WriteTitle("VeskFiberクラスの解放");
  // Swapping with an empty vector frees the memory; clear() would keep the capacity.
  std::vector<stFiber>().swap(Table());
}

const stFiber* GetTable() { return Table().empty() ? nullptr : Table().data(); }

void Reset() { std::vector<stFiber>().swap(Table()); }

}  // namespace VeskFiber
