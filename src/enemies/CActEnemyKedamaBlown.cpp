/*
 * Selects the colour that makes the family probe for ledges.
 */
#include "src/enemies/CActEnemyKedamaBlown.h"

CActEnemyKedamaBlown::CActEnemyKedamaBlown() : CActEnemyKedama(eKedamaColour::kBlown) {}
