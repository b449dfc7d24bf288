/*
 * Builds the nodes of the world map from their records and draws them as squares cut from the map
 * image, placed by column and row. CreateStageSelectNode picks the class, copies the record's
 * values and then runs Init, because a stage lays out its badges from those values. Draw reads the
 * slot's progress flags and steps the node's own counter, so the speed of an animation follows the
 * number of Draw calls. DrawInfo writes its line at one fixed place and does not depend on Draw; a
 * stage takes its text from the stage titles port.
 */
#include "src/scenes/IStageSelectStageBase.h"

#include <cstdio>
#include <memory>

#include "src/scenes/StageSelectCanvas.h"
#include "src/shell/GamePorts.h"
#include "src/shell/SaveData.h"
#include "src/stage/CStageInfo.h"

namespace {

constexpr int kInfoX = 320;
constexpr int kInfoY = 470;
constexpr uint32_t kInfoColour = 0xFFFFFFFFu;
constexpr stRect2D kPlotSource{328, 0, 82, 70};
constexpr int32_t kGateFrames = 56;  // 7 frames of 8 draws
// Draws from the start of one marker hop to the next; the hop itself takes about 40 of them, and
// the marker rests for the others.
constexpr int32_t kHopPeriod = 220;
constexpr float kBadgeSize = 27.0f;
constexpr float kBadgeStep = 28.0f;

const char kNothingText[] = "なにもないよ。";

class CCatalogueStageTitles : public IStageTitles {
 public:
  // A stage listed but whose file was missing or refused has nothing to show.
  bool Find(int32_t world, int32_t stage, int32_t* number, const char** title) override {
    // The title handed out points into the catalogue entry's own string, so it is good only while
    // that entry stays unchanged.
    const CStageInfo* info = CStageInfoManager::GetInstance()->Find(world, stage);
    if (info == nullptr || !info->loaded) return false;
    *number = info->model.number;
    *title = info->model.titleAnsi.c_str();
    return true;
  }
};

// Counts 0 to 55 and wraps, so counter / 8 gives frames 0 to 6 and does not run past the last
// picture of the strip.
int32_t NextGateCounter(int32_t counter) {
  ++counter;
  return counter >= kGateFrames ? 0 : counter;
}

void Info(IStageSelectCanvas& canvas, const char* text) {
  canvas.Text(kMapInfoFont, text, kInfoX, kInfoY, kInfoColour);
}

}  // namespace

std::shared_ptr<IStageTitles> MakeCatalogueStageTitles() { return std::make_shared<CCatalogueStageTitles>(); }

int32_t StageSelectProgressIndex(int32_t world, int32_t stage) {
  // Without the limit on stage, world 1 stage 10 would give 20, the index that belongs to world 2
  // stage 0.
  if (world < 0 || stage < 0 || stage > 9) return -1;
  // Worked out in 64 bits so that a huge world number cannot overflow before the range check.
  // World 3 stage 4 gives 34.
  const int64_t index = static_cast<int64_t>(world) * 10 + stage;
  return index < kStageCount ? static_cast<int32_t>(index) : -1;
}

void IStageSelectStageBase::Put(IStageSelectCanvas& canvas, const stRect2D& source, const stRect2D& destination) {
  // A node that puts several squares in one Draw leaves only its final one here.
  lastSource = source;
  lastDestination = destination;
  canvas.Put(kMapImageSlot, source, destination, StageSelectWhite(alpha));
}

void CStageSelectAkichi::Draw(IStageSelectCanvas& canvas, const stSlotSave*) {
  if (visible) Put(canvas, kPlotSource, {CellX(), CellY(), 82, 70});
}

void CStageSelectAkichi::DrawInfo(IStageSelectCanvas& canvas) { Info(canvas, kNothingText); }

void CStageSelectHorizontalRoad::Draw(IStageSelectCanvas& canvas, const stSlotSave*) {
  if (visible) Put(canvas, {18, 70, 92, 20}, {CellX() - 5, CellY() + 25, 92, 20});
}

