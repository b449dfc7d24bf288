/*
 * Only picks the green colour; nothing is overridden here.
 */
#include "src/enemies/CActEnemyBigKedamaGreen.h"

CActEnemyBigKedamaGreen::CActEnemyBigKedamaGreen() : CActEnemyBigKedama(eKedamaColour::kGreen) {}
