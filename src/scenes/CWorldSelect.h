#pragma once
// The world picker of the world map: a row of world thumbnails (five, or nine once the extra worlds are
// open), the opened ones selectable with player 1's left and right, OK to go, cancel to close. It fades
// itself in and out; the host (the map scene) acts on what Update answers.
#include <cstdint>

#include "engine/graphics/Vertex2D.h"
#include "src/shell/CChoiceCount.h"

class IStageSelectCanvas;

class CWorldSelect {
 public:
  enum eResult : int32_t { kResultNone = 0, kResultClosed = 1, kResultChangeWorld = 2 };
  static constexpr int kImageSlot = 12;  // "img/system/worldselect.png"

  // `openWorlds`: how many worlds are cleared (the picker offers those and the next one), `extra`: the
  // extra worlds are open. The offer is bounded by the layout shown: five worlds, or six with the extra
  // flag.
  CWorldSelect(int32_t openWorlds, bool extra);
  virtual ~CWorldSelect() = default;

  // One frame of player 1's input while the picker is up, `world` being the world shown. Answers
  // kResultChangeWorld (then ChosenWorld is the world to show) once the fade-out has ended, or
  // kResultClosed when the picker closed without a change; the host then calls Reset.
  int32_t Update(int32_t world, uint16_t pressed);
  // Back to its first state: the next Update starts afresh.
  void Reset();
  void Draw(IStageSelectCanvas& canvas) const;

  int32_t ChosenWorld() const { return cursor_.current + 1; }
  int32_t WorldCount() const { return worldCount_; }  // the highest index offered
  int32_t SubState() const { return subState_; }
  int32_t Alpha() const { return alpha_; }
  int32_t Counter() const { return counter_; }
  bool IsExtra() const { return extra_; }
  int32_t Cursor() const { return cursor_.current; }
  // Where position i of the layout in use puts its thumbnail, and how many positions it has.
  stRect2D ThumbnailDestination(int32_t i) const;
  int32_t PositionCount() const { return extra_ ? 9 : 5; }

 private:
  int32_t worldCount_ = 0;
  int32_t subState_ = 0;
  int32_t counter_ = 0;
  int32_t alpha_ = 0;
  bool extra_ = false;
  float originX_ = 65.0f;
  float originY_ = 152.0f;
  CChoiceCount cursor_;
};
