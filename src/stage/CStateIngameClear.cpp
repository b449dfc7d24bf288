/*
 * Runs the stage clear as a chain of phases: start, banner, solo or battle result, fade,
 * write-back. Update counts the frame, runs the current phase's step and then moves the panels;
 * Draw reads the fields this leaves behind and changes none of them. Phase changes in Update go
 * through ToPhase, which restarts the counters that the waits and the one-time steps depend on.
 * WriteStageClearResults stands outside the class because the ending state calls it too.
 */
#include "src/stage/CStateIngameClear.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "src/shell/ButtonState.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/SaveData.h"
#include "src/shell/SoundRequest.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIndiManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/DrawPlayView.h"
#include "src/stage/IngameStateRequest.h"
#include "src/stage/IngameStates.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

void Quad(int32_t layer, int32_t image, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh) {
  const stRect2D source{sx, sy, sw, sh};
  const stRect2D destination{dx, dy, dw, dh};
  CDrawRequestQueue::GetInstance()->PushSprite(layer, image, &source, &destination, CStateIngameClear::kDepth,
                                               kWhite);
}

bool Alive(CActPlayer* player) { return player && !player->IsDead(); }

bool Present(const CIngameConstant& run, int32_t player) {
  return player >= 0 && player < kRunPlayers && run.present[player] != 0;
}

// The registered players of a clear, alive or out: their number and whether the player counts.
template <class Visit>
void ForPresentPlayers(Visit visit) {
  const CIngameConstant& run = *CIngameConstant::GetInstance();
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  // Capped so that i stays inside the per-run arrays. The actor pointer is passed on unchecked, so
  // a visitor must handle null itself.
  const int32_t count = std::min(monitor->GetPlayerCount(), kRunPlayers);
  for (int32_t i = 0; i < count; ++i) {
    if (Present(run, i)) visit(i, monitor->GetPlayer(i));
  }
}

// Compared as unsigned: a best of -1 reads as 4294967295, so a first time of 3600 frames beats it,
// while a stored 0 is never beaten.
bool Fewer(int32_t frames, int32_t best) { return static_cast<uint32_t>(frames) < static_cast<uint32_t>(best); }

}  // namespace

void WriteStageClearResults(bool ending) {
  CIngameConstant& run = *CIngameConstant::GetInstance();
  run.CollectPlayerResults();
  // Must come before the elapsed frames are read, or the last map's time would be missing from the
  // record. It adds on each call, so a clear may run this function once.
  AddMapTimeToElapsed();
  const int32_t frames = run.score.elapsedFrames;
  const bool multi = run.playerCount > 1;

  stSaveData& data = GetSaveData();
  const int32_t s = IngameStageIndex();
  if (s >= 0) {
    stGlobalSave& global = data.global;
    AddCapped(global.stageClears[s], kCounterCap);
    if (run.score.secretFound) global.stageHoleFound[s] = 1;
    int32_t& best = multi ? global.bestTimeMulti[s] : global.bestTimeSolo[s];
    if (Fewer(frames, best)) best = frames;
  }
  const bool slotInUse = data.currentSlot >= 0 && data.currentSlot < kSaveSlotCount;
  if (slotInUse) {
    run.StorePlayersToSlot();
    if (s >= 0) {
      stSlotSave& slot = data.slots[data.currentSlot];
      if (run.score.secretFound) slot.holeFound[s] = 1;
      if (ending) {
        slot.cleared[s] = 1;
        if (run.score.secondGoal) slot.clearedAltGoal[s] = 1;
      } else if (run.score.secondGoal) {
        slot.clearedAltGoal[s] = 1;
      } else {
        slot.cleared[s] = 1;
      }
      int32_t& best = multi ? slot.bestTimeMulti[s] : slot.bestTimeSolo[s];
      if (Fewer(frames, best)) best = frames;
    }
  }
  WriteIngameSaves();
  if (slotInUse) run.CountSecretsFound();
}

