#pragma once
// The stage-clear state of the in-game state machine: over the still play view (drawn, not updated) a banner
// drops in, then either the solo result (the full-power bonus panel) or, in battle play with more than one
// player, the battle table with each player's scores and rank; then the screen fades out, the results are
// written into the per-run state, the global save and the slot (both files), and the release state takes the
// stage down and returns to the stage select.
#include <cstdint>
#include <string>

#include "src/shell/IBaseState.h"

class CStateHash;

// The clear's write-back, shared with the ending: the present players' results into the per-run state, the
// map's frames into the elapsed time, then the global record (clear count, secret, best time) and the current
// slot record (players, secret, cleared marks, best time), each written to its file. `ending` marks the stage
// cleared in any case (and cleared through the second goal as well when the run reached it); the plain clear
// marks one of the two. A stage index outside the tables or no slot in use leaves those records alone.
void WriteStageClearResults(bool ending);

class CStateIngameClear : public IBaseState {
 public:
  enum ePhase : int32_t {
    kPhaseStart = 0,
    kPhaseBanner = 1,
    kPhaseSolo = 2,
    kPhaseBattle = 3,
    kPhaseFade = 4,
    kPhaseWriteBack = 5,
  };
  static constexpr int32_t kBannerImage = 54;
  static constexpr int32_t kResultImage = 56;
  static constexpr int32_t kFirstCharacterImage = 15;  // four colour variants per character
  static constexpr int32_t kLayer = 7;
  static constexpr int32_t kFigureLayer = 8;
  static constexpr float kDepth = 32767.0f;
  static constexpr int32_t kClearSound = 49;
  static constexpr int32_t kLifeSound = 0;
  static constexpr float kOkIgnoredFrames = 10.0f;  // OK counts only after this many frames of a phase
  static constexpr float kBannerFrames = 60.0f;
  static constexpr float kSoloFrames = 600.0f;
  static constexpr float kBattlePanelStep = 128.0f;
  static constexpr float kBattlePanelWidth = 1024.0f;
  static constexpr float kBattleStepFrames = 20.0f;
  // The full-power panel slides in from the left and rests in the middle of the screen.
  static constexpr int32_t kBonusPanelRestX = (1024 - 268) / 2;
  // What the digit tables can show.
  static constexpr int32_t kMaxShown = 999;

  CStateIngameClear() = default;

  void OnEnter(const std::string& previous) override;
  void Update() override;
  void OnLeave(const std::string&) override {}
  void OnSuspend(const std::string&) override {}
  void OnResume(const std::string&) override {}
  // The play view, the phase's sprites, then the flush.
  void Draw() override;
  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

  // The phases' own steps (Update runs them; tests call them directly).
  void UpdateBanner();
  void UpdateSoloResult();
  void UpdateBattleResult();
  // Once, as the solo result starts: one life to a lone player at power 3, or three lives to each of several
  // players when all of them are alive and at power 3.
  void AwardFullPowerBonus();
  // Once, as the battle result starts: a life to each present player alive at full power, then every present
  // player's gross, penalty and net score and rank from the monitor's tallies.
  void ComputeBattleScores();
  // One frame of the banner's drop and rise and of the second-goal panel's slide, and in the solo result
  // with a bonus given, of the bonus panel's. The end of every update whose phase draws them.
  void MovePanels();
  // The banner and the second-goal panel.
  void DrawBanner() const;
  void DrawSoloResult() const;
  void DrawBattleResult() const;
  // Up to three digits (hundreds, tens, ones, 17 apart), no leading zeros; values beyond 0..999 show their
  // nearest end.
  static void DrawResultNumber(int32_t value, float x, float y);
  // A sign, then the magnitude's three digits (25 apart) the same way.
  static void DrawSignedResultNumber(int32_t value, float x, float y);

  int32_t GetPhase() const { return phase_; }
  int32_t GetSubPhase() const { return subPhase_; }
  float GetFrameCounter() const { return frames_; }
  int32_t GetBannerY() const { return bannerY_; }
  int32_t GetSecondGoalPanelX() const { return secondGoalPanelX_; }
  int32_t GetBonusPanelX() const { return bonusPanelX_; }
  bool GaveSoloBonus() const { return soloBonus_ != 0; }
  bool GaveAllPlayersBonus() const { return allBonus_ != 0; }
  float GetPanelWidth() const { return panelWidth_; }
  int32_t GetNet(int32_t player) const { return InRange(player) ? net_[player] : 0; }
  int32_t GetGross(int32_t player) const { return InRange(player) ? gross_[player] : 0; }
  int32_t GetPenalty(int32_t player) const { return InRange(player) ? penalty_[player] : 0; }
  int32_t GetRank(int32_t player) const { return InRange(player) ? rank_[player] : 0; }

 private:
  static constexpr int32_t kPlayers = 4;
  static bool InRange(int32_t player) { return player >= 0 && player < kPlayers; }
  void ToPhase(int32_t phase);
  void ToSubPhase(int32_t subPhase);
  static bool OkPressed();
  static void StartFadeOut();

  int32_t phase_ = kPhaseStart;
  int32_t subPhase_ = 0;
  float frames_ = 0.0f;   // of the phase
  float seconds_ = 0.0f;  // the second counter, which the battle table's steps also restart
  int32_t bannerY_ = -300;
  int32_t secondGoalPanelX_ = 1400;
  int32_t bonusPanelX_ = -300;
  uint8_t soloBonus_ = 0;
  uint8_t allBonus_ = 0;
  uint8_t bannerSettled_ = 0;
  float panelWidth_ = 0.0f;
  int32_t net_[kPlayers] = {};
  int32_t gross_[kPlayers] = {};
  int32_t penalty_[kPlayers] = {};
  int32_t rank_[kPlayers] = {};
};
