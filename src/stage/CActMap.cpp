/*
 * Makes a map's tiles, side walls and kill zone, and keeps bodies out of them. Update switches a
 * tile by camera distance, renews its flags and registers its box with the callback of its class,
 * which is then called with a body's record and the terrain's. The solid and platform callbacks
 * compare the body's previous position with the box to pick a side, then MoveBody shifts the body
 * and reports an event. For players they first run a neighbour query, whose results
 * MarkCoveredSides leaves as flags on the tile until its next Update.
 */
#include "src/stage/CActMap.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "src/shell/StateHash.h"
#include "src/stage/CActMapFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"

namespace {

// Both ends of a range count, so a single chip is written as a pair such as {22, 22}.
bool InSet(int32_t chip, std::initializer_list<std::array<int32_t, 2>> ranges) {
  for (const auto& r : ranges)
    if (chip >= r[0] && chip <= r[1]) return true;
  return false;
}

bool IsPlatformChip(int32_t chip) {
  return InSet(chip, {{131, 134}, {147, 149}, {152, 152}, {177, 179}, {180, 191}, {200, 208}, {220, 228},
                      {237, 239}, {297, 299}});
}

bool IsDecorationChip(int32_t chip) {
  return InSet(chip, {{22, 22}, {27, 27}, {151, 151}, {197, 199}, {217, 219}, {257, 259}, {277, 279}, {317, 319},
                      {337, 339}});
}

// Chips drawn on layer 0, behind everything but the backgrounds.
bool IsBackChip(int32_t chip) {
  // Each chip here is also in the platform or the decoration set, so no solid tile goes to layer
  // 0.
  return InSet(chip, {{131, 134}, {151, 152}, {177, 179}, {197, 199}, {217, 219}, {237, 239}, {257, 259},
                      {277, 279}, {297, 299}, {317, 319}, {337, 339}});
}

// A range test: it relies on the body groups keeping consecutive values between these two.
bool IsBodyGroup(int32_t group) { return group >= kCollPlayerBody && group <= kCollActorBody; }

// The body of a tested record that a push-out may move: a body box (kCollPlayerBody..kCollActorBody) whose owner is not
// the terrain's and is not flagged to pass through terrain.
CActBase* PushableBody(const CCollision* tested, const CCollision* terrain) {
  if (!tested || !terrain || tested->shape != kShapeBox || !IsBodyGroup(tested->group)) return nullptr;
  CActBase* body = tested->owner;
  if (!body || body == terrain->owner || body->TestFlag(kFlagNoTerrain)) return nullptr;
  return body;
}

struct stExtents {
  float left, up, right, down;  // positive distances from the position
};

stExtents ExtentsOf(CActBase* body) {
  const float* r = body->GetBodyRect();
  return {-r[0], -r[1], r[2], r[3]};
}

// Moves the body, tells it, and rewrites its record so later terrain records see the corrected box.
void MoveBody(CCollision* tested, CActBase* body, const stExtents& e, float x, float y, int32_t event) {
  body->SetPosition(x, y);
  // The event goes out before the position is read back, so a body that moves itself in OnEvent
  // still gets a record matching where it ends up.
  if (event != 0) body->OnEvent(event);
  const float nx = body->GetX();
  const float ny = body->GetY();
  tested->a = CVector2(nx - e.left, ny - e.up);
  tested->b = CVector2(nx + e.right, ny + e.down);
}

// The covered-sides query of a tile, once a frame (flag 11).
void QueryCoveredSides(CActBase* tile) {
  // One query serves every player record that touches the tile this frame; Update clears this mark
  // along with the side flags.
  if (!tile || tile->TestFlag(kFlagPushedOut)) return;
  if (CIngameCollManager* coll = CIngameCollManager::GetInstance()) {
    const float* s = tile->GetSubRect();
    const float x = tile->GetX();
    const float y = tile->GetY();
    coll->QueryBox(tile, x + s[0], y + s[1], x + s[2], y + s[3]);
  }
  tile->SetFlag(kFlagPushedOut);
}

std::array<stAnimEntry, CActMap::kGridChips> BuildAnimTable() {
  std::array<stAnimEntry, CActMap::kGridChips> table{};
  for (int32_t chip = 0; chip < CActMap::kGridChips; ++chip) {
    // The stage sheets hold chips 1..59 from the top-left cell; the common sheet is laid out by number,
    // 20 cells a row. Chip 0 (never drawn) points at an empty cell.
    int32_t column, row;
    if (chip == 0) {
      column = 7, row = 4;
    } else if (chip < 60) {
      // Chip 45 is the 45th cell: column 4, row 2, so its picture starts at (160, 80). From 60 on
      // the number itself is the cell: chip 131 is column 11, row 6, at (440, 240).
      column = (chip - 1) % 20, row = (chip - 1) / 20;
    } else {
      column = chip % 20, row = chip / 20;
    }
    stAnimEntry& e = table[chip];
    e.number = static_cast<int16_t>(chip);
    e.frameCount = 1;
    e.sourceX = static_cast<float>(column * 40);
    e.sourceY = static_cast<float>(row * 40);
    e.duration = 1.0f;
    e.pivotX = 20.0f;
    e.pivotY = 20.0f;
    e.cellWidth = 40.0f;
    e.cellHeight = 40.0f;
    e.drawWidth = 40.0f;
    e.drawHeight = 40.0f;
    e.depth = CActMap::kEntryDepth;
    e.loop = 1;
  }
  return table;
}

std::shared_ptr<CSpriteAct> MakeSprite(int32_t chip) {
  auto sprite = std::make_shared<CSpriteAct>();
  if (chip >= 0 && chip < 60) {
    sprite->SetImage(CActMap::kStageSheetSlot);
  } else if (chip >= 60 && chip < CActMap::kGridChips) {
    sprite->SetImage(CActMap::kCommonSheetSlot);
  }
  sprite->SetTable(CActMap::AnimTable(), CActMap::kGridChips);
  sprite->SetEntry(chip);
  sprite->SetDepthOffset(CActMap::kSpriteDepth);
  sprite->Update(0.0f);
  if (IsBackChip(chip)) sprite->SetLayer(0);
  return sprite;
}

}  // namespace