// Repeats the member initialisers, so a second entry with the same object does not start from
// settled panels or old scores.
void CStateIngameClear::OnEnter(const std::string&) {
  phase_ = kPhaseStart;
  subPhase_ = 0;
  frames_ = 0.0f;
  seconds_ = 0.0f;
  bannerY_ = -300;
  secondGoalPanelX_ = 1400;
  bonusPanelX_ = -300;
  soloBonus_ = 0;
  allBonus_ = 0;
  bannerSettled_ = 0;
  panelWidth_ = 0.0f;
  for (int32_t i = 0; i < kPlayers; ++i) net_[i] = gross_[i] = penalty_[i] = rank_[i] = 0;
  if (CIndiManager::HasInstance()) CIndiManager::GetInstance()->SetAll(1);
}

// Update adds 1 before it runs a phase, so a phase's first step sees frames_ at 1, not 0.
void CStateIngameClear::ToPhase(int32_t phase) {
  phase_ = phase;
  subPhase_ = 0;
  frames_ = 0.0f;
  seconds_ = 0.0f;
}

// Leaves frames_ running: it measures the whole phase, while seconds_ measures the step.
void CStateIngameClear::ToSubPhase(int32_t subPhase) {
  subPhase_ = subPhase;
  seconds_ = 0.0f;
}

bool CStateIngameClear::OkPressed() { return (ButtonStates()[0].pressed & BUTTON_OK) != 0; }

void CStateIngameClear::StartFadeOut() { GetSceneRequest()->Start(CSceneRequest::kFadeOut, 0); }

void CStateIngameClear::Update() {
  frames_ += 1.0f;
  seconds_ += 1.0f;
  if (CEffectManager::HasInstance()) CEffectManager::GetInstance()->Update();
  switch (phase_) {
    case kPhaseStart:
      // phase_ is already the banner when the switch ends, so the panels make their first move in
      // this update.
      ToPhase(kPhaseBanner);
      break;
    case kPhaseBanner:
      UpdateBanner();
      break;
    case kPhaseSolo:
      UpdateSoloResult();
      break;
    case kPhaseBattle:
      UpdateBattleResult();
      break;
    case kPhaseFade:
      if (GetSceneRequest()->done) ToPhase(kPhaseWriteBack);
      break;
    case kPhaseWriteBack: {
      WriteStageClearResults(false);
      CIngameConstant& run = *CIngameConstant::GetInstance();
      run.stageFinished = 1;
      run.releaseDecision = CIngameConstant::kReleaseStageSelect;
      RequestIngameState("CStateIngameRelease");
      break;
    }
    default:
      break;
  }
  // Here, not in the draw: a skipped draw must leave the panels where a drawn one would have.
  if (phase_ == kPhaseBanner || phase_ == kPhaseSolo || phase_ == kPhaseBattle) MovePanels();
}

void CStateIngameClear::MovePanels() {
  if (!bannerSettled_) {
    // From -300 in steps of 15 the banner reaches 150 after 30 calls and is marked settled.
    bannerY_ += 15;
    if (bannerY_ >= 150) bannerSettled_ = 1;
  } else {
    // From 150 it rises by 4 a call and stops at 50 after 25 calls.
    if (bannerY_ > 50) bannerY_ -= 4;
    // Starting at 1400 and stepping by 17, the panel is at 533 after 51 calls, takes one more step
    // and rests at 516.
    if (secondGoalPanelX_ > 530) secondGoalPanelX_ -= 17;
  }
  if (phase_ == kPhaseSolo && (soloBonus_ || allBonus_)) bonusPanelX_ = std::min(bonusPanelX_ + 6, kBonusPanelRestX);
}

void CStateIngameClear::UpdateBanner() {
  if (subPhase_ == 0) {
    // Whole steps of 1 are exact in a float of this size, so the equality holds on the phase's
    // first update.
    if (frames_ == 1.0f) RequestSound(kClearSound);
    subPhase_ = 1;
  }
  // Leaves on update 61 by itself, or from update 11 on with OK.
  if (frames_ > kBannerFrames || (frames_ > kOkIgnoredFrames && OkPressed())) {
    // Battle mode with a lone registered player falls back to the solo result.
    const bool battle = CIngameConstant::GetInstance()->playMode == 1 &&
                        CPlayerMonitor::GetInstance()->GetPlayerCount() > 1;
    ToPhase(battle ? kPhaseBattle : kPhaseSolo);
  }
}

