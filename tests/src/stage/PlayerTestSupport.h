#pragma once
// Shared by the player tests: a test character with the default numbers (the first character's tables and
// values), a generated stage built from an ASCII picture, and a fixture that runs whole frames in the order
// the in-game action state runs them, from scripted buttons.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/ButtonState.h"
#include "src/shell/SaveData.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CSpriteAct.h"
#include "src/stage/CStageInfo.h"
#include "tests/src/shell/RecordingPorts.h"
#include "tests/src/stage/TerrainTestSupport.h"

namespace playertest {

// n; values; ends; gravity, max, min, start, start flag.
inline constexpr stMoveTable kRun = {3, {.2f, .3f, .5f}, {7, 10, 20}, .9f, 6, -6, 0, 0, {}};
inline constexpr stMoveTable kWalk = {3, {.6f, .3f, .4f}, {5, 10, 20}, .6f, 4, -4, 0, 0, {}};
inline constexpr stMoveTable kFastAir = {3, {.5f, .4f, .3f}, {3, 10, 20}, .4f, 6, -6, 0, 0, {}};
inline constexpr stMoveTable kAir = {3, {.1f, .2f, .3f}, {5, 10, 20}, .2f, 4, -4, 0, 0, {}};
inline constexpr stMoveTable kJump = {
    10, {0, -.2f, -.3f, -.6f, -.8f, -.8f, -.8f, -.5f, -.5f, 0}, {0, 6, 6, 6, 6, 6, 6, 6, 6, 0}, .4f, 9, -300, -8, 1,
    {}};
inline constexpr stMoveTable kDoubleJump = {
    7, {-.4f, -.5f, -.4f, -.3f, -.2f, -.1f, 0}, {5, 7, 9, 10, 10, 10, 0}, .4f, 8, -300, 0, 1, {}};
inline constexpr stMoveTable kHeavyDoubleJump = {
    7, {-1, -1.1f, -1.1f, -1, -.8f, -.3f, 0}, {5, 8, 7, 10, 10, 10, 0}, .4f, 8, -300, 0, 0, {}};
inline constexpr stMoveTable kDiveV = {1, {0}, {0}, .4f, 10, 9, 10, 1, {}};
inline constexpr stMoveTable kDiveH = {1, {0}, {0}, 0, 0, 0, 0, 1, {}};
inline constexpr stMoveTable kSideDiveH = {1, {0}, {0}, .4f, 6, 6, 6, 1, {}};
// The first character's dash special: 10 a frame, then 0.2 less a frame from the table's 4th frame.
inline constexpr stMoveTable kDash = {3, {0, -.2f, 0}, {4, 26, 0}, 0, 10, -300, 10, 1, {}};

// A character with the default numbers. Its one special (states 22/23, gauge 60, power 2 or more, special
// pressed) runs the dash table toward its facing side whatever is pressed, as a character's own
// MoveHorizontal would; it exposes the protected state for the tests.
class CTestPlayer : public CActPlayer {
 public:
  void Setup(void* param) override {
    CActPlayer::Setup(param);
    const float body[4] = {-10, -25, 10, 33};
    const float crouch[4] = {-10, -6, 10, 33};
    for (int i = 0; i < 4; ++i) {
      bodyRect_[i] = body[i];
      crouchRect_[i] = crouch[i];
    }
    crouchCircleDrop_ = 19;
    doubleJumpSpeedLimit_ = 5;
    doubleJumpThreshold_ = -1;
    groundRegen_ = 1.2f;
    airRegen_ = 0.2f;
    pauseLength_ = 20;
    gaugeMax_ = 100;
    gaugeMin_ = 0;
    runTable_ = &kRun;
    walkTable_ = &kWalk;
    fastAirTable_ = &kFastAir;
    airTable_ = &kAir;
    jumpTable_ = &kJump;
    doubleJumpTable_ = &kDoubleJump;
    heavyDoubleJumpTable_ = &kHeavyDoubleJump;
    diveVTable_ = &kDiveV;
    diveHTable_ = &kDiveH;
    sideDiveHTable_ = &kSideDiveH;
    MakeSprite(AnimTable(), kActionCount, 15);
  }

