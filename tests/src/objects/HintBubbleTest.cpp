// The hint bubble: made by the indicator manager from the map's hint placements, it fires once when a living
// player comes within 25 units, fades its window in, shows it for its display time (300 frames when none is
// given), fades it out and is done. The text is the nearest player's character's.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/math/VeskMath.h"
#include "engine/text/VeskString.h"
#include "src/objects/CActObjShortMessage.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CIndiManager.h"
#include "src/stage/CStageInfo.h"
#include "tests/src/objects/ObjectTestSupport.h"

namespace {

using Hint = CActObjShortMessage;

class HintBubbleTest : public objtest::ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    CDrawRequestQueue::DestroyInstance();
    CIngameConstant* run = CIngameConstant::GetInstance();
    for (int32_t i = 0; i < kRunPlayers; ++i) run->character[i] = i;
  }
  void TearDown() override {
    CDrawRequestQueue::DestroyInstance();
    ObjectFixture::TearDown();
  }
  // A hint at tile (10, 9), as the manager places it: at (420, 380).
  static std::shared_ptr<Hint> MakeHint(int32_t message, int32_t duration, float mode = 0.0f) {
    CObjectChip chip;
    chip.kind = CIndiManager::kHintKind;
    chip.int1 = message;
    chip.int2 = duration;
    chip.mode = mode;
    return Hint::FromPlacement(chip, 420.0f, 380.0f);
  }
  static CDrawRequestQueue& Queue() { return *CDrawRequestQueue::GetInstance(); }
  static std::string TextShown(size_t n = 0) {
    const stTextRequest* t = Queue().GetTextRequest(9, n);
    return t ? std::string(t->text) : std::string("(none)");
  }
  void NextCase() {
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    Queue().Clear();
  }
};

// From the moment a player comes near: fading in by 10 a frame up to 255, shown for the display time (0 or
// less: 300), then fading out by 10 a frame; done it shows nothing and never fires again.
TEST_F(HintBubbleTest, TheWindowFadesInStaysAndFadesOut) {
  struct stRow {
    int32_t duration;
    int hidingAt, doneAt;  // updates after the one that fired
  };
  for (const stRow& row : {stRow{0, 300, 325}, stRow{-7, 300, 325}, stRow{5, 5, 9}, stRow{30, 30, 55}}) {
    SCOPED_TRACE(row.duration);
    auto hint = MakeHint(7, row.duration);
    auto player = AddPlayer(430.0f, 380.0f);
    int hidingAt = 0, doneAt = 0;
    for (int frame = 1; frame <= 400; ++frame) {
      hint->Update();
      if (frame == 1) {
        EXPECT_EQ(hint->GetState(), Hint::kShowing);
      }
      if (frame == 3) {
        EXPECT_EQ(hint->GetAlpha(), 30);
      }
      if (frame == 26 && row.hidingAt > 26) {
        EXPECT_EQ(hint->GetAlpha(), 255);
      }
      if (!hidingAt && hint->GetState() == Hint::kHiding) hidingAt = frame;
      if (!doneAt && hint->GetState() == Hint::kDone) doneAt = frame;
    }
    EXPECT_EQ(hidingAt, row.hidingAt);
    EXPECT_EQ(doneAt, row.doneAt);
    EXPECT_EQ(hint->GetAlpha(), 0);
    EXPECT_EQ(hint->GetFrameCounter(), row.hidingAt);
    Queue().Clear();
    hint->Draw();
    EXPECT_EQ(Queue().GetTextCount(), 0u);
    EXPECT_EQ(Queue().GetSpriteCount(), 0u);
    NextCase();
  }
}

