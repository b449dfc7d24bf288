/*
 * Selects the black colour and leaves everything else to the base.
 */
#include "src/enemies/CActEnemyBigKedamaBlack.h"

CActEnemyBigKedamaBlack::CActEnemyBigKedamaBlack() : CActEnemyBigKedama(eKedamaColour::kBlack) {}
