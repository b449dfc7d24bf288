#include "src/stage/CActEnemyBase.h"

#include <cstdio>

#include "src/shell/StateHash.h"

void CActEnemyBase::HashState(CStateHash& hash) const {
  CActBase::HashState(hash);
  hash.AddValue(mode_);
  hash.AddValue(speed_);
}

void CActEnemyBase::DumpState(std::string* out) const {
  CActBase::DumpState(out);
  char text[32];
  std::snprintf(text, sizeof text, " mode %d speed ", mode_);
  *out += text;
  AppendDumpFloat(out, speed_);
}
