/*
 * Keeps the one process-wide hook table, built empty on first use.
 */
#include "src/shell/GameSeams.h"

stGameSeams& GameSeams() {
  static stGameSeams seams;
  return seams;
}

void ClearGameSeams() { GameSeams() = stGameSeams{}; }