void CStateIngameClear::UpdateSoloResult() {
  // subPhase_ keeps the bonus to one award; without it lives would be added on each update.
  if (subPhase_ == 0) {
    AwardFullPowerBonus();
    subPhase_ = 1;
  }
  if (frames_ > kSoloFrames || (frames_ > kOkIgnoredFrames && OkPressed())) {
    StartFadeOut();
    ToPhase(kPhaseFade);
  }
}

// Sub-phase 0 computes the scores, 1 opens the panel, 2 and 3 are timed steps, and 4 waits for OK
// without a time limit. OK during 1 to 3 jumps to the finished table, so leaving takes a further
// press.
void CStateIngameClear::UpdateBattleResult() {
  switch (subPhase_) {
    case 0:
      ComputeBattleScores();
      panelWidth_ = 0.0f;
      ToSubPhase(1);
      break;
    case 1:
      if (OkPressed()) {
        panelWidth_ = kBattlePanelWidth;
        ToSubPhase(4);
        break;
      }
      panelWidth_ += kBattlePanelStep;
      if (panelWidth_ >= kBattlePanelWidth) {
        panelWidth_ = kBattlePanelWidth;
        ToSubPhase(2);
      }
      break;
    case 2:
    case 3:
      // Without OK each of the two steps lasts 21 updates, the first count above 20.
      if (OkPressed()) {
        ToSubPhase(4);
      } else if (seconds_ > kBattleStepFrames) {
        ToSubPhase(subPhase_ + 1);
      }
      break;
    default:
      if (OkPressed()) {
        StartFadeOut();
        ToPhase(kPhaseFade);
      }
      break;
  }
}

void CStateIngameClear::AwardFullPowerBonus() {
  const CIngameConstant& run = *CIngameConstant::GetInstance();
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  CActPlayer* counted[kPlayers] = {};
  int32_t n = 0;
  const int32_t count = std::min(monitor->GetPlayerCount(), kRunPlayers);
  for (int32_t i = 0; i < count; ++i) {
    // A network run counts present players alone; a local run counts all registered ones.
    if (run.network && !Present(run, i)) continue;
    counted[n++] = monitor->GetPlayer(i);
  }
  // A null or dead player fails the test, so one of them among several denies the bonus to the
  // whole group.
  const auto atFullPower = [](CActPlayer* p) { return Alive(p) && p->GetPower() == 3; };
  if (n == 1) {
    // The counted player's own power decides, whichever registration slot it holds.
    if (atFullPower(counted[0])) {
      counted[0]->AddLives(1);
      soloBonus_ = 1;
      RequestSound(kLifeSound);
    }
  } else if (n > 1 && std::all_of(counted, counted + n, atFullPower)) {
    for (int32_t k = 0; k < n; ++k) counted[k]->AddLives(3);
    allBonus_ = 1;
    RequestSound(kLifeSound);
  }
}

