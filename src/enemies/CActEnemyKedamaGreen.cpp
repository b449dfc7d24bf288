/*
 * Passes green to the base constructor, adding no behaviour of its own.
 */
#include "src/enemies/CActEnemyKedamaGreen.h"

CActEnemyKedamaGreen::CActEnemyKedamaGreen() : CActEnemyKedama(eKedamaColour::kGreen) {}
