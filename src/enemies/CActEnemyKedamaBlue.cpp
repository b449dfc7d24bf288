/*
 * Selects the colour whose walk adds a jump probe.
 */
#include "src/enemies/CActEnemyKedamaBlue.h"

CActEnemyKedamaBlue::CActEnemyKedamaBlue() : CActEnemyKedama(eKedamaColour::kBlue) {}
