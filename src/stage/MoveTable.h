#pragma once
// A static tuning curve of the actors that move by stages of acceleration (players, and the enemies and
// objects that share the layout). Horizontal use: values are accelerations toward the pressed side, gravity
// is the friction without input, max/min the top speed and its negative. Vertical use: values are added to
// the vertical speed each frame on top of gravity; max is the largest fall speed, min the most upward one.
#include <cstddef>
#include <cstdint>

struct stMoveTable {
  int32_t count;     // stages in use, 1..10 (readers bound it)
  float value[10];   // per stage: acceleration (horizontal) or speed added each frame (vertical)
  float end[10];     // stage i ends once the table's frame count reaches end[i]
  float gravity;     // friction (horizontal) or gravity (vertical)
  float max;
  float min;
  float start;       // start speed, applied when the table starts and startFlag is set
  uint8_t startFlag;
  uint8_t reserved[3];
};
static_assert(sizeof(stMoveTable) == 104, "a move table is 104 bytes");
static_assert(offsetof(stMoveTable, value) == 4 && offsetof(stMoveTable, end) == 44 &&
                  offsetof(stMoveTable, gravity) == 84 && offsetof(stMoveTable, max) == 88 &&
                  offsetof(stMoveTable, min) == 92 && offsetof(stMoveTable, start) == 96 &&
                  offsetof(stMoveTable, startFlag) == 100,
              "move table layout");

// A table as the simulation sees it, for the frame hash and the dumps: a digest of its numbers, never its
// address (which differs between builds and runs); 0 for none.
uint32_t MoveTableDigest(const stMoveTable* table);

// The last usable stage index of a table (0 for a count below 1, 9 above 10).
inline int32_t MoveTableLastStage(const stMoveTable& table) {
  return table.count < 1 ? 0 : (table.count > 10 ? 9 : table.count - 1);
}
