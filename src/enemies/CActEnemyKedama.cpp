/*
 * Fixes the family's size to small, with plain as default.
 */
#include "src/enemies/CActEnemyKedama.h"

CActEnemyKedama::CActEnemyKedama() : CActEnemyKedama(eKedamaColour::kPlain) {}

CActEnemyKedama::CActEnemyKedama(eKedamaColour colour) : CActEnemyKedamaFamily(colour, false) {}