  // One entry per action: four looping frames of four.
  static const stAnimEntry* AnimTable() {
    static const std::vector<stAnimEntry> table = [] {
      std::vector<stAnimEntry> t(kActionCount);
      for (int i = 0; i < kActionCount; ++i) {
        t[i] = stAnimEntry{};
        t[i].number = static_cast<int16_t>(i);
        t[i].frameCount = 4;
        t[i].duration = 4.0f;
        t[i].cellWidth = 64.0f;
        t[i].cellHeight = 64.0f;
        t[i].loop = 1;
      }
      return t;
    }();
    return table.data();
  }

  bool TrySpecial() override {
    if (clampToTableSpeed_ || pinned_ || power_ < 2 || gauge_ < 60.0f || !HasInput(kInputSpecialPressed)) return false;
    SetAction(IsFacingLeft() ? 23 : 22);
    return true;
  }
  void UpdateSpecialA() override {
    HoldGaugePause();
    if (subState_ == 0) {
      SubGauge(60.0f);
      StartHorizontalTable(&kDash);
      FinishVerticalCurve();
      SetSubState(1);
    } else if (framesInAction_ > 40.0f) {
      StartHorizontalTable(walkTable_);
      Stand();
    }
  }
  void MoveHorizontal() override {
    if (action_ != 22 && action_ != 23) {
      CActPlayer::MoveHorizontal();
      return;
    }
    const uint16_t saved = inputBits_;
    inputBits_ = static_cast<uint16_t>(saved & ~(1u << kInputLeft | 1u << kInputRight));
    SetInputBit(IsFacingLeft() ? kInputLeft : kInputRight);
    CActPlayer::MoveHorizontal();
    inputBits_ = saved;
  }

  using CActBase::eventBits_;
  using CActPlayer::crouchRect_;
  using CActPlayer::framesInAction_;
  using CActPlayer::gauge_;
  using CActPlayer::guarding_;
  using CActPlayer::hStep_;
  using CActPlayer::invincible_;
  using CActPlayer::invincibilityFrames_;
  using CActPlayer::lockAFrames_;
  using CActPlayer::lockBFrames_;
  using CActPlayer::maxPower_;
  using CActPlayer::subState_;
  using CActPlayer::TryDive;
  using CActPlayer::TryDoubleJump;
  using CActPlayer::TryJump;
  using CActPlayer::TryWalk;
  using CActPlayer::UpdateHeld;

