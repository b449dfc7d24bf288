#pragma once
// Makes map objects (kind 1) from placement ids 140..299 and 1000 (a player's arm). The object family adds
// one entry per id next to its classes (StageObjects::RegisterEntries); an id without an entry makes
// nothing (logged once per id, not at every map load).
#include <cstdint>
#include <memory>

#include "src/shell/CCreatorTable.h"
#include "src/stage/CActFactory.h"
#include "src/stage/CActObject.h"

class CActObjectFactory {
 public:
  // An entry only constructs its class; the factory does the rest (CActFactory::SetUpPlaced).
  using Table = CCreatorTable<int32_t, CActObject>;
  // Objects stand 20 units right of and below their tile's corner.
  static constexpr float kOffset = 20.0f;
  // The last id the factory makes (a player's arm); above it nothing is made, whatever is registered.
  static constexpr int32_t kLastId = 1000;

  static Table& Entries();

  // The object of the placement with kind, id, positions and placement values set and Setup run, or null.
  // Not attached: the caller attaches it or drops it.
  static std::shared_ptr<CActObject> CreateObject(const stPlacement& placement);
  // For objects made during play: null for an id below 1, else CreateObject, then attached to the actor
  // manager (when there is one).
  static std::shared_ptr<CActObject> SpawnObject(const stPlacement& placement);
};