// It fires for the nearest living player within 25 (bounds included): not a dead one, not one exactly on
// the point, not the first one when another is nearer; with nobody near it keeps waiting.
TEST_F(HintBubbleTest, ItFiresForTheNearestLivingPlayerWithin25) {
  struct stRow {
    const char* name;
    std::vector<float> dx;   // players' distances to the right of the hint, in order
    int32_t deadPlayer;      // -1: none
    int32_t fires;           // 1: fires, 0: keeps waiting
    int32_t nearest;
    float distance;
  };
  const std::vector<stRow> rows = {
      {"no players", {}, -1, 0, 0, 5000.0f},
      {"at 25", {25.0f}, -1, 1, 0, 25.0f},
      {"at 25.5", {25.5f}, -1, 0, 0, 25.5f},
      {"dead", {10.0f}, 0, 0, 0, 5000.0f},
      {"on the point", {0.0f}, -1, 0, 0, 5000.0f},
      {"four, the second nearest", {20.0f, 10.0f, 0.0f, 24.0f}, -1, 1, 1, 10.0f},
      {"four, the nearest dead", {20.0f, 10.0f, 0.0f, 24.0f}, 1, 1, 0, 20.0f},
      {"far away", {6000.0f}, -1, 0, 0, 5000.0f},
  };
  CIngameConstant* run = CIngameConstant::GetInstance();
  const int32_t characters[4] = {2, 3, 0, 1};
  for (int32_t i = 0; i < 4; ++i) run->character[i] = characters[i];
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto hint = MakeHint(6, 0);
    std::vector<std::shared_ptr<objtest::CBodyPlayer>> players;
    for (float dx : row.dx) players.push_back(AddPlayer(420.0f + dx, 380.0f));
    if (row.deadPlayer >= 0) players[row.deadPlayer]->OnEvent(kEventStartDead);
    hint->Update();
    EXPECT_EQ(hint->GetState(), row.fires ? Hint::kShowing : Hint::kWaiting);
    EXPECT_EQ(hint->GetNearestIndex(), row.nearest);
    EXPECT_EQ(hint->GetNearestDistance(), row.distance);
    if (row.fires) {
      EXPECT_EQ(hint->GetCharacter(), characters[row.nearest]);
      Queue().Clear();
      hint->Draw();
      EXPECT_EQ(TextShown(), Hint::Text(6, characters[row.nearest], 0));
    }
    NextCase();
  }
}

// Drawn: before it fires only the marker (and for messages 100 and up nothing at all); showing, the marker,
// the window, the face of the character and the text at the window's alpha; hiding, no marker.
TEST_F(HintBubbleTest, WhatEachStateDraws) {
  CCameraObject::GetInstance()->SetPosition(100.0f, 50.0f);
  CIngameConstant::GetInstance()->character[0] = 3;
  auto hint = MakeHint(6, 40);
  hint->Update();
  hint->Draw();
  ASSERT_EQ(Queue().GetLayerSize(5), 1u);
  const stDrawRequest* marker = Queue().GetLayerRequest(5, 0);
  EXPECT_EQ(marker->imageSlot, 33);
  EXPECT_EQ(marker->source.x, 160.0f);
  EXPECT_EQ(marker->source.y, 321.0f);
  EXPECT_EQ(marker->source.height, 39.0f);
  EXPECT_EQ(marker->destination.x, 420.0f - 100.0f - 20.0f);
  EXPECT_EQ(marker->destination.y, 380.0f - 50.0f - 20.0f);
  EXPECT_EQ(Queue().GetLayerSize(9), 0u);
  EXPECT_EQ(Queue().GetTextCount(), 0u);
  Queue().Clear();
  MakeHint(100, 40)->Draw();
  EXPECT_EQ(Queue().GetSpriteCount(), 0u);

  AddPlayer(430.0f, 390.0f);
  hint->Update();
  hint->Update();
  Queue().Clear();
  hint->Draw();
  EXPECT_EQ(Queue().GetLayerSize(5), 1u);
  ASSERT_EQ(Queue().GetLayerSize(9), 2u);
  const stDrawRequest* window = Queue().GetLayerRequest(9, 0);
  EXPECT_EQ(window->imageSlot, 53);
  EXPECT_EQ(window->source.y, 154.0f);
  EXPECT_EQ(window->source.width, 500.0f);
  EXPECT_EQ(window->destination.x, 5.0f);
  EXPECT_EQ(window->destination.y, 486.0f);
  EXPECT_EQ(window->colour, 20u << 24 | 0x00FFFFFFu);
  const stDrawRequest* face = Queue().GetLayerRequest(9, 1);
  EXPECT_EQ(face->source.x, 65.0f * 3);
  EXPECT_EQ(face->source.y, 235.0f);
  EXPECT_EQ(face->destination.x, 10.0f);
  EXPECT_EQ(face->destination.y, 494.0f);
  EXPECT_EQ(TextShown(), std::string("ドアだー。↑キーを押してみよう！"));
  const stTextRequest* text = Queue().GetTextRequest(9, 0);
  EXPECT_EQ(text->colour, 20u << 24 | 0x00FFFFFFu);
  EXPECT_EQ(text->x, 90);
  EXPECT_EQ(text->y, 500);

  for (int i = 0; i < 39; ++i) hint->Update();
  ASSERT_EQ(hint->GetState(), Hint::kHiding);
  Queue().Clear();
  hint->Draw();
  EXPECT_EQ(Queue().GetLayerSize(5), 0u);
  EXPECT_EQ(Queue().GetLayerSize(9), 2u);
  EXPECT_EQ(Queue().GetTextCount(), 1u);
}

