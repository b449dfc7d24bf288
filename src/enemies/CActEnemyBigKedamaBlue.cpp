/*
 * Only picks the blue colour; the base classes do the rest.
 */
#include "src/enemies/CActEnemyBigKedamaBlue.h"

CActEnemyBigKedamaBlue::CActEnemyBigKedamaBlue() : CActEnemyBigKedama(eKedamaColour::kBlue) {}
