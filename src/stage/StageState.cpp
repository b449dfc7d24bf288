/*
 * Turns the stage's actor list into hash input or dump text by handing each listed actor the
 * shared hash or string to add to.
 */
#include "src/stage/StageState.h"

#include <cstdint>
#include <cstdio>

#include "src/shell/StateHash.h"
#include "src/stage/CActManager.h"

void HashActors(CStateHash& hash) {
  if (!CActManager::HasInstance()) {
    // The same 64-bit zero that an empty list's count gives, so no manager and an empty one hash
    // alike.
    hash.AddValue(uint64_t{0});
    return;
  }
  const CActManager* manager = CActManager::GetInstance();
  hash.AddValue(static_cast<uint64_t>(manager->GetActorCount()));
  manager->ForEachActor([&hash](const CActBase& actor) { actor.HashState(hash); });
}

std::string DumpActors() {
  std::string out;
  if (!CActManager::HasInstance()) return out;
  size_t position = 0;
  CActManager::GetInstance()->ForEachActor([&out, &position](const CActBase& actor) {
    char text[32];
    std::snprintf(text, sizeof text, "%zu ", position++);
    out += text;
    actor.DumpState(&out);
    out += '\n';
  });
  return out;
}