const stAnimEntry* CActMap::AnimTable() {
  // Built on the first call and shared by all tile sprites; the pointer stays valid until the
  // program ends.
  static const std::array<stAnimEntry, kGridChips> table = BuildAnimTable();
  return table.data();
}

int32_t CActMap::ClassOfChip(int32_t chip) {
  if (IsPlatformChip(chip)) return kPlatformClass;
  if (IsDecorationChip(chip)) return kDecorationClass;
  return kSolidClass;
}

void (*CActMap::CallbackOfClass(int32_t tileClass))(CCollision*, CCollision*) {
  switch (tileClass) {
    case kSolidClass:
      return &PushOutOfSolid;
    case kPlatformClass:
      return &LandOnPlatform;
    case kSideWallClass:
      return &PushOutOfWall;
    case kKillZoneClass:
      return &TouchKillZone;
    default:
      return nullptr;
  }
}

void CActMap::Update() {
  // Walls and the kill zone reach far beyond their position, so its distance from the camera says
  // nothing about whether they are needed.
  if (tileClass_ == kSideWallClass || tileClass_ == kKillZoneClass) {
    active_ = 1;
  } else {
    CCameraObject* camera = CCameraObject::GetInstance();
    const float dx = std::fabs(position_.x - camera->GetLookAtX());
    const float dy = std::fabs(position_.y - camera->GetLookAtY());
    if (active_) {
      // Between the two limits the state is kept: at 1600 units an active tile stays active and an
      // inactive one stays inactive.
      if (dx > kDeactivateDistance || dy > kDeactivateDistance) active_ = 0;
    } else if (dx <= kActivateDistance && dy <= kActivateDistance) {
      active_ = 1;
    }
  }
  // Comes before the activity test, so an inactive tile keeps no terrain or covered-side flags
  // from its last active frame.
  ClearFlags();
  if (!active_) return;
  if (tileClass_ == kPlatformClass) {
    SetFlag(kFlagNoArm);
    SetFlag(kFlagNoPlayerShot);
    SetFlag(kFlagTerrain);
    // Makes MarkCoveredSides skip platforms: a platform beside or above a solid tile does not
    // cover that tile's side.
    SetFlag(kFlagNoNeighbour);
  } else if (tileClass_ == kSolidClass) {
    SetFlag(kFlagTerrain);
  }
  oldPosition_ = position_;
  // Decoration has no callback and so registers no box, but its sprite still steps below.
  if (auto callback = CallbackOfClass(tileClass_)) {
    if (CIngameCollManager* coll = CIngameCollManager::GetInstance()) {
      coll->AddSolidBox(this, callback, position_.x + bodyRect_[0], position_.y + bodyRect_[1],
                        position_.x + bodyRect_[2], position_.y + bodyRect_[3]);
    }
  }
  if (sprite_) sprite_->Step();
}

bool CActMap::IsOnScreen() {
  CCameraObject* camera = CCameraObject::GetInstance();
  const float vx = camera->GetX();
  const float vy = camera->GetY();
  // Touching edges do not count: a tile centred 20 units left of the view ends exactly at its edge
  // and is not drawn.
  return position_.x + bodyRect_[0] < vx + camera->GetViewWidth() && position_.x + bodyRect_[2] > vx &&
         position_.y + bodyRect_[1] < vy + camera->GetViewHeight() && position_.y + bodyRect_[3] > vy;
}

