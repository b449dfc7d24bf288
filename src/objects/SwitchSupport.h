#pragma once
// What the switches and the blocks they drive share: the players a switch's box touched in this and in the
// previous frame (a press needs a player that was not on it a frame before), and the press announcement.
#include <cstdint>

class CActBase;
class CActPlayer;
class IFieldVisitor;

namespace SwitchSupport {

// Up to four players by identity; the pointers are compared, never followed.
struct stTouchers {
  static constexpr int32_t kMax = 4;
  const CActBase* actors[kMax] = {};
  uint32_t serials[kMax] = {};  // what the frame hash sees of them
  int32_t count = 0;

  bool Has(const CActBase* actor) const;
  // Nothing once four are listed or when it is listed already.
  void Add(const CActBase* actor);
  void Clear() { *this = stTouchers(); }
  void Visit(IFieldVisitor& f, const char* countName, const char* serialName) const;
};

// A player's body of this frame's collisions pressing a switch whose box top is `top`: it came from above
// (its previous y at or above the top) and was not on the switch in the previous frame.
bool PressesFromAbove(CActPlayer* player, float top, const stTouchers& previous);

// Effects 75 and 9 at (x, y) and the sound.
void AnnouncePress(float x, float y, int32_t sound);

}  // namespace SwitchSupport
