// A scripted run of one player through a generated stage: the same per-frame state hash every time, and the
// same hash as recorded (so the Release, Debug and sanitizer builds agree); and the player's hash and dump
// take in every one of its fields.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/math/VeskMath.h"
#include "src/shell/StateHash.h"
#include "src/stage/CSpriteAct.h"
#include "src/stage/CUnitCtrlPlayer.h"
#include "tests/src/stage/PlayerTestSupport.h"

namespace playertest {

// One change to each simulation field of the player.
struct FieldChanges {
  using Change = std::function<void(CTestPlayer&)>;
  // The table behind EveryFieldMovesTheHashAndTheDump. A field added to the player needs a row
  // here, or this test will not notice that the hash or the dump leaves it out. The value written
  // must differ from what MadePlayer() leaves in the field, otherwise the row fails even though
  // the field is hashed.
  static std::vector<std::pair<const char*, Change>> All() {
    // The table rows swap a pointer for that of another table, so the hash and the dump must tell
    // the tables apart and not just note that one is set. The two reset() rows cover a missing
    // controller and sprite, which both functions must accept without dereferencing them.
    return {
        {"input bits", [](CTestPlayer& p) { p.inputBits_ = 0x10; }},
        {"player index", [](CTestPlayer& p) { p.playerIndex_ = 2; }},
        {"action", [](CTestPlayer& p) { p.action_ = 7; }},
        {"frames in action", [](CTestPlayer& p) { p.framesInAction_ += 1; }},
        {"sub-state", [](CTestPlayer& p) { p.subState_ = 3; }},
        {"frames in sub-state", [](CTestPlayer& p) { p.framesInSubState_ += 1; }},
        {"horizontal step", [](CTestPlayer& p) { p.hStep_ = 2; }},
        {"horizontal frames", [](CTestPlayer& p) { p.hFrames_ = 4; }},
        {"vertical step", [](CTestPlayer& p) { p.vStep_ = 2; }},
        {"vertical frames", [](CTestPlayer& p) { p.vFrames_ = 4; }},
        {"forced motion", [](CTestPlayer& p) { p.forcedMotion_ = 1; }},
        {"forced animation", [](CTestPlayer& p) { p.forcedAnimation_ = 1; }},
        {"horizontal table", [](CTestPlayer& p) { p.hTable_ = &kRun; }},
        {"horizontal table, a foreign one", [](CTestPlayer& p) { p.hTable_ = &kDash; }},
        {"vertical table", [](CTestPlayer& p) { p.vTable_ = &kDiveV; }},
        {"run table", [](CTestPlayer& p) { p.runTable_ = &kWalk; }},
        {"walk table", [](CTestPlayer& p) { p.walkTable_ = &kRun; }},
        {"fast air table", [](CTestPlayer& p) { p.fastAirTable_ = &kAir; }},
        {"air table", [](CTestPlayer& p) { p.airTable_ = &kFastAir; }},
        {"jump table", [](CTestPlayer& p) { p.jumpTable_ = &kDoubleJump; }},
        {"double jump table", [](CTestPlayer& p) { p.doubleJumpTable_ = &kJump; }},
        {"heavy double jump table", [](CTestPlayer& p) { p.heavyDoubleJumpTable_ = &kJump; }},
        {"dive vertical table", [](CTestPlayer& p) { p.diveVTable_ = &kDiveH; }},
        {"dive horizontal table", [](CTestPlayer& p) { p.diveHTable_ = &kDiveV; }},
        {"side-dive table", [](CTestPlayer& p) { p.sideDiveHTable_ = &kDiveV; }},
        {"double-jump speed limit", [](CTestPlayer& p) { p.doubleJumpSpeedLimit_ = 4; }},
        {"double-jump threshold", [](CTestPlayer& p) { p.doubleJumpThreshold_ = 0; }},
        {"invincibility frames", [](CTestPlayer& p) { p.invincibilityFrames_ = 3; }},
        {"crush frames", [](CTestPlayer& p) { p.crushFrames_ = 3; }},
        {"invincible", [](CTestPlayer& p) { p.invincible_ = 1; }},
        {"no damage", [](CTestPlayer& p) { p.noDamage_ = 1; }},
        {"retired", [](CTestPlayer& p) { p.retired_ = 1; }},
        {"velocity x", [](CTestPlayer& p) { p.velocity_.x = 1; }},
        {"velocity y", [](CTestPlayer& p) { p.velocity_.y = 1; }},
        {"bubble speed", [](CTestPlayer& p) { p.bubbleSpeed_ = 1; }},
        {"bubble angle", [](CTestPlayer& p) { p.bubbleAngle_ = 1; }},
        {"forced velocity x", [](CTestPlayer& p) { p.forcedVelocityX_ = 1; }},
        {"forced fall acceleration", [](CTestPlayer& p) { p.forcedFallAccel_ = 1; }},
        {"crouch rectangle left", [](CTestPlayer& p) { p.crouchRect_[0] = 1; }},
        {"crouch rectangle up", [](CTestPlayer& p) { p.crouchRect_[1] = 1; }},
        {"crouch rectangle right", [](CTestPlayer& p) { p.crouchRect_[2] = 1; }},
        {"crouch rectangle down", [](CTestPlayer& p) { p.crouchRect_[3] = 1; }},
        {"crouch circle drop", [](CTestPlayer& p) { p.crouchCircleDrop_ = 1; }},
        {"no self-motion", [](CTestPlayer& p) { p.noSelfMotion_ = 1; }},
        {"double jump used", [](CTestPlayer& p) { p.doubleJumpUsed_ = 1; }},
        {"running jump", [](CTestPlayer& p) { p.runningJump_ = 1; }},
        {"lock A", [](CTestPlayer& p) { p.lockA_ = 1; }},
        {"lock A frames", [](CTestPlayer& p) { p.lockAFrames_ = 1; }},
        {"lock B", [](CTestPlayer& p) { p.lockB_ = 1; }},
        {"lock B frames", [](CTestPlayer& p) { p.lockBFrames_ = 1; }},
        {"no horizontal input", [](CTestPlayer& p) { p.noHorizontalInput_ = 1; }},
        {"clamp to table speed", [](CTestPlayer& p) { p.clampToTableSpeed_ = 1; }},
        {"pinned", [](CTestPlayer& p) { p.pinned_ = 1; }},
        {"max power", [](CTestPlayer& p) { p.maxPower_ = 4; }},
        {"power", [](CTestPlayer& p) { p.power_ = 1; }},
        {"damage", [](CTestPlayer& p) { p.damage_ = 1; }},
        {"healing", [](CTestPlayer& p) { p.healing_ = 1; }},
        {"guarding", [](CTestPlayer& p) { p.guarding_ = 1; }},
        {"gauge", [](CTestPlayer& p) { p.gauge_ = 5; }},
        {"gauge pause", [](CTestPlayer& p) { p.gaugePause_ = 1; }},
        {"pause frames", [](CTestPlayer& p) { p.pauseFrames_ = 1; }},
        {"pause length", [](CTestPlayer& p) { p.pauseLength_ = 1; }},
        {"ground regeneration", [](CTestPlayer& p) { p.groundRegen_ = 1; }},
        {"air regeneration", [](CTestPlayer& p) { p.airRegen_ = 1; }},
        {"gauge maximum", [](CTestPlayer& p) { p.gaugeMax_ = 1; }},
        {"gauge minimum", [](CTestPlayer& p) { p.gaugeMin_ = 1; }},
        {"coins", [](CTestPlayer& p) { p.coins_ = 1; }},
        {"lives", [](CTestPlayer& p) { p.lives_ = 1; }},
        {"colour variant", [](CTestPlayer& p) { p.colourVariant_ = 1; }},
        {"controller index", [](CTestPlayer& p) { p.controller_->SetPlayerIndex(3); }},
        {"no controller", [](CTestPlayer& p) { p.controller_.reset(); }},
        {"no sprite", [](CTestPlayer& p) { p.sprite_.reset(); }},
        {"sprite entry", [](CTestPlayer& p) { p.sprite_->SetEntry(9); }},
        {"sprite time", [](CTestPlayer& p) { p.sprite_->Update(3.0f); }},
    };
  }
};

}  // namespace playertest

