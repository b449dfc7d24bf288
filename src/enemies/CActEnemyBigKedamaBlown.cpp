/*
 * Selects the blown colour and leaves everything else to the base.
 */
#include "src/enemies/CActEnemyBigKedamaBlown.h"

CActEnemyBigKedamaBlown::CActEnemyBigKedamaBlown() : CActEnemyBigKedama(eKedamaColour::kBlown) {}