void CStateIngameClear::ComputeBattleScores() {
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  bool life = false;
  ForPresentPlayers([&life](int32_t, CActPlayer* p) {
    if (Alive(p) && p->GetPower() == p->GetMaxPower()) {
      p->AddLives(1);
      life = true;
    }
  });
  if (life) RequestSound(kLifeSound);

  for (int32_t i = 0; i < kPlayers; ++i) net_[i] = gross_[i] = penalty_[i] = rank_[i] = 0;
  bool scored[kPlayers] = {};
  ForPresentPlayers([this, monitor, &scored](int32_t i, CActPlayer* p) {
    static constexpr int32_t kGoalBonus[4] = {20, 10, 5, 0};
    // Orders 0 to 3 earn 20, 10, 5 and 0; an order outside the table earns 0 as well.
    const int32_t order = monitor->GetGoalOrder(i);
    const int64_t goal = order >= 0 && order < 4 ? kGoalBonus[order] : 0;
    // The tallies reach 99,999,999 each: summed in 64 bits, then cut to what the table shows.
    const int64_t gross = int64_t{monitor->GetLivesGained(i)} * 20 + int64_t{monitor->GetFullPowerUps(i)} * 5 +
                          int64_t{monitor->GetFullPowerItems(i)} * 15 + monitor->GetCoinsCollected(i) +
                          int64_t{p ? p->GetPower() : 0} * 5 + goal;
    // For example, 2 lives gained, 1 full power-up, 1 full-power item, 30 coins, power 3 and goal
    // order 0 give 40 + 5 + 15 + 30 + 15 + 20 = 125; 1 life lost takes 10, leaving a net of 115.
    const int64_t penalty = int64_t{monitor->GetLivesLost(i)} * 10;
    // Net uses the uncut gross, so a large penalty counts against the real total and not against
    // 999.
    net_[i] = static_cast<int32_t>(std::clamp<int64_t>(gross - penalty, -99, kMaxShown));
    gross_[i] = static_cast<int32_t>(std::min<int64_t>(gross, kMaxShown));
    penalty_[i] = static_cast<int32_t>(std::clamp<int64_t>(penalty, 0, INT32_MAX));
    scored[i] = true;
  });
  for (int32_t i = 0; i < kPlayers; ++i) {
    if (!scored[i]) continue;
    // Rank is the number of scored players with a strictly higher net, so ties share one: 120, 80,
    // 80, 50 become 0, 1, 1, 3.
    for (int32_t k = 0; k < kPlayers; ++k) {
      if (k != i && scored[k] && net_[k] > net_[i]) ++rank_[i];
    }
  }
}

// Queues play without flushing, so the clear's sprites join the same queue before the one flush at
// the end. The fade and write-back phases add no sprites.
void CStateIngameClear::Draw() {
  QueuePlayView(true);
  switch (phase_) {
    case kPhaseBanner:
      DrawBanner();
      break;
    case kPhaseSolo:
      DrawSoloResult();
      break;
    case kPhaseBattle:
      DrawBattleResult();
      break;
    default:
      break;
  }
  CDrawRequestQueue::GetInstance()->Flush();
}

void CStateIngameClear::DrawBanner() const {
  const bool secondGoal = CIngameConstant::GetInstance()->score.secondGoal != 0;
  const float y = static_cast<float>(bannerY_);
  Quad(kLayer, kBannerImage, secondGoal ? 490.0f : 0.0f, 251, 488, 261, 270, y, 488, 261);
  if (secondGoal) Quad(kLayer, kBannerImage, 488, 512, 260, 140, static_cast<float>(secondGoalPanelX_), y + 170, 260, 140);
}

void CStateIngameClear::DrawSoloResult() const {
  DrawBanner();
  if (!soloBonus_ && !allBonus_) return;
  Quad(kLayer, kResultImage, soloBonus_ ? 268.0f : 0.0f, 636, 268, 155, static_cast<float>(bonusPanelX_), 300, 268,
       155);
}

void CStateIngameClear::DrawBattleResult() const {
  DrawBanner();
  const float w = panelWidth_;
  // Source and target share the same columns, so the panel is uncovered from the middle, not
  // stretched: a width of 128 shows columns 448 to 576.
  if (w > 0.0f) Quad(kLayer, kResultImage, 512 - w / 2, 0, w, 392, 512 - w / 2, 92, w, 392);
  if (subPhase_ >= 2) Quad(kLayer, kResultImage, 365, 501, 475, 95, 274.5f, 72.5f, 475, 95);
  if (subPhase_ < 3) return;
  const CIngameConstant& run = *CIngameConstant::GetInstance();
  ForPresentPlayers([this, &run](int32_t i, CActPlayer*) {
    // Figure cells and their screen heights by character: 0, 1, then 2 and 3 share one.
    static constexpr float kFigureHeight[4] = {65, 60, 64, 64};
    static constexpr float kFigureY[4] = {352, 357, 353, 353};
    const float x0 = 200.0f * static_cast<float>(i);
    const int32_t character = std::clamp(run.character[i], 0, 3);
    const int32_t colour = std::clamp(run.colour[i], 0, 3);
    Quad(kLayer, kResultImage, 0, 393, 195, 137, x0 + 150, 290, 195, 137);
    Quad(kFigureLayer, kFirstCharacterImage + 4 * character + colour, 0, 0, 40, kFigureHeight[character], x0 + 178,
         kFigureY[character], 40, kFigureHeight[character]);
    Quad(kLayer, kResultImage, 195.0f + 68.0f * static_cast<float>(i), 393, 68, 38, x0 + 178, 300, 68, 38);
    const int32_t rank = std::clamp(rank_[i], 0, kPlayers - 1);
    Quad(kLayer, kResultImage, 495.0f + 117.0f * static_cast<float>(rank), 393, 117, 109, x0 + 186.5f, 169.5f, 117,
         109);
    DrawResultNumber(gross_[i], x0 + 265, 360);
    DrawResultNumber(penalty_[i], x0 + 265, 392);
    DrawSignedResultNumber(net_[i], x0 + 205, 439);
  });
}