namespace {

using playertest::CTestPlayer;
using playertest::PlayerFixture;

// Builds a player without a stage, by the same steps and with the same kind, id and index each
// time, so that two of them hash alike. The test below depends on that before it changes anything.
std::shared_ptr<CTestPlayer> MadePlayer() {
  auto p = std::make_shared<CTestPlayer>();
  p->SetKind(kActorPlayer);
  p->SetId(300);
  // Setup() takes the index by address, so it needs a variable that lives through the call.
  int32_t index = 0;
  p->Setup(&index);
  p->ResetPosition();
  return p;
}

TEST(PlayerStateHashTest, EveryFieldMovesTheHashAndTheDump) {
  const auto base = MadePlayer();
  CStateHash baseHash;
  base->HashState(baseHash);
  std::string baseDump;
  base->DumpState(&baseDump);
  for (const auto& [what, change] : playertest::FieldChanges::All()) {
    SCOPED_TRACE(what);
    // A new player for each row, because changes such as dropping the controller are not undone
    // and would leak into the next comparison.
    const auto p = MadePlayer();
    CStateHash same;
    p->HashState(same);
    // If two untouched players already differed, a different hash after the change would prove
    // nothing, so a mismatch here ends the test.
    ASSERT_EQ(same.Value(), baseHash.Value());
    // The field is written directly and no frame is run, so the difference can come from nothing
    // but this change.
    change(*p);
    CStateHash hash;
    p->HashState(hash);
    std::string dump;
    p->DumpState(&dump);
    EXPECT_NE(hash.Value(), baseHash.Value());
    // The dump has to move as well: a field that alters the hash but not the dump could not be
    // found by comparing two dumps.
    EXPECT_NE(dump, baseDump);
  }
}

// Ground with a gap, a raised block and a one-way floor above it.
std::vector<std::string> RunRows() {
  // Rows run from top to bottom, 80 columns each, at 40 units per cell, so the ground in row 12
  // has its surface at y = 480. Each replacement below is as long as the text it replaces, which
  // keeps the rows equally wide.
  std::vector<std::string> rows(15, std::string(80, '.'));
  for (int r = 12; r < 15; ++r) rows[r] = std::string(80, '#');
  // The gap is columns 20 and 21, 80 units across, and is cut through all the ground rows so that
  // it has no floor.
  for (int r = 12; r < 15; ++r) rows[r].replace(20, 2, "..");
  // The block covers columns 32 to 35, x from 1280 to 1440, and rises 80 units above the ground.
  // Its right edge is the 36 * 40 that the final position is compared with, so moving the block
  // means changing that check too.
  for (int r = 10; r < 12; ++r) rows[r].replace(32, 4, "####");
  rows[7].replace(42, 6, "------");
  rows[11][3] = 'P';
  return rows;
}

// Holds the scripted run, so that one test can play it twice from the same start and compare the
// results.
class PlayerStageRunTest : public PlayerFixture {
 protected:
  // The per-frame hashes of the scripted run: the monitor and every actor, then the effects and the random
  // source.
  std::vector<uint64_t> Run(std::string* lastDump) {
    // GoogleTest has already called SetUp() when the test body starts, so the stage is taken down
    // before a new one is made. The run ends with the fixture set up, which pairs with the final
    // TearDown() and leaves P() readable by the caller.
    TearDown();
    SetUp();
    // Seeded before the effect pool and the stage are made, so that random draws made while
    // building them repeat as well.
    VeskMath::SetRandSeed(77);
    CEffectManager::GetInstance()->InitPool();
    Build(RunRows(), 1, 3, 3);
    // Fills the gauge for the special pressed at frame 150; the dash special in PlayerMotionTest
    // brings a gauge of 100 down to 40.
    P().SetGauge(100.0f);
    std::vector<uint64_t> hashes;
    for (int f = 0; f < 420; ++f) {
      // Order matters here: the first two conditions add buttons to the held right, while the last
      // three replace the whole mask. At frame 210 the jump rule matches (210 % 45 = 30), but the
      // leftward stretch then overwrites it with left and jump, since 210 is divisible by 3.
      uint16_t b = BUTTON_RIGHT;
      if (f >= 60) b |= BUTTON_DASH;
      if (f % 45 >= 30 && f % 45 < 42) b |= BUTTON_JUMP;  // a jump held 12 frames every 45
      if (f == 150 || f == 151) b = BUTTON_SPECIAL;
      // Jump is down on one frame in three (201, 204, up to 228), and the two frames between let
      // it go, so each is a new press.
      if (f >= 200 && f < 230) b = static_cast<uint16_t>(BUTTON_LEFT | (f % 3 == 0 ? BUTTON_JUMP : 0));
      // Down is held alone for six frames, then jump joins it for frames 306 to 309.
      if (f >= 300 && f < 310) b = static_cast<uint16_t>(BUTTON_DOWN | (f >= 306 ? BUTTON_JUMP : 0));
      Frame(b);
      // Effects are stepped after the player's frame and before hashing, so the hash takes both at
      // the same point in time.
      CEffectManager::GetInstance()->Update();
      CStateHash hash;
      // Keep this order of monitor, actors, effects and random source: the recorded digest was
      // taken with it.
      CPlayerMonitor::GetInstance()->HashState(hash);
      Manager().ForEachActor([&hash](const CActBase& a) { a.HashState(hash); });
      CEffectManager::GetInstance()->HashSimulation(hash);
      // Shows an extra or missing random draw on the frame it happens, even when no actor has
      // changed because of it yet.
      hash.AddRandomSource();
      hashes.push_back(hash.Value());
    }
    // Emptied first, so the text compared is that of this run's final state alone.
    lastDump->clear();
    P().DumpState(lastDump);
    return hashes;
  }
};

TEST_F(PlayerStageRunTest, TheSameScriptGivesTheSameHashEveryFrame) {
  std::string dumpA, dumpB;
  const std::vector<uint64_t> a = Run(&dumpA);
  // Read before the second run, which tears down the stage these values belong to.
  const float endX = P().GetX();
  const int32_t endAction = P().GetAction();
  const std::vector<uint64_t> b = Run(&dumpB);
  // The loop indexes b by the size of a, so unequal sizes must stop the test first.
  ASSERT_EQ(a.size(), b.size());
  // Stops at the first differing frame, which is where the two runs parted; frames after it would
  // mostly repeat the same difference.
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
  EXPECT_EQ(dumpA, dumpB);
  // The run went somewhere: past the gap and onto the raised block's far side, alive.
  EXPECT_GT(endX, 36 * 40.0f);
  EXPECT_LT(endAction, 46);
  // Recorded from a Release build; Debug and sanitizer builds must agree bit for bit.
  CStateHash all;
  // Folds the 420 frame hashes into one number. Run a is enough, as b has just been shown equal to
  // it.
  for (uint64_t h : a) all.AddValue(h);
  // The digest also depends on the script, the rows, the seed and what is hashed, so a change to
  // those calls for a new value too. Matching across builds also means that no memory address may
  // enter the hash.
  EXPECT_EQ(all.Value(), 0xef887739e6b018fdull) << "the run's digest changed: if the motion was meant to change, "
                                                   "record the new value from a Release build";
}

}  // namespace
