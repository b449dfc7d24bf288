#pragma once
// The hint bubble: a marker in the map (placements of kind 232) that, the first time a living player comes
// within 25 units, shows a window at the bottom left for a while, with the face of that player's character
// and one hint in that character's words. Not an actor: the indicator manager makes it at stage load (the
// creator is installed with the object entries) and runs it; it fades in, stays, fades out and is then done
// until the stage is built again.
#include <cstdint>

#include "src/stage/CIndiBase.h"

class CObjectChip;

class CActObjShortMessage : public CIndiBase {
 public:
  enum eState : int32_t { kWaiting = 0, kShowing = 1, kHiding = 2, kDone = 3 };
  static constexpr int32_t kMarkerImage = 33;  // "img/dot/object.png"
  static constexpr int32_t kMarkerLayer = 5;
  static constexpr int32_t kWindowImage = 53;  // "img/system/talksystem.png"
  static constexpr int32_t kWindowLayer = 9;
  static constexpr float kDepth = 32767.0f;
  static constexpr float kReach = 25.0f;
  static constexpr float kNoPlayer = 5000.0f;
  static constexpr int32_t kDefaultDuration = 300;
  static constexpr int32_t kFadeStep = 10;
  // Messages from here on show nothing before they fire; the exclamation picks one of five at random.
  static constexpr int32_t kFirstSilent = 100;
  static constexpr int32_t kExclamation = 100;
  static constexpr int32_t kVariants = 5;
  // Said by the first character whoever comes near.
  static constexpr int32_t kAttackHint = 110;
  static constexpr int32_t kCharacters = 4;
  static constexpr int32_t kTopics = 24;

  CActObjShortMessage() = default;

  // The marker; the argument is not used.
  void Setup(int32_t param);
  void SetMessage(int32_t message) { message_ = message; }
  void SetDuration(int32_t frames) { duration_ = frames; }
  void SetState(int32_t state) { state_ = state; }
  void SetPosition(float x, float y) {
    x_ = x;
    y_ = y;
  }

  void Update() override;
  void Draw() override;

  // The nearest living player by straight distance, closer than 5000 and not on the very point (index 0
  // and 5000 when none is).
  void FindNearestPlayer();

  // The text of a message for a character (and, for the exclamation, a variant), or null when there is
  // none. Every text fits a message record whole (at most 127 bytes).
  static const char* Text(int32_t message, int32_t character, int32_t variant);

  // The hint of one placement: message int1, display time int2, state the mode value.
  static std::shared_ptr<CActObjShortMessage> FromPlacement(const CObjectChip& placement, float x, float y);

  int32_t GetFrameCounter() const { return frames_; }
  int32_t GetAlpha() const { return alpha_; }
  int32_t GetCharacter() const { return character_; }
  int32_t GetVariant() const { return variant_; }
  int32_t GetMessage() const { return message_; }
  int32_t GetDuration() const { return duration_; }
  int32_t GetState() const { return state_; }
  int32_t GetNearestIndex() const { return nearest_; }
  float GetNearestDistance() const { return nearestDistance_; }
  float GetX() const { return x_; }
  float GetY() const { return y_; }

 private:
  int32_t frames_ = 0;
  int32_t alpha_ = 0;
  int32_t character_ = 0;
  int32_t variant_ = 0;
  int32_t message_ = 0;
  int32_t duration_ = 0;
  int32_t state_ = kWaiting;
  int32_t nearest_ = 0;
  float nearestDistance_ = 0.0f;
  float x_ = 0.0f;
  float y_ = 0.0f;
};