void CStateIngameClear::DrawResultNumber(int32_t value, float x, float y) {
  // A table, since the digit cells are not evenly spaced: the first step is 18, the others 17.
  static constexpr float kTable[10] = {195, 213, 230, 247, 264, 281, 298, 315, 332, 349};
  const int32_t shown = std::clamp(value, 0, kMaxShown);
  const int32_t digits[3] = {shown / 100, shown / 10 % 10, shown % 10};
  for (int place = 0; place < 3; ++place) {
    // Skipped places keep their width, which right-aligns the number: 45 starts at x + 17. The
    // ones place is always drawn, so 0 shows a digit.
    if ((place == 0 && shown < 100) || (place == 1 && shown < 10)) continue;
    Quad(kLayer, kResultImage, kTable[digits[place]], 432, 17, 24, x + 17.0f * static_cast<float>(place), y, 17, 24);
  }
}

void CStateIngameClear::DrawSignedResultNumber(int32_t value, float x, float y) {
  static constexpr float kTable[10] = {196, 221, 246, 271, 296, 321, 346, 371, 396, 421};
  Quad(kLayer, kResultImage, value < 0 ? 469.0f : 446.0f, 456, 25, 32, x, y, 25, 32);
  // Widened first, because negating INT32_MIN would overflow 32 bits.
  const int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
  const int32_t shown = static_cast<int32_t>(std::min<int64_t>(magnitude, kMaxShown));
  const int32_t digits[3] = {shown / 100, shown / 10 % 10, shown % 10};
  for (int place = 0; place < 3; ++place) {
    if ((place == 0 && shown < 100) || (place == 1 && shown < 10)) continue;
    // The sign stays at x, so -45 leaves a gap of one place: its digits are at x + 50 and x + 75.
    Quad(kLayer, kResultImage, kTable[digits[place]], 456, 25, 32, x + 25.0f * static_cast<float>(place + 1), y, 25,
         32);
  }
}

// Takes in all the fields that change while the state runs, grouped by type because each braced
// list needs one element type.
void CStateIngameClear::HashState(CStateHash& hash) const {
  for (int32_t v : {phase_, subPhase_, bannerY_, secondGoalPanelX_, bonusPanelX_}) hash.AddValue(v);
  for (float v : {frames_, seconds_, panelWidth_}) hash.AddValue(v);
  for (uint8_t v : {soloBonus_, allBonus_, bannerSettled_}) hash.AddValue(v);
  hash.AddValue(net_);
  hash.AddValue(gross_);
  hash.AddValue(penalty_);
  hash.AddValue(rank_);
}

void CStateIngameClear::DumpState(std::string* out) const {
  char text[256];
  std::snprintf(text, sizeof text,
                " clear=%" PRId32 ",%" PRId32 ",%a,%a banner=%" PRId32 ",%u goalPanel=%" PRId32 " bonus=%u,%u,%" PRId32
                " width=%a",
                phase_, subPhase_, static_cast<double>(frames_), static_cast<double>(seconds_), bannerY_,
                bannerSettled_, secondGoalPanelX_, soloBonus_, allBonus_, bonusPanelX_,
                static_cast<double>(panelWidth_));
  *out += text;
  for (int32_t i = 0; i < kPlayers; ++i) {
    std::snprintf(text, sizeof text, " p%d=%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32, static_cast<int>(i),
                  net_[i], gross_[i], penalty_[i], rank_[i]);
    *out += text;
  }
}
