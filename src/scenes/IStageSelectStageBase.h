#pragma once
// The nodes of the world map: what stands in one cell of a world's 11 x 5 grid (nothing, an empty plot, a
// road piece, a stage, a gate to the next or previous world, the world-select post). Nodes are made from
// the map file's records by CreateStageSelectNode and shared between the map, the scene's grid and copies.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/Vertex2D.h"

class IStageSelectCanvas;
struct stSlotSave;

enum eStageSelectKind : int32_t {
  kNodeNone = 0,
  kNodeAkichi = 1,
  kNodeHorizontalRoad = 2,
  kNodeVerticalRoad = 3,
  kNodeStage = 4,
  kNodeNextWorld = 5,
  kNodePreviousWorld = 6,
  kNodeWorldSelect = 7,
};
constexpr int32_t kNodeKindCount = 8;

// 0 on a stage's exit means every direction.
enum eStageSelectDirection : int32_t { kDirAll = 0, kDirUp = 1, kDirDown = 2, kDirLeft = 3, kDirRight = 4 };

enum eStageSelectMarker : int32_t { kMarkerNone = 0, kMarkerMarked = 1, kMarkerGoal = 2 };

constexpr int32_t kMapColumnCount = 11;
constexpr int32_t kMapRowCount = 5;
constexpr int32_t kMapWorldCount = 9;  // worlds 1..9
constexpr int kMapImageSlot = 52;      // "img/stageselect/stageselect.png"
constexpr int kMapInfoFont = 3;

// A node record of the map file: eleven integers by position; missing trailing ones keep these values.
struct stStageSelectNodeRecord {
  int32_t kind = kNodeNone;
  int32_t world = 0;
  int32_t stage = 0;
  int32_t column = 0;
  int32_t row = 0;
  int32_t exitDirection = kDirAll;
  int32_t altExitDirection = 0;  // 0: the stage has no alternative goal
  int32_t playersNeeded = 1;
  int32_t characterSet = 0;  // bit k: character k is asked for
  int32_t marker = kMarkerNone;
  int32_t initiallyVisible = 0;
};
constexpr int kNodeRecordFields = 11;

class IStageSelectStageBase {
 public:
  virtual ~IStageSelectStageBase() = default;

  // Once, after the record's values are in: prepares what the node draws every frame.
  virtual void Init() {}
  // Once a frame while the map is shown: the node at its cell, with the progress of `slot` (null: none).
  // Advances the node's animation.
  virtual void Draw(IStageSelectCanvas& canvas, const stSlotSave* slot) = 0;
  // The node's description line, while the cursor rests on it.
  virtual void DrawInfo(IStageSelectCanvas& canvas) { (void)canvas; }
  virtual void Show() {
    visible = true;
    alpha = 255;
  }
  virtual int32_t Kind() const = 0;

  // The top-left corner of the node's cell on the screen.
  float CellX() const { return 31.0f + 84.0f * static_cast<float>(column); }
  float CellY() const { return 32.0f + 81.0f * static_cast<float>(row); }

  int32_t world = 0;
  int32_t stage = 0;
  int32_t column = 0;
  int32_t row = 0;
  int32_t exitDirection = 0;
  int32_t altExitDirection = 0;
  int32_t playersNeeded = 1;
  int32_t characterSet = 0;
  int32_t alpha = 255;
  int32_t counter = 0;  // animation
  float hopSpeed = 0.0f;
  float hopOffset = 0.0f;
  int32_t marker = 0;
  bool visible = false;
  stRect2D lastSource{};
  stRect2D lastDestination{};

 protected:
  // Puts one square of the map image at the node's alpha and remembers it as the last draw.
  void Put(IStageSelectCanvas& canvas, const stRect2D& source, const stRect2D& destination);
};

using StageSelectNodePtr = std::shared_ptr<IStageSelectStageBase>;
using StageSelectNodeList = std::vector<StageSelectNodePtr>;

class CStageSelectNone : public IStageSelectStageBase {
 public:
  void Draw(IStageSelectCanvas&, const stSlotSave*) override {}
  int32_t Kind() const override { return kNodeNone; }
};

class CStageSelectAkichi : public IStageSelectStageBase {
 public:
  void Draw(IStageSelectCanvas& canvas, const stSlotSave* slot) override;
  void DrawInfo(IStageSelectCanvas& canvas) override;
  int32_t Kind() const override { return kNodeAkichi; }
};

class CStageSelectHorizontalRoad : public IStageSelectStageBase {
 public:
  void Draw(IStageSelectCanvas& canvas, const stSlotSave* slot) override;
  int32_t Kind() const override { return kNodeHorizontalRoad; }
};

class CStageSelectVerticalRoad : public IStageSelectStageBase {
 public:
  void Draw(IStageSelectCanvas& canvas, const stSlotSave* slot) override;
  int32_t Kind() const override { return kNodeVerticalRoad; }
};

class CStageSelectStage : public IStageSelectStageBase {
 public:
  void Init() override;
  void Draw(IStageSelectCanvas& canvas, const stSlotSave* slot) override;
  // The catalogue's display number and title, or an empty line when the stage is not in it.
  void DrawInfo(IStageSelectCanvas& canvas) override;
  int32_t Kind() const override { return kNodeStage; }

  // The progress picture's frame (0..3) for the slot's flags of this stage.
  int32_t ProgressFrame(const stSlotSave* slot) const;

  std::vector<stRect2D> badgeSources;
  std::vector<stRect2D> badgeDestinations;
};

class CStageSelectNextWorld : public IStageSelectStageBase {
 public:
  void Draw(IStageSelectCanvas& canvas, const stSlotSave* slot) override;
  void DrawInfo(IStageSelectCanvas& canvas) override;
  int32_t Kind() const override { return kNodeNextWorld; }
};

// The world's entry cell. Its record's world 1 marks the first world, where it is only an empty plot.
class CStageSelectPreviousWorld : public IStageSelectStageBase {
 public:
  void Draw(IStageSelectCanvas& canvas, const stSlotSave* slot) override;
  void DrawInfo(IStageSelectCanvas& canvas) override;
  int32_t Kind() const override { return kNodePreviousWorld; }
  bool IsFirstWorld() const { return world == 1; }
};

class CStageSelectWorldSelect : public IStageSelectStageBase {
 public:
  void Draw(IStageSelectCanvas& canvas, const stSlotSave* slot) override;
  void DrawInfo(IStageSelectCanvas& canvas) override;
  int32_t Kind() const override { return kNodeWorldSelect; }
};

// The node of the record's kind with its values, alpha 255, Init run; null for a kind outside 0..7.
StageSelectNodePtr CreateStageSelectNode(const stStageSelectNodeRecord& record);

// The index of a stage into the 208-entry progress arrays (world * 10 + stage), or -1 outside them.
int32_t StageSelectProgressIndex(int32_t world, int32_t stage);

class IStageTitles;
// The stage titles port's part: the stage node's description line from the stage catalogue.
std::shared_ptr<IStageTitles> MakeCatalogueStageTitles();
