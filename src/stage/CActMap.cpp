#include "src/stage/CActMap.h"

#include <cstdio>

#include "src/shell/StateHash.h"

void CActMap::SetBodyRect(float left, float up, float right, float down) {
  bodyRect_[0] = left;
  bodyRect_[1] = up;
  bodyRect_[2] = right;
  bodyRect_[3] = down;
}

void CActMap::HashState(CStateHash& hash) const {
  CActBase::HashState(hash);
  hash.AddValue(tileClass_);
}

void CActMap::DumpState(std::string* out) const {
  CActBase::DumpState(out);
  char text[32];
  std::snprintf(text, sizeof text, " class %d", tileClass_);
  *out += text;
}

std::shared_ptr<CActMap> CActMap::Make(int32_t id, int32_t tileClass, float x, float y, float left, float up,
                                       float right, float down) {
  auto chip = std::make_shared<CActMap>();
  chip->SetKind(kActorMap);
  chip->SetId(id);
  chip->SetPosition(x, y);
  chip->SetOldPosition(x, y);
  chip->SetHomePosition(x, y);
  chip->SetTileClass(tileClass);
  chip->SetBodyRect(left, up, right, down);
  return chip;
}

std::shared_ptr<CActBase> CActMap::MakePlainTile(int32_t chip, float x, float y) {
  std::shared_ptr<CActMap> tile = Make(chip, 0, x, y, 0.0f, 0.0f, kTileSize, kTileSize);
  tile->SetFlag(kFlagTerrain);
  return tile;
}
