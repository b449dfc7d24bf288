/*
 * Selects black, for which the family has its own update.
 */
#include "src/enemies/CActEnemyKedamaBlack.h"

CActEnemyKedamaBlack::CActEnemyKedamaBlack() : CActEnemyKedama(eKedamaColour::kBlack) {}