void CActMap::Draw() {
  if (!active_ || !sprite_ || !IsOnScreen()) return;
  CCameraObject* camera = CCameraObject::GetInstance();
  sprite_->SetScreenPosition(position_.x - camera->GetX(), position_.y - camera->GetY());
  sprite_->Draw();
}

void CActMap::ResetPosition() {
  position_ = homePosition_;
  oldPosition_ = homePosition_;
}

void CActMap::HashState(CStateHash& hash) const {
  CActBase::HashState(hash);
  hash.AddValue(tileClass_);
  hash.AddValue(active_);
  // A missing sprite adds 0, so the same number of values is hashed either way.
  hash.AddValue(sprite_ ? sprite_->GetTime() : 0.0f);
}

void CActMap::DumpState(std::string* out) const {
  CActBase::DumpState(out);
  // The longest text is 7 + 11 + 8 + 11 characters plus the terminator, 38 bytes.
  char text[48];
  std::snprintf(text, sizeof text, " class %d active %d", tileClass_, active_);
  *out += text;
}

std::shared_ptr<CActMap> CActMap::Make(int32_t id, int32_t tileClass, float x, float y, float left, float up,
                                       float right, float down) {
  auto chip = std::make_shared<CActMap>();
  chip->SetKind(kActorMap);
  chip->SetId(id);
  chip->SetPosition(x, y);
  chip->SetOldPosition(x, y);
  chip->SetHomePosition(x, y);
  chip->SetTileClass(tileClass);
  chip->SetBodyRect(left, up, right, down);
  chip->sprite_ = MakeSprite(id);
  return chip;
}

std::shared_ptr<CActBase> CActMap::Create(int32_t chip, float x, float y) {
  // The position is the middle of a wall 2080 wide: placed at x = -1040, its right face is at 0.
  if (chip == kSideWallId) return Make(chip, kSideWallClass, x, y, -1040.0f, -65536.0f, 1040.0f, 65536.0f);
  if (chip == kKillZoneId) return Make(chip, kKillZoneClass, x, y, -65536.0f, 0.0f, 65536.0f, 65536.0f);
  if (chip < 0 || chip >= kGridChips) return nullptr;
  // The position is the tile's centre: corner (400, 200) gives (420, 220) and a box from 400 to
  // 440 and 200 to 240. MarkCoveredSides relies on this when it compares positions.
  std::shared_ptr<CActMap> tile = Make(chip, ClassOfChip(chip), x + 20.0f, y + 20.0f, -20.0f, -20.0f, 20.0f, 20.0f);
  // The neighbour query's box, 10 units past the tile at the sides and 50 above and below. For a
  // tile centred at y = 220 it starts at 150, so it also reaches a tile two rows up, which spans
  // 120 to 160.
  tile->SetSubRect(-30.0f, -70.0f, 30.0f, 70.0f);
  tile->active_ = 0;
  return tile;
}

// Once this has run the factory's table is no longer empty, so CActMapFactory::Create stops making
// plain tiles.
void CActMap::RegisterEntries() {
  CActMapFactory::Table& table = CActMapFactory::Entries();
  table.RegisterRange(0, kGridChips - 1, &CActMap::Create);
  table.Register(kSideWallId, &CActMap::Create);
  table.Register(kKillZoneId, &CActMap::Create);
}

// Here the position stays at the corner and the rectangle runs from 0 to 40, unlike the centred
// tiles of Create.
std::shared_ptr<CActBase> CActMap::MakePlainTile(int32_t chip, float x, float y) {
  std::shared_ptr<CActMap> tile = Make(chip, 0, x, y, 0.0f, 0.0f, kTileSize, kTileSize);
  tile->SetFlag(kFlagTerrain);
  return tile;
}

// --- terrain callbacks ----------------------------------------------------------------------------------