  // Every simulation field of the player, one change each, for the hash coverage test.
  friend struct FieldChanges;
};

// Sounds requested, in order (the hook is a plain function).
inline std::vector<int32_t>& Sounds() {
  static std::vector<int32_t> sounds;
  return sounds;
}
inline void RecordSound(int32_t id) { Sounds().push_back(id); }

// A stage from rows of text, top row first: '#' solid ground, '-' a one-way floor, '.' nothing; 'P' places
// the player start there (a single start: the players stand 40 apart from it).
inline CStageInfo MakeStage(const std::vector<std::string>& rows, int32_t mapId = 1) {
  CStageInfo stage;
  CMapModel map;
  map.mapId = mapId;
  map.height = static_cast<int32_t>(rows.size());
  map.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  for (int32_t r = 0; r < map.height; ++r) {
    for (int32_t c = 0; c < map.width; ++c) {
      const char ch = c < static_cast<int32_t>(rows[r].size()) ? rows[r][c] : '.';
      CMapChip chip;
      chip.chip = ch == '#' ? 1 : (ch == '-' ? 131 : 0);
      map.chips.push_back(chip);
      if (ch == 'P') {
        CObjectChip start;
        start.kind = 300;
        start.column = c;
        start.row = r;
        map.placements.push_back(start);
      }
    }
  }
  stage.model.maps.push_back(map);
  return stage;
}

// A flat floor: 60 columns, the ground's top at y = 480 (row 12), the start at column 5, row 11.
inline std::vector<std::string> FlatRows() {
  std::vector<std::string> rows(15, std::string(60, '.'));
  for (int r = 12; r < 15; ++r) rows[r] = std::string(60, '#');
  rows[11][5] = 'P';
  return rows;
}

// Where a standing test player's position rests on ground whose top is at `groundTop`.
inline float StandingY(float groundTop) { return groundTop - 33.0f; }

class PlayerFixture : public terraintest::PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    players_.clear();
    for (uint16_t& r : raw_) r = 0;
    frame_ = 0;
    DestroySaveData();
    ResetButtonStates();
    Sounds().clear();
    GamePorts::SetSounds(std::make_shared<porttest::CCallingSounds>(&RecordSound));
    CActMap::RegisterEntries();
    CActPlayerFactory::Entries().RegisterRange(300, 303, CActPlayerFactory::Table::Of<CTestPlayer>());
  }
  void TearDown() override {
    GamePorts::SetSounds(nullptr);
    ResetButtonStates();
    CEffectManager::DestroyInstance();
    DestroySaveData();
    PlayFixture::TearDown();
  }

  // Builds the stage with `players` players (lives 3, power 2 unless given).
  void Build(const std::vector<std::string>& rows, int32_t players = 1, int32_t lives = 3, int32_t power = 2) {
    stage_ = MakeStage(rows);
    CIngameConstant* run = CIngameConstant::GetInstance();
    run->playerCount = players;
    run->position.mapId = 1;
    for (int32_t i = 0; i < players; ++i) {
      run->character[i] = 0;
      run->lives[i] = lives;
      run->power[i] = power;
      run->present[i] = 1;
      run->coins[i] = 0;
    }
    ASSERT_TRUE(Manager().LoadMap(&stage_));
    for (int32_t i = 0; i < players; ++i) {
      players_.push_back(static_cast<CTestPlayer*>(CPlayerMonitor::GetInstance()->GetPlayer(i)));
      ASSERT_NE(players_.back(), nullptr);
    }
  }

 public:
  CTestPlayer& P(int32_t i = 0) { return *players_.at(static_cast<size_t>(i)); }

 protected:

  // One frame with these buttons down for each player (bits of ButtonBits), in the action state's order;
  // `during` runs after the collisions, as a hit from another actor would.
  void Frame(uint16_t p0 = 0, uint16_t p1 = 0, uint16_t p2 = 0, uint16_t p3 = 0,
             const std::function<void()>& during = nullptr) {
    const uint16_t now[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) {
      ButtonStates()[i] = MakeButtonState(raw_[i], now[i]);
      raw_[i] = now[i];
    }
    CCameraObject::GetInstance()->SetLookAt(P().GetX(), P().GetY());
    Manager().Update();
    coll_->Resolve();
    if (during) during();
    Manager().AfterCollisionPass();
    ++frame_;
  }
  void FrameWith(const std::function<void()>& during) { Frame(0, 0, 0, 0, during); }
  // One frame of the first player alone (no terrain): its update, then `hit` as the frame's collisions.
  void Manual(uint16_t buttons, std::initializer_list<int32_t> events,
              const std::function<void(CTestPlayer&)>& hit = nullptr) {
    ButtonStates()[0] = MakeButtonState(raw_[0], buttons);
    raw_[0] = buttons;
    P().PreUpdate();
    P().Update();
    for (int32_t e : events) P().OnEvent(e);
    if (hit) hit(P());
    P().AfterCollision();
    coll_->Reset();
  }
  // Frames until the first player stands on the ground (at most `limit`); false when it never does.
  bool Settle(int limit = 60) {
    for (int i = 0; i < limit; ++i) {
      Frame();
      if (P().IsOnGround() && P().GetVelocity().y == 0.0f && P().GetAction() <= 1) return true;
    }
    return false;
  }

  CStageInfo stage_;
  std::vector<CTestPlayer*> players_;
  uint16_t raw_[4] = {};
  int frame_ = 0;
};

}  // namespace playertest
