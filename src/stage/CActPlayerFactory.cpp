/*
 * Builds a player in a fixed order: the table constructs it, CActFactory places it with its kind
 * and position, the colour variant follows, and Setup and ResetPosition run last on the prepared
 * actor.
 */
#include "src/stage/CActPlayerFactory.h"

#include "src/stage/CActFactory.h"
#include "src/stage/CActPlayer.h"

CActPlayerFactory::Table& CActPlayerFactory::Entries() {
  static Table table("CActPlayerFactory");
  return table;
}

std::shared_ptr<CActPlayer> CActPlayerFactory::Create(int32_t kind, float x, float y, int32_t player,
                                                      int32_t colour) {
  std::shared_ptr<CActPlayer> made = Entries().Create(kind);
  if (!made) return nullptr;
  CActFactory::Place(*made, kActorPlayer, kind, x, y);
  made->SetColourVariant(colour);
  int32_t index = player;
  made->Setup(&index);
  made->ResetPosition();
  return made;
}