// A message number without an entry shows the window and the face but no text; two hints firing together
// draw two windows and two texts at the same place.
TEST_F(HintBubbleTest, UnknownMessagesShowAnEmptyWindowAndTwoHintsShowTwo) {
  AddPlayer(430.0f, 380.0f);
  for (int32_t message : {24, 99, 101, 109, 111, -1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(message);
    auto hint = MakeHint(message, 0);
    hint->Update();
    Queue().Clear();
    hint->Draw();
    EXPECT_EQ(Queue().GetLayerSize(9), 2u);
    EXPECT_EQ(Queue().GetTextCount(), 0u);
  }
  auto a = MakeHint(1, 0);
  auto b = MakeHint(9, 0);
  a->Update();
  b->Update();
  Queue().Clear();
  a->Draw();
  b->Draw();
  EXPECT_EQ(Queue().GetLayerSize(9), 4u);
  ASSERT_EQ(Queue().GetTextLayerSize(9), 2u);
  EXPECT_EQ(TextShown(0), Hint::Text(1, 0, 0));
  EXPECT_EQ(TextShown(1), Hint::Text(9, 0, 0));
}

// The exclamation picks one of five at random when it fires (the fifth equals the first); the attack hint
// is Kettra's words with her face whoever comes near.
TEST_F(HintBubbleTest, TheExclamationIsRandomAndTheAttackHintIsKettras) {
  VeskMath::SetRandSeed(12345);
  AddPlayer(430.0f, 380.0f);
  CIngameConstant::GetInstance()->character[0] = 2;
  std::set<int32_t> seen;
  for (int i = 0; i < 200; ++i) {
    auto hint = MakeHint(100, 0);
    hint->Update();
    ASSERT_GE(hint->GetVariant(), 0);
    ASSERT_LT(hint->GetVariant(), 5);
    seen.insert(hint->GetVariant());
    if (i == 0) {
      Queue().Clear();
      hint->Draw();
      EXPECT_EQ(TextShown(), Hint::Text(100, 2, hint->GetVariant()));
    }
  }
  EXPECT_EQ(seen.size(), 5u);
  for (int32_t c = 0; c < 4; ++c) EXPECT_STREQ(Hint::Text(100, c, 4), Hint::Text(100, c, 0));
  EXPECT_STREQ(Hint::Text(100, 1, 3), "ええっ！？");

  auto attack = MakeHint(110, 0);
  attack->Update();
  EXPECT_EQ(attack->GetCharacter(), 0);
  Queue().Clear();
  attack->Draw();
  EXPECT_EQ(Queue().GetLayerRequest(9, 1)->source.x, 0.0f);
  EXPECT_EQ(TextShown(), std::string("さぁて…どこを攻撃すればいいんだ…これ？\n踏みやすそうなところがいいな。"));
}

// Every entry fits a message record whole, and ends on a whole character; the entries that repeat do.
TEST_F(HintBubbleTest, TheTableFitsTheMessageRecord) {
  int entries = 0;
  for (int32_t message = -1; message <= 120; ++message) {
    for (int32_t c = 0; c < 4; ++c) {
      for (int32_t v = 0; v < 5; ++v) {
        const char* text = Hint::Text(message, c, v);
        if (!text) continue;
        ++entries;
        SCOPED_TRACE(std::to_string(message) + " " + std::to_string(c) + " " + std::to_string(v));
        const size_t n = std::strlen(text);
        EXPECT_LE(n, 127u);
        size_t at = 0;
        while (at < n) at += VeskString::IsLeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1;
        EXPECT_EQ(at, n);
      }
    }
  }
  EXPECT_EQ(entries, 24 * 4 * 5 + 4 * 5 + 4 * 5);  // topics ignore the variant; 110 answers every character
  EXPECT_STREQ(Hint::Text(3, 0, 0), Hint::Text(3, 3, 0));
  EXPECT_STREQ(Hint::Text(12, 1, 0), Hint::Text(12, 2, 0));
  EXPECT_STRNE(Hint::Text(12, 0, 0), Hint::Text(12, 1, 0));
  EXPECT_STREQ(Hint::Text(23, 2, 0), "");
  EXPECT_STREQ(Hint::Text(19, 0, 0), "ここは私専用のステージだ。\n他のやつじゃ進めないからな。");
  EXPECT_EQ(Hint::Text(6, 4, 0), nullptr);
  EXPECT_EQ(Hint::Text(100, 0, 5), nullptr);
}

// A message text longer than a record loses whole characters only: with a lead byte as its 127th byte, the
// record keeps the first 126 bytes.
TEST_F(HintBubbleTest, ALongMessageIsCutBetweenCharacters) {
  struct stRow {
    std::string text;
    size_t kept;
  };
  const std::string pair = "\x82\xA0";
  std::string pairs;
  for (int i = 0; i < 70; ++i) pairs += pair;
  const std::vector<stRow> rows = {
      {std::string(126, 'a') + pair, 126},
      {std::string(124, 'a') + pair + pair, 126},
      {pairs, 126},
      {"a" + pairs, 127},
  };
  for (const stRow& row : rows) {
    Queue().Clear();
    Queue().PushText(row.text.c_str(), 0.0f, 0u);
    EXPECT_EQ(TextShown(), row.text.substr(0, row.kept));
  }
}

// Placements of kind 232 become hints when the stage is set up: message int1, display time int2, state the
// mode value cut toward zero; a mode of 3 (done) makes a hint that never shows.
TEST_F(HintBubbleTest, TheManagerMakesHintsFromTheMapsPlacements) {
  CMapModel map;
  struct stChip {
    int32_t column, message, duration;
    float mode;
  };
  for (const stChip& c : {stChip{10, 6, 40, 0.0f}, stChip{30, 6, 40, 3.7f}, stChip{12, 1, 0, 0.0f}}) {
    CObjectChip chip;
    chip.kind = CIndiManager::kHintKind;
    chip.column = c.column;
    chip.row = 9;
    chip.int1 = c.message;
    chip.int2 = c.duration;
    chip.mode = c.mode;
    map.placements.push_back(chip);
  }
  CIndiManager& manager = *CIndiManager::GetInstance();
  manager.SetupStage(nullptr, &map);
  EXPECT_EQ(manager.GetTaskCount(), 4u);  // the display and three hints
  AddPlayer(435.0f, 385.0f);              // near the first only
  AddPlayer(1220.0f, 380.0f);             // on the point of the second, which is done anyway
  for (int i = 0; i < 40; ++i) {
    manager.Update();
    Queue().Clear();
    manager.Draw();
    EXPECT_EQ(Queue().GetTextLayerSize(9), 1u) << i;
    EXPECT_EQ(TextShown(), Hint::Text(6, 0, 0)) << i;
  }
  manager.Update();
  Queue().Clear();
  manager.Draw();
  EXPECT_EQ(Queue().GetTextLayerSize(9), 1u);  // hiding from the 40th frame on
  manager.RemoveAllTasks();
}

}  // namespace