void CStageSelectVerticalRoad::Draw(IStageSelectCanvas& canvas, const stSlotSave*) {
  if (visible) Put(canvas, {0, 70, 18, 94}, {CellX() + 32, CellY() - 12, 18, 94});
}

void CStageSelectStage::Init() {
  // Emptied first, so that a second Init does not double the badges. The positions are fixed here,
  // and a later change of column or row needs Init again.
  badgeSources.clear();
  badgeDestinations.clear();
  // Only two to four players have a badge; other counts ask for nothing the sheet shows.
  if (playersNeeded >= 2 && playersNeeded <= 4)
    badgeSources.push_back({540.0f + kBadgeStep * static_cast<float>(playersNeeded), 71, kBadgeSize, kBadgeSize});
  // Only bits 0 to 3 have a picture; higher bits are ignored. A set of 5 (bits 0 and 2) cuts
  // badges at x 456 and 512.
  for (int k = 0; k < 4; ++k) {
    if (characterSet & (1 << k))
      badgeSources.push_back({456.0f + kBadgeStep * static_cast<float>(k), 71, kBadgeSize, kBadgeSize});
  }
  const float n = static_cast<float>(badgeSources.size());
  // Centres the row on the middle of the 82-wide cell. Two badges take 56 pixels, so they start 13
  // and 41 pixels from the cell's left edge.
  const float first = CellX() + 41.0f - (kBadgeStep * n) / 2.0f;
  for (size_t i = 0; i < badgeSources.size(); ++i)
    badgeDestinations.push_back({first + kBadgeStep * static_cast<float>(i), CellY() - 25.0f, kBadgeSize, kBadgeSize});
}

int32_t CStageSelectStage::ProgressFrame(const stSlotSave* slot) const {
  const int32_t index = StageSelectProgressIndex(world, stage);
  if (slot == nullptr || index < 0) return 0;
  const bool cleared = slot->cleared[index] != 0;
  const bool alt = slot->clearedAltGoal[index] != 0;
  const bool hole = slot->holeFound[index] != 0;
  if (cleared && alt) return 3;
  if (alt) return 2;
  // A stage without an alternative goal reaches the full frame 3 by being cleared with its hole
  // found. With an alternative goal it takes both goals, and the hole does not count.
  if (cleared) return (altExitDirection == 0 && hole) ? 3 : 1;
  return 0;
}

void CStageSelectStage::Draw(IStageSelectCanvas& canvas, const stSlotSave* slot) {
  if (!visible) return;
  const float x = CellX();
  const float y = CellY();
  Put(canvas, {82.0f * static_cast<float>(ProgressFrame(slot)), 0, 82, 70}, {x, y, 82, 70});
  if (marker == kMarkerMarked || marker == kMarkerGoal) {
    // The highlight's place depends on the marker's value: marked (1) cuts at x 492, goal (2) at x
    // 410.
    Put(canvas, {574.0f - 82.0f * static_cast<float>(marker), 0, 82, 70}, {x, y, 82, 70});
    if (++counter >= kHopPeriod) {
      counter = 0;
      // A negative speed moves the marker up. Adding 0.1 on each draw slows it, stops it about 19
      // pixels up and brings it down again.
      hopSpeed = -2.0f;
    }
    hopSpeed += 0.1f;
    hopOffset += hopSpeed;
    // Holds the marker on its resting place until the next hop. The speed keeps growing meanwhile,
    // which is harmless to the position and ends when the hop sets it anew.
    if (hopOffset >= 0.0f) hopOffset = 0.0f;
    Put(canvas, {marker == kMarkerGoal ? 18.0f : 52.0f, 115, 34, 49}, {x + 54, y - 19 + hopOffset, 34, 49});
  }
  const int32_t index = StageSelectProgressIndex(world, stage);
  if (slot != nullptr && index >= 0 && slot->holeFound[index] != 0)
    Put(canvas, {213, 128, 32, 35}, {x + 25, y + 10, 32, 35});
  for (size_t i = 0; i < badgeSources.size(); ++i) Put(canvas, badgeSources[i], badgeDestinations[i]);
}

