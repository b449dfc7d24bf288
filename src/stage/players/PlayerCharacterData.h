#pragma once
// The tuning of the four player characters: body, gauge and double-jump values, their ten movement
// curves, and the animation table their sheets share (one entry per action state).
#include <cstdint>

#include "src/stage/MoveTable.h"

struct stAnimEntry;

struct stCharacterTuning {
  float body[4];    // left, up, right, down around the position
  float crouch[4];  // the same while crouching or rising
  float crouchCircleDrop;
  float doubleJumpSpeedLimit;
  float groundRegen;
  float airRegen;
  int32_t pauseLength;     // frames without regeneration after a special
  int32_t firstImageSlot;  // + colour variant
  stMoveTable run, walk, fastAir, air, jump, doubleJump, heavyDoubleJump, diveV, diveH, sideDiveH;
};

// Character kinds (also the player actor's id).
enum ePlayerCharacter : int32_t {
  kCharacterKettra = 300,
  kCharacterOrvie = 301,
  kCharacterHuxen = 302,
  kCharacterPemlow = 303,
};

const stCharacterTuning& KettraTuning();
const stCharacterTuning& OrvieTuning();
const stCharacterTuning& HuxenTuning();
const stCharacterTuning& PemlowTuning();

// The 60 entries of every character sheet (tools/kvtools/playersheet.py draws the cells at the same places).
constexpr int32_t kPlayerAnimationCount = 60;
const stAnimEntry* PlayerAnimationTable();

// A table of one stage of value 0 holding the speed at 0 from its first frame (start 0, start flag set): the
// hold of the specials that keep a character in place.
extern const stMoveTable kHoldTable;
