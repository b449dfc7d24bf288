#include "src/stage/CActPlayer.h"

#include <cstdio>

#include "src/shell/StateHash.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"

CActPlayer::~CActPlayer() {
  if (CPlayerMonitor::HasInstance()) CPlayerMonitor::GetInstance()->ForgetPlayer(this);
}

void CActPlayer::OnEvent(int32_t code) {
  if (code == kEventStartDead) dead_ = 1;
}

void CActPlayer::HashState(CStateHash& hash) const {
  CActBase::HashState(hash);
  hash.AddValue(playerIndex_);
  hash.AddValue(colour_);
  hash.AddValue(lives_);
  hash.AddValue(coins_);
  hash.AddValue(power_);
  hash.AddValue(dead_);
}

void CActPlayer::DumpState(std::string* out) const {
  CActBase::DumpState(out);
  char text[96];
  std::snprintf(text, sizeof text, " player %d colour %d lives %d coins %d power %d dead %u", playerIndex_, colour_,
                lives_, coins_, power_, dead_);
  *out += text;
}

// Lives here rather than with the rest of the per-run state: it is the one piece that reads the actors.
void CIngameConstant::CollectPlayerResults() {
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  const int32_t count = monitor->GetPlayerCount();
  for (int32_t i = 0; i < count && i < kRunPlayers; ++i) {
    CActPlayer* player = monitor->GetPlayer(i);
    if (!player) continue;
    const int32_t lives = player->GetLives();
    if (lives != 0) {
      this->lives[i] = lives;
    } else {
      UseContinue(i);
    }
    coins[i] = player->GetCoins();
    power[i] = 2;
  }
}
