#include "src/objects/CActObjShortMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/math/VeskMath.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CSpriteAct.h"
#include "src/stage/CStageInfo.h"

namespace {

const stAnimEntry kMarker[1] = {
    {0, 5, 160, 321, 9, 20, 20, 40, 39, 40, 39, 32767, 1, 0, {0, 0}},
};

constexpr int32_t kPlayers = 4;
constexpr float kFaceSize = 65.0f;

// Topic by topic, one text per character: Kettra, Orvie, Huxen, Pemlow.
const char* const kTopicTexts[CActObjShortMessage::kTopics][CActObjShortMessage::kCharacters] = {
    // 0: the stage begins
    {"さあ、行くぜ！\n気合い入れていくぞ。", "さて、行きましょうか。\n油断しないでね。", "…行くわ。\n準備はいい？",
     "しゅっぱーつ！\nがんばるぞー！"},
    // 1: a switch ahead
    {"この先にスイッチがあるな。\n押してみるか。", "この先にスイッチがあるみたいね。",
     "…スイッチがある。\n押せば何か起きるはず。", "スイッチがあるよー！\n押しちゃおう！"},
    // 2: the special move needs power 2
    {"パワーが２以上あれば\n特殊キーで飛べるはずだ。", "パワーが２以上なら\n特殊キーで飛べるわ。",
     "…パワーが２以上あれば\n特殊キーで技が使える。", "パワーが２以上あったら\n特殊キーで腕がのびるよー！"},
    // 3: a floor of another colour
    {"色が違う床…怪しい…。", "色が違う床…怪しい…。", "色が違う床…怪しい…。", "色が違う床…怪しい…。"},
    // 4: a spring that does not work
    {"このバネ、壊れてて使えないな。", "このバネは使えないみたいね。", "…このバネ、動かない。",
     "あれー？このバネ、跳ねないよー。"},
    // 5: chase and stomp
    {"逃げるやつは追いかけて\n踏んづけてやれ！", "追いかけて踏んじゃいましょう。", "…追いかけて、踏む。",
     "まてまてー！\n追いかけて踏んじゃうぞー！"},
    // 6: a door
    {"ドアか。↑キーで入れそうな予感がするな。", "ドアね。↑キーを押すと入れるわ。",
     "ドア…と。↑キーを押すと入れるわ。", "ドアだー。↑キーを押してみよう！"},
    // 7: a checkpoint
    {"チェックポイントか。\nやられてもここから再開だな。", "チェックポイントね。\nここから再開できるわ。",
     "…チェックポイント。\nここからやり直せる。", "チェックポイントだー！\nこれで安心だね！"},
    // 8: a black fuzzball
    {"黒い毛玉か…\n触ると危ないぞ。", "黒い毛玉には近づかない方がいいわ。", "…黒い毛玉。危険。",
     "黒いもじゃもじゃは\nさわっちゃダメだよー！"},
    // 9: a suspicious wall
    {"この壁、なんか怪しいな。", "この壁…何かありそうね。", "…この壁、怪しい。", "この壁、なんかへんだよー？"},
    // 10: aimed shots
    {"狙って撃ってくるな。\n引きつけてからかわすか。", "狙い撃ちしてくるわ。\n引きつけてかわしましょう。",
     "…狙ってくる。\n引きつけて、かわす。", "ねらってくるよー！\n引きつけてよけちゃおう！"},
    // 11: jump again while falling to float
    {"落ちてる途中でジャンプを\nもう一回押すとふわっと浮けるぞ。", "落下中にもう一度ジャンプを\n押すと、ふわりと浮けるわ。",
     "…落ちる途中でジャンプ。\nそうすれば浮ける。", "落ちてるときにジャンプを押すと\nふわふわ浮けるよー！"},
    // 12: down and jump while jumping to drop fast
    {"ジャンプ中に下とジャンプで\n一気に降りられるぞ。", "ジャンプ中に下＋ジャンプで\n素早く降りられるわ。",
     "ジャンプ中に下＋ジャンプで\n素早く降りられるわ。", "ジャンプ中に下とジャンプで\nストーンって落ちるよー！"},
    // 13: the bonus area past the end
    {"ゴールの先にも何かありそうだな。", "ゴールの向こうにおまけがあるみたいね。", "…ゴールの先。何かある。",
     "ゴールの先にもおたのしみがあるよー！"},
    // 14: it got away
    {"くそっ、逃げられたか！", "あら、逃げられちゃったわ。", "…逃げられた。", "あー！逃げられちゃったー！"},
    // 15: switches change the world
    {"スイッチで周りの様子が\n変わるみたいだな。", "スイッチを押すと\n世界が変わるみたいね。",
     "…スイッチで、世界が変わる。", "スイッチを押すと\nまわりが変わるよー！"},
    // 16: a direction and the special key
    {"方向キーと特殊キーで\n別の技が出せるぞ。", "方向キーと特殊キーで\n別の魔法が使えるわ。",
     "…方向と特殊キーで\n違う魔法が出る。", "方向キーと特殊キーで\nちがう技が出るよー！"},
    // 17: jump or air dash cancels a spell
    {"技の途中でもジャンプか空中ダッシュで\n止められるぞ。", "魔法はジャンプか空中ダッシュで\n取り消せるわ。",
     "…ジャンプか空中ダッシュで\n魔法は止められる。", "ジャンプか空中ダッシュで\n技をやめられるよー！"},
    // 18: a diagonal dash downward in the air
    {"空中で斜め下にダッシュすると\n加速できるぞ。", "空中で斜め下にダッシュすると\n速く進めるわ。",
     "…空中で斜め下にダッシュ。\n速くなる。", "空中でななめ下にダッシュすると\nびゅーんって速くなるよー！"},
    // 19..22: a stage for one character only
    {"ここは私専用のステージだ。\n他のやつじゃ進めないからな。",
     "ここはKettra専用のステージみたいね。\nステージセレクトに戻りましょう。",
     "…ここはKettra専用のステージ。\n私じゃ進めない。", "ここはKettra専用なんだって！\nステージセレクトにもどろー！"},
    {"ここはOrvie専用のステージらしい。\nステージセレクトに戻るか。", "ここは私専用のステージよ。\n他の人じゃ進めないわ。",
     "…ここはOrvie専用のステージ。\n戻りましょう。", "ここはOrvie専用なんだって！\nステージセレクトにもどろー！"},
    {"ここはHuxen専用のステージらしい。\nステージセレクトに戻るか。",
     "ここはHuxen専用のステージみたいね。\nステージセレクトに戻りましょう。", "…ここは私専用のステージ。\n任せて。",
     "ここはHuxen専用なんだって！\nステージセレクトにもどろー！"},
    {"ここはPemlow専用のステージらしい。\nステージセレクトに戻るか。",
     "ここはPemlow専用のステージみたいね。\nステージセレクトに戻りましょう。",
     "…ここはPemlow専用のステージ。\n戻りましょう。", "ここは私用のステージだね！\n活躍しちゃうよー！"},
    // 23: nothing to say
    {"", "", "", ""},
};

// The fifth repeats the first, which is why the first comes up twice as often.
const char* const kExclamations[CActObjShortMessage::kCharacters][CActObjShortMessage::kVariants] = {
    {"くっ", "しまった！", "おいおい", "おい！", "くっ"},
    {"なんなのよー", "…ちっ", "…もう。", "ええっ！？", "なんなのよー"},
    {"…………。", "…許さない", "………ちっ。", "はぁー？", "…………。"},
    {"ひゅっ！", "むむーっ", "このっ！", "ひゅいっ！", "ひゅっ！"},
};

const char kAttackHintText[] = "さぁて…どこを攻撃すればいいんだ…これ？\n踏みやすそうなところがいいな。";

// Placement modes are integers kept as floats: cut toward zero, a value no int holds pinned.
int32_t CutTowardZero(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

uint32_t White(int32_t alpha) { return static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24 | 0x00FFFFFFu; }

}  // namespace

const char* CActObjShortMessage::Text(int32_t message, int32_t character, int32_t variant) {
  if (message == kAttackHint) return kAttackHintText;
  if (character < 0 || character >= kCharacters) return nullptr;
  if (message >= 0 && message < kTopics) return kTopicTexts[message][character];
  if (message == kExclamation && variant >= 0 && variant < kVariants) return kExclamations[character][variant];
  return nullptr;
}

std::shared_ptr<CActObjShortMessage> CActObjShortMessage::FromPlacement(const CObjectChip& placement, float x,
                                                                         float y) {
  auto hint = std::make_shared<CActObjShortMessage>();
  hint->SetPosition(x, y);
  hint->SetMessage(placement.int1);
  hint->SetDuration(placement.int2);
  hint->SetState(CutTowardZero(placement.mode));
  hint->Setup(0);
  return hint;
}

void CActObjShortMessage::Setup(int32_t) {
  sprite_ = std::make_shared<CSpriteAct>();
  sprite_->SetImage(kMarkerImage);
  sprite_->SetTable(kMarker, 1);
  sprite_->Play(0);
  sprite_->SetLayer(kMarkerLayer);
}

void CActObjShortMessage::FindNearestPlayer() {
  float distance[kPlayers] = {};
  bool living[kPlayers] = {};
  if (CPlayerMonitor::HasInstance()) {
    CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
    const int32_t count = std::min(monitor->GetPlayerCount(), kPlayers);
    for (int32_t i = 0; i < count; ++i) {
      CActPlayer* p = monitor->GetPlayer(i);
      if (!p || p->IsDead()) continue;
      const float dx = x_ - p->GetX();
      const float dy = y_ - p->GetY();
      distance[i] = std::sqrt(dx * dx + dy * dy);
      living[i] = true;
    }
  }
  nearest_ = 0;
  nearestDistance_ = kNoPlayer;
  for (int32_t i = 0; i < kPlayers; ++i) {
    if (living[i] && distance[i] > 0.0f && distance[i] < nearestDistance_) {
      nearestDistance_ = distance[i];
      nearest_ = i;
    }
  }
}

void CActObjShortMessage::Update() {
  if (!IsInitialised()) ITask::Update();
  if (state_ == kWaiting) {
    FindNearestPlayer();
    if (nearestDistance_ <= kReach) {
      character_ = CIngameConstant::GetInstance()->character[nearest_];
      state_ = kShowing;
      if (message_ == kExclamation) variant_ = VeskMath::RandInt(0, kVariants - 1);
      // This one is always said by the first character, face included.
      if (message_ == kAttackHint) character_ = 0;
    }
  }
  if (state_ == kShowing) {
    alpha_ = std::min(alpha_ + kFadeStep, 255);
    ++frames_;
    if (duration_ <= 0) duration_ = kDefaultDuration;
    if (frames_ >= duration_) state_ = kHiding;
  }
  if (state_ == kHiding) {
    alpha_ -= kFadeStep;
    if (alpha_ <= 0) {
      alpha_ = 0;
      state_ = kDone;
    }
  }
  if (sprite_) sprite_->Step();
}

void CActObjShortMessage::Draw() {
  if (state_ == kWaiting && message_ >= kFirstSilent) return;
  if (message_ < kFirstSilent && (state_ == kWaiting || state_ == kShowing) && sprite_) {
    float cx = 0.0f, cy = 0.0f;
    if (CCameraObject::HasInstance()) {
      cx = CCameraObject::GetInstance()->GetX();
      cy = CCameraObject::GetInstance()->GetY();
    }
    sprite_->SetScreenPosition(x_ - cx, y_ - cy);
    sprite_->Draw();
  }
  // Done, the window is fully faded: drawing it would only take up the frame's few text records.
  if (state_ != kShowing && state_ != kHiding) return;
  CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
  const uint32_t colour = White(alpha_);
  const stRect2D frameSource{0.0f, 154.0f, 500.0f, 80.0f};
  const stRect2D frameDestination{5.0f, 486.0f, 500.0f, 80.0f};
  queue->PushSprite(kWindowLayer, kWindowImage, &frameSource, &frameDestination, kDepth, colour);
  const float face = kFaceSize * static_cast<float>(std::clamp(character_, 0, kCharacters - 1));
  const stRect2D faceSource{face, 235.0f, kFaceSize, kFaceSize};
  const stRect2D faceDestination{10.0f, 494.0f, kFaceSize, kFaceSize};
  queue->PushSprite(kWindowLayer, kWindowImage, &faceSource, &faceDestination, kDepth, colour);
  if (const char* text = Text(message_, character_, variant_)) queue->PushText(text, kDepth, colour);
}
