#pragma once
// The base of the player actors (kind 3, id = character kind 300..303). Holds what the stage builder, the
// player monitor and the per-run results read and write: lives, coins, power and whether the player is out.
// The characters fill in motion, drawing and the rest of the events.
#include <cstdint>
#include <string>

#include "src/stage/CActBase.h"

class CActPlayer : public CActBase {
 public:
  CActPlayer() = default;
  // Leaves the player monitor's registry, which does not own its players.
  ~CActPlayer() override;

  // The resting player does nothing; the characters move and draw.
  void Update() override {}
  // Event 30 (absent, or no lives left at the start): the player starts out dead. Other codes are the
  // characters' business.
  void OnEvent(int32_t code) override;

  virtual bool IsDead() { return dead_ != 0; }
  virtual int32_t GetLives() { return lives_; }
  virtual void SetLives(int32_t lives) { lives_ = lives; }
  virtual int32_t GetCoins() { return coins_; }
  virtual void SetCoins(int32_t coins) { coins_ = coins; }
  virtual int32_t GetPower() { return power_; }
  virtual void SetPower(int32_t power) { power_ = power; }

  // The player number (0..3) and colour variant the factory made the player with.
  void SetPlayerIndex(int32_t index) { playerIndex_ = index; }
  int32_t GetPlayerIndex() const { return playerIndex_; }
  void SetColour(int32_t colour) { colour_ = colour; }
  int32_t GetColour() const { return colour_; }

  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

 protected:
  int32_t playerIndex_ = 0;
  int32_t colour_ = 0;
  int32_t lives_ = 0;
  int32_t coins_ = 0;
  int32_t power_ = 0;
  uint8_t dead_ = 0;
};
