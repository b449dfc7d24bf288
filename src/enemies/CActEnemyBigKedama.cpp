/*
 * Passes its colour to the fuzzball family, always with true as second argument.
 */
#include "src/enemies/CActEnemyBigKedama.h"

CActEnemyBigKedama::CActEnemyBigKedama() : CActEnemyBigKedama(eKedamaColour::kPlain) {}

CActEnemyBigKedama::CActEnemyBigKedama(eKedamaColour colour) : CActEnemyKedamaFamily(colour, true) {}
