/*
 * Hands a chip number to its registered creator; the shared table is made on first use.
 */
#include "src/stage/CActMapFactory.h"

#include "src/stage/CActBase.h"
#include "src/stage/CActMap.h"

CActMapFactory::Table& CActMapFactory::Entries() {
  static Table table("CActMapFactory");
  return table;
}

std::shared_ptr<CActBase> CActMapFactory::Create(int32_t chip, float x, float y) {
  if (Entries().IsEmpty()) return CActMap::MakePlainTile(chip, x, y);
  // The first chip is the lookup key, the second the creator's own argument.
  return Entries().Create(chip, chip, x, y);
}
