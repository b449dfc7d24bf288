#pragma once
// The plain enemies' entries in the enemy factory, one class per id (CActEnemyFactory::IsEnemyId asks
// the table). A new enemy class adds its lines to RegisterEntries; an id without a line makes nothing.
namespace StageEnemies {

void RegisterEntries();

}  // namespace StageEnemies
