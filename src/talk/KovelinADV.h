#pragma once
// The game's talk layer: the generic one with the script's music and sound calls sent to the game's music
// manager and sound-effect bank. The talk-scene manager makes it and gives it a KovelinADVDrawLayer.
#include "src/talk/BasicADVLayer.h"

class KovelinADV : public BasicADVLayer {
 public:
  using BasicADVLayer::BasicADVLayer;
  ~KovelinADV() override;

  // The number is a music kind of CBGMManager; a kind without a track stops the music.
  void OnChangeBGM(int music) override;
  // Sounds 0 to 60 are the bank's slots; any other number is ignored.
  void OnPlaySE(int sound) override;
};
