#pragma once
// The alternate Fandor's minion (enemy id 414): the same minion with longer, denser scripts.
#include "src/bosses/CActEnemyZakoFandor.h"

class CActEnemyZakoFandorUra : public CActEnemyZakoFandor {
 public:
  CActEnemyZakoFandorUra();
};
