/*
 * Starts an actor with home, old and current position equal, its identity set first.
 */
#include "src/stage/CActFactory.h"

void CActFactory::Place(CActBase& actor, int32_t kind, int32_t id, float x, float y) {
  actor.SetKind(kind);
  actor.SetId(id);
  actor.SetHomePosition(x, y);
  actor.SetOldPosition(x, y);
  actor.SetPosition(x, y);
}
