#pragma once
// Makes the player actors (kind 3) of the stage builder: character kind 300..303, start position, player
// number and colour variant. The player family registers its creator here; until then, and for a kind it
// does not make, no player is made (logged once per kind).
#include <cstdint>
#include <functional>
#include <memory>

class CActPlayer;

class CActPlayerFactory {
 public:
  // (character kind 300 + character, x, y, player number, colour variant) -> the player with kind, id and
  // positions set and Setup run (given a pointer to the player number), or null.
  using Creator = std::function<std::shared_ptr<CActPlayer>(int32_t kind, float x, float y, int32_t player,
                                                            int32_t colour)>;

  static void SetCreator(Creator creator);
  static bool HasCreator();
  static std::shared_ptr<CActPlayer> Create(int32_t kind, float x, float y, int32_t player, int32_t colour);
};
