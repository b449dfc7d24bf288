/*
 * Digests all 104 bytes of a move table, reserved ones included.
 */
#include "src/stage/MoveTable.h"

#include "src/shell/StateHash.h"

uint32_t MoveTableDigest(const stMoveTable* table) {
  if (!table) return 0;
  CStateHash hash;
  hash.Add(table, sizeof *table);
  const uint64_t v = hash.Value();
  // Folds the high half in, so both halves count.
  return static_cast<uint32_t>(v ^ (v >> 32));
}
