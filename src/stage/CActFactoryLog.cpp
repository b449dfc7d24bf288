/*
 * Logs an id's first failure only: insert reports false for one already in the set.
 */
#include "src/stage/CActFactoryLog.h"

#include "engine/core/VeskLog.h"

void CActFactoryLog::Unmade(int32_t id, bool registered) {
  if (!logged_.insert(id).second) return;
  VeskLog::WriteError("%s: nothing made for id %d (%s)", factory_, id,
                      registered ? "an id it does not make" : "no creator registered");
}
