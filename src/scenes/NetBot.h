#pragma once
// A stand-in for player 1 in the menus of scripted network runs (--bot --lobby host|join): it goes from the
// title through the network screens into a lobby game, hosting a room or joining the first joinable one, and
// takes that way once a run (back at the title it stays there).
#include <cstdint>

class CMenuBot {
 public:
  explicit CMenuBot(bool host) : host_(host) {}
  // Player 1's buttons held this frame, read once a local frame.
  uint16_t ButtonsDown();

 private:
  uint16_t Title();
  uint16_t Entry();

  bool host_;
  bool entered_ = false;  // the network screens were reached once
  uint32_t tick_ = 0;
};
