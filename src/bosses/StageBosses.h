#pragma once
// The bosses', their minions' and the fairies' entries in the enemy factory, beside the plain enemies'
// (StageEnemies::RegisterEntries). A new boss adds its line to RegisterEntries.
namespace StageBosses {

void RegisterEntries();

}  // namespace StageBosses