void CStageSelectStage::DrawInfo(IStageSelectCanvas& canvas) {
  int32_t number = 0;
  const char* title = nullptr;
  // A stage the catalogue cannot show gets no line at all, not even its number.
  if (!GamePorts::StageTitles().Find(world, stage, &number, &title)) return;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(number));
  canvas.Text(kMapInfoFont, digits, kInfoX, kInfoY, kInfoColour);
  canvas.Text(kMapInfoFont, "：", kInfoX + 10, kInfoY, kInfoColour);
  canvas.Text(kMapInfoFont, title ? title : "", kInfoX + 30, kInfoY, kInfoColour);
}

void CStageSelectNextWorld::Draw(IStageSelectCanvas& canvas, const stSlotSave*) {
  if (!visible) return;
  // A hidden gate returns before this step, so its animation stands still until it is shown.
  counter = NextGateCounter(counter);
  Put(canvas, {85.0f * static_cast<float>(counter / 8), 259, 85, 95}, {CellX() - 2, CellY() - 13, 85, 95});
}

void CStageSelectNextWorld::DrawInfo(IStageSelectCanvas& canvas) {
  if (visible) Info(canvas, "次のワールドへ！");
}

void CStageSelectPreviousWorld::Draw(IStageSelectCanvas& canvas, const stSlotSave*) {
  // In the first world this cell looks and reads like an empty plot, and the counter is left
  // alone.
  if (IsFirstWorld()) {
    Put(canvas, kPlotSource, {CellX(), CellY(), 82, 70});
    return;
  }
  counter = NextGateCounter(counter);
  Put(canvas, {85.0f * static_cast<float>(counter / 8), 164, 85, 95}, {CellX() - 2, CellY() - 13, 85, 95});
}

void CStageSelectPreviousWorld::DrawInfo(IStageSelectCanvas& canvas) {
  Info(canvas, IsFirstWorld() ? kNothingText : "前のワールドへ");
}

void CStageSelectWorldSelect::Draw(IStageSelectCanvas& canvas, const stSlotSave*) {
  Put(canvas, {597, 164, 86, 90}, {CellX() - 2, CellY() - 35, 85, 102});
}

void CStageSelectWorldSelect::DrawInfo(IStageSelectCanvas& canvas) { Info(canvas, "ワールドセレクト☆"); }

StageSelectNodePtr CreateStageSelectNode(const stStageSelectNodeRecord& record) {
  StageSelectNodePtr node;
  switch (record.kind) {
    case kNodeNone:
      node = std::make_shared<CStageSelectNone>();
      break;
    case kNodeAkichi:
      node = std::make_shared<CStageSelectAkichi>();
      break;
    case kNodeHorizontalRoad:
      node = std::make_shared<CStageSelectHorizontalRoad>();
      break;
    case kNodeVerticalRoad:
      node = std::make_shared<CStageSelectVerticalRoad>();
      break;
    case kNodeStage:
      node = std::make_shared<CStageSelectStage>();
      break;
    case kNodeNextWorld:
      node = std::make_shared<CStageSelectNextWorld>();
      break;
    case kNodePreviousWorld:
      node = std::make_shared<CStageSelectPreviousWorld>();
      break;
    case kNodeWorldSelect:
      node = std::make_shared<CStageSelectWorldSelect>();
      break;
    default:
      // The caller must test for null before using the node.
      return nullptr;
  }
  node->world = record.world;
  node->stage = record.stage;
  node->column = record.column;
  node->row = record.row;
  node->exitDirection = record.exitDirection;
  node->altExitDirection = record.altExitDirection;
  node->playersNeeded = record.playersNeeded;
  node->characterSet = record.characterSet;
  node->marker = record.marker;
  node->visible = record.initiallyVisible != 0;
  node->alpha = 255;
  // Has to follow the assignments above: a stage's Init reads column, row, playersNeeded and
  // characterSet.
  node->Init();
  return node;
}