void CActMap::PushOutOfSolid(CCollision* tested, CCollision* terrain) {
  CActBase* body = PushableBody(tested, terrain);
  if (!body) return;
  CActBase* tile = terrain->owner;
  const bool player = tested->group == kCollPlayerBody;
  if (player) QueryCoveredSides(tile);
  const auto lacks = [tile](uint32_t flag) { return !tile->TestFlag(flag); };
  const stExtents e = ExtentsOf(body);
  const float ox = body->GetOldX();
  const float oy = body->GetOldY();
  const float x = body->GetX();
  const float y = body->GetY();
  const CVector2 b1 = tested->a, b2 = tested->b;
  const CVector2 t1 = terrain->a, t2 = terrain->b;
  // With the tile's top at 200 and 30 units from position to feet, a previous y of 174 puts the
  // feet at 204, within 205: the body lands at y = 170.
  if (oy + e.down <= t1.y + 5.0f && (!player || lacks(kFlagSolidAbove))) {
    MoveBody(tested, body, e, x, t1.y - e.down, kEventLanded);
  } else if (ox + e.right <= t1.x + 5.0f && (!player || lacks(kFlagSolidLeft))) {
    MoveBody(tested, body, e, t1.x - e.right, y, kEventPushedSide);
  } else if (ox - e.left >= t2.x - 5.0f && (!player || lacks(kFlagSolidRight))) {
    MoveBody(tested, body, e, t2.x + e.left, y, kEventPushedSide);
  } else if (oy - e.up >= t2.y) {
    // A rising body that clips a corner by 5 units or less slips past it, with no event and its
    // height kept, instead of bumping its head. With the tile's left edge at 400, a right edge at
    // 403 is moved back to 400.
    if (b2.x <= t1.x + 5.0f && lacks(kFlagSolidLeft)) {
      MoveBody(tested, body, e, t1.x - e.right, y, 0);
    } else if (b1.x >= t2.x - 5.0f && lacks(kFlagSolidRight)) {
      MoveBody(tested, body, e, t2.x + e.left, y, 0);
    } else if (!player || lacks(kFlagSolidBelow)) {
      MoveBody(tested, body, e, x, t2.y + e.up, kEventCeiling);
    }
  } else if (player && tile->TestFlag(kFlagAppearing) && x > t1.x && x < t2.x && y > t1.y && y < t2.y) {
    // Reached when no side could take the player, whose position lies strictly inside a tile that
    // is appearing.
    body->OnEvent(kEventKilled);
  }
}

// Only the previous feet height counts, which makes the platform one-way: with its top at 200,
// feet last at 205 land and feet last at 206 pass through.
void CActMap::LandOnPlatform(CCollision* tested, CCollision* terrain) {
  CActBase* body = PushableBody(tested, terrain);
  if (!body || body->TestFlag(kFlagNoPlatform)) return;
  CActBase* tile = terrain->owner;
  const bool player = tested->group == kCollPlayerBody;
  if (player) QueryCoveredSides(tile);
  const stExtents e = ExtentsOf(body);
  if (body->GetOldY() + e.down <= terrain->a.y + 5.0f && (!player || !tile->TestFlag(kFlagSolidAbove))) {
    MoveBody(tested, body, e, body->GetX(), terrain->a.y - e.down, kEventLanded);
  }
}

// Goes by the wall's middle, not the previous position, so a body deep inside still leaves by the
// side it is on. For a wall from -2080 to 0, a body whose left edge is at -5 and 20 units from its
// position is put at x = 20.
void CActMap::PushOutOfWall(CCollision* tested, CCollision* terrain) {
  CActBase* body = PushableBody(tested, terrain);
  if (!body) return;
  const stExtents e = ExtentsOf(body);
  const float centre = (terrain->a.x + terrain->b.x) / 2.0f;
  if (centre > tested->b.x) {
    MoveBody(tested, body, e, terrain->a.x - e.right, body->GetY(), kEventPushedSide);
  } else if (centre < tested->a.x) {
    MoveBody(tested, body, e, terrain->b.x + e.left, body->GetY(), kEventPushedSide);
  }
}

// Does not go through PushableBody, so bodies flagged to pass through terrain are killed as well.
void CActMap::TouchKillZone(CCollision* tested, CCollision* terrain) {
  if (!tested || !terrain || tested->shape != kShapeBox || !IsBodyGroup(tested->group)) return;
  if (tested->owner && tested->owner != terrain->owner) tested->owner->OnEvent(kEventKilled);
}

void CActMap::MarkCoveredSides(CCollision* neighbour, CCollision* query) {
  if (!neighbour || !query || neighbour->shape != kShapeBox || !neighbour->IsSolid()) return;
  CActBase* other = neighbour->owner;
  CActBase* tile = query->owner;
  if (!other || !tile || other == tile) return;
  if (!other->TestFlag(kFlagTerrain) || other->TestFlag(kFlagNoNeighbour)) return;
  const float px = tile->GetX(), py = tile->GetY();
  const float qx = other->GetX(), qy = other->GetY();
  // Half a tile of tolerance separates straight neighbours from diagonal ones. For a tile at (420,
  // 220), one at (420, 180) covers the top, while one at (460, 180) shares neither column nor row
  // and marks nothing.
  const bool sameColumn = qx > px - 20.0f && qx < px + 20.0f;
  const bool sameRow = qy > py - 20.0f && qy < py + 20.0f;
  if (qy < py - 20.0f && sameColumn) {
    tile->SetFlag(kFlagSolidAbove);
  } else if (qy > py + 20.0f && sameColumn) {
    tile->SetFlag(kFlagSolidBelow);
  } else if (qx < px - 20.0f && sameRow) {
    tile->SetFlag(kFlagSolidLeft);
  } else if (qx > px + 20.0f && sameRow) {
    tile->SetFlag(kFlagSolidRight);
  }
}
