#pragma once
// What a player character asks of the grabbing arm it throws (object id 1000 of the object factory): to know
// its owner. The arm class implements this beside its object base; the character finds it with a
// dynamic_cast on what the factory made, so an arm that is missing, or something else made for id 1000,
// is simply not told.
class CActPlayer;

class IPlayerArm {
 public:
  virtual ~IPlayerArm() = default;
  // The player the arm belongs to; the arm must never touch its owner (it is not the arm's to keep).
  virtual void SetOwner(CActPlayer* owner) = 0;
};
