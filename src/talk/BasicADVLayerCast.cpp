// The cast of a talk scene: registered characters, who stands where with which face, who speaks, the
// image cache and the portraits.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/VeskLog.h"
#include "src/talk/ADVAllocator.h"
#include "src/talk/BasicADVLayer.h"
#include "src/talk/CharaSettings.h"
#include "src/talk/IDrawPhysicalLayer.h"

namespace {

constexpr uint32_t kOpaque = 0xFFFFFFFFu;

// Makes cache keys only: "bg\a.png" and "bg/a.png" share one entry, while spellings that differ in
// case stay apart.
std::string NormalisedPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Being noreturn, it lets callers use the placement right after their null test.
[[noreturn]] void ThrowNotPlaced(const std::string& name) { throw CScriptError("キャラが設置されていません: " + name); }

// The face's cell of a graphic: column and row in its sheet. False when the face is not the graphic's
// or the graphic has no cells a row to cut by.
// Worked in long long: a character's numbers are taken as its file gives them, up to the ints' ends.
template <class Graphic>
bool FaceCell(const Graphic& g, int face, long long* column, long long* row) {
  // Guards the division and remainder below against zero.
  if (g.sideFaceCount <= 0) return false;
  // With firstFace 10 and 4 cells a row, face 17 gives k = 7, so column 3, row 1. The range of k
  // is not tested here; BuildPortrait picks its graphic through Covers first.
  const long long k = static_cast<long long>(face) - g.firstFace;
  *column = k % g.sideFaceCount;
  *row = k / g.sideFaceCount;
  return true;
}

// A graphic with firstFace 10 and 8 faces covers 10 to 17; a count of 0 or less covers nothing.
// The widening keeps the subtraction from overflowing.
bool Covers(const ICharaGraphicData& g, int face) {
  const long long k = static_cast<long long>(face) - g.GetFirstFace();
  return k >= 0 && k < g.GetFaceCount();
}

// A portrait that also owns its graphic: the canvas it draws stays alive as long as anyone (the draw
// layer, a script) holds the portrait, even when the character is registered anew meanwhile.
struct stPortraitHold {
  std::shared_ptr<ImageDrawObject> portrait;
  std::shared_ptr<ICharaGraphicData> graphic;
};

// Runs just before each draw of a new-format portrait. The first time, it composes the portrait's face
// into the graphic's canvas unless the canvas shows it already; later, it composes the face the canvas
// last showed again when a device reset has emptied the canvas. It arms itself again while the portrait
// lives, and does nothing once the graphic is gone.
class CFaceComposer {
 public:
  CFaceComposer(std::weak_ptr<stNewFormatCharaGraphicData> graphic, std::shared_ptr<IDrawPhysicalLayer> draw,
                std::weak_ptr<ImageDrawObject> portrait, int face)
      : graphic_(std::move(graphic)), draw_(std::move(draw)), portrait_(std::move(portrait)), face_(face) {}

  void operator()() {
    const std::shared_ptr<stNewFormatCharaGraphicData> g = graphic_.lock();
    // Returning here without arming again ends the chain of one-shots.
    if (!g || !draw_) return;
    // Portraits of one graphic share its canvas. If one asks for face 2 and a later one for face
    // 5, the canvas ends at 5 and the first then accepts 5; insisting on its own face would make
    // the two recompose at every draw.
    const int want = first_ ? face_ : g->composedFace;
    if (want < 0 || (g->composedFace == want && draw_->IsComposedKept(g->canvas))) {
      first_ = false;
    } else if (Compose(*g, want)) {
      // On failure first_ stays true, so the next draw still tries this portrait's own face. The
      // flag has to be settled before SetOneShot below, which is given a copy of this object.
      first_ = false;
    }
    // A canvas that could not be drawn into is tried again at the next draw.
    if (const std::shared_ptr<ImageDrawObject> portrait = portrait_.lock()) portrait->SetOneShot(*this);
  }

 private:
  // Draws the body over the canvas, then the face cell on top of it. Returns false without
  // touching the canvas when the face has no cell.
  bool Compose(stNewFormatCharaGraphicData& g, int face) const {
    long long column = 0, row = 0;
    if (!FaceCell(g, face, &column, &row)) return false;
    IDrawPhysicalLayer& draw = *draw_;
    const bool composed = draw.Compose(g.canvas, [&] {
      // An image that failed to load draws nothing (an untextured quad would paint the canvas white).
      const CADVRect body(0, 0, float(g.width), float(g.height));
      if (g.image != nullptr) draw.Draw(g.image, body, body, kOpaque, false);
      // Cells in a face sheet have a one-pixel line before and between them: at a face width of
      // 100, column 2 starts at 101 * 2 + 1 = 203. The 1LL keeps the sum in long long until it
      // becomes a float.
      const CADVRect cell(float((g.faceWidth + 1LL) * column + 1), float((g.faceHeight + 1LL) * row + 1),
                          float(g.faceWidth), float(g.faceHeight));
      const CADVRect spot(float(g.faceX), float(g.faceY), float(g.faceWidth), float(g.faceHeight));
      if (g.faceImage != nullptr) draw.Draw(g.faceImage, spot, cell, kOpaque, false);
    });
    // Recorded only after success, otherwise the caller would take the canvas as up to date and
    // not retry.
    if (composed) g.composedFace = face;
    return composed;
  }

  // Weak, so a waiting composer does not keep a replaced character's canvas alive.
  std::weak_ptr<stNewFormatCharaGraphicData> graphic_;
  std::shared_ptr<IDrawPhysicalLayer> draw_;
  // Weak because the portrait holds this composer as its one-shot; a shared pointer would make a
  // cycle and neither would be freed.
  std::weak_ptr<ImageDrawObject> portrait_;
  int face_;
  bool first_ = true;
};

}  // namespace

// Only the canvas is released here. The body and face images come from FindImage and belong to the
// image cache.
stNewFormatCharaGraphicData::~stNewFormatCharaGraphicData() {
  if (canvas != nullptr && owner) owner->ReleaseTexture(canvas);
}

BasicADVLayer::CImageCache::~CImageCache() {
  if (!draw_) return;
  for (auto& entry : images_) {
    // A null entry records a load that gave no texture, so there is nothing to release.
    if (entry.second != nullptr) draw_->ReleaseTexture(entry.second);
  }
}

CTexture* BasicADVLayer::CImageCache::Find(const std::string& path) {
  const std::string key = NormalisedPath(path);
  auto it = images_.find(key);
  if (it != images_.end()) return it->second;
  // The path is loaded as the caller spelt it; the normalised form serves only as the key. A null
  // result is stored as well, so a failed load is not tried again for that key.
  CTexture* texture = draw_ ? draw_->LoadTexture(path.c_str()) : nullptr;
  images_.emplace(key, texture);
  return texture;
}

// ---- registration ---------------------------------------------------------------------------------------

const std::vector<std::string>& BasicADVLayer::ScriptApiGlobals() {
  static const std::vector<std::string> names{"eDir",        "CADVPoint",       "CADVRect", "DrawEffect",
                                              "IDrawObject", "ImageDrawObject", "ADV",      "g_ADVObject"};
  return names;
}

// A name is free when its global is nil or already holds the name itself as a string. The second
// case is what RegisterChara leaves behind, and it is what allows a character to be registered
// again.
bool BasicADVLayer::IsCharaGlobalFree(lua_State* L, const std::string& name) {
  if (!lua_checkstack(L, 2)) return false;
  lua_pushlstring(L, name.data(), name.size());
  // The raw read runs no metamethod of the globals table. It replaces the key with the value, so
  // one pop is enough at the end.
  lua_rawget(L, LUA_GLOBALSINDEX);
  bool vacant = lua_isnil(L, -1);
  // The type test keeps a number from matching: a global holding the number 12 does not make the
  // name "12" free.
  if (!vacant && lua_type(L, -1) == LUA_TSTRING) {
    size_t length = 0;
    const char* value = lua_tolstring(L, -1, &length);
    vacant = std::string(value, length) == name;
  }
  lua_pop(L, 1);
  return vacant;
}

// Builds the whole record aside and stores it last. Bad settings and a taken name are logged
// rather than thrown, and any earlier registration under the name then stays as it was.
void BasicADVLayer::RegisterChara(const std::string& name, const std::string& displayName, const std::string& folder) {
  CheckTextSize("the display name", displayName.size());
  const CharaSettings::Result settings = CharaSettings::Read(name, displayName, folder, ScriptApiGlobals());
  for (const std::string& warning : settings.warnings) VeskLog::WriteError("regChara: %s", warning.c_str());
  if (!settings.ok) {
    VeskLog::WriteError("regChara: %s", settings.error.c_str());
    return;
  }
  // Checked before any image is loaded, so a refused character leaves nothing behind.
  lua_State* L = host_.GetState();
  if (L != nullptr && !IsCharaGlobalFree(L, name)) {
    VeskLog::WriteError("regChara: character name \"%s\" is taken by a script global", name.c_str());
    return;
  }

  stCharaRecord record;
  record.name = settings.chara.name;
  record.displayName = settings.chara.displayName;
  record.newFormat = settings.chara.newFormat;
  for (const stCharaGraphicSettings& s : settings.chara.graphics) {
    if (record.newFormat) {
      auto g = std::make_shared<stNewFormatCharaGraphicData>();
      g->image = FindImage(s.image);
      g->faceImage = FindImage(s.faceImage);
      g->width = s.width;
      g->height = s.height;
      g->sideFaceCount = s.sideFaceNum;
      g->centerX = s.centerX;
      g->faceCount = s.faceNum;
      g->firstFace = s.firstFace;
      g->faceX = s.faceX;
      g->faceY = s.faceY;
      g->faceWidth = s.faceWidth;
      g->faceHeight = s.faceHeight;
      g->owner = draw_;
      // The canvas belongs to this graphic, unlike the cached images. Without a draw layer object
      // it stays null and BuildFacePortrait arms no composer.
      g->canvas = draw_ ? draw_->CreateRenderTarget(s.canvasWidth, s.canvasHeight) : nullptr;
      // Marks the new canvas as showing no face yet.
      g->composedFace = -1;
      record.graphics.push_back(std::move(g));
    } else {
      auto g = std::make_shared<stOldFormatCharaGraphicData>();
      g->image = FindImage(s.image);
      g->width = s.width;
      g->height = s.height;
      g->sideFaceCount = s.sideFaceNum;
      g->centerX = s.centerX;
      g->faceCount = s.faceNum;
      g->firstFace = s.firstFace;
      record.graphics.push_back(std::move(g));
    }
  }
  // Registering a name again replaces its record. Old graphics live on only as long as a portrait
  // built from them is held.
  charas_[name] = std::move(record);

  // Sets a global named after the character to its own name, so a script can write the bare name
  // where a string is wanted. The two slots are for key and value, and lua_rawset pops both.
  if (L != nullptr && lua_checkstack(L, 2)) {
    lua_pushlstring(L, name.data(), name.size());
    lua_pushlstring(L, name.data(), name.size());
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
}

// ---- placements -----------------------------------------------------------------------------------------

int BasicADVLayer::PlacedPosition(const std::string& name) const {
  const stCharaPlacement* own = FindPlacement(name);
  if (own == nullptr) ThrowNotPlaced(name);
  return own->position;
}

// Throws when there is no draw layer too, so code that has passed this check uses drawLayer_
// without testing it again.
void BasicADVLayer::CheckPosition(int position) const {
  if (drawLayer_ == nullptr || !drawLayer_->IsValidPosition(position)) {
    throw CScriptError("ポジション番号が不正です: " + std::to_string(position));
  }
}

// Keeps the rules of the list: one placement per position, one per name, and at most one active.
// It only changes the list; telling the draw layer is the caller's task. The argument must not
// refer into placements_, since the erase moves or destroys elements.
void BasicADVLayer::StorePlacement(const stCharaPlacement& placement) {
  placements_.erase(std::remove_if(placements_.begin(), placements_.end(),
                                   [&](const stCharaPlacement& p) {
                                     return p.position == placement.position || p.name == placement.name;
                                   }),
                    placements_.end());
  if (placement.active) {
    for (stCharaPlacement& p : placements_) p.active = false;
  }
  placements_.push_back(placement);
}

// Makes the character the single active one, placing it if needed. The steps are to step the
// former active one back, remove this character where its position, face or mirror differs, clear
// anyone else from the target, store the placement, then tell the draw layer.
void BasicADVLayer::ActivateChara(const std::string& name, std::optional<int> position, std::optional<int> face) {
  const int pos = position ? *position : PlacedPosition(name);
  CheckPosition(pos);
  const stCharaPlacement* there = FindPlacementAt(pos);
  // Without a given face, the one now shown at the position is the default, whoever stands there;
  // an empty position gives 0.
  const int f = face ? *face : (there != nullptr ? there->face : 0);
  const bool mirror = GetMirror(pos);
  const bool selfThere = there != nullptr && there->name == name;
  // A copy, because the calls below change placements_ and would leave a pointer into it dangling.
  // For the same reason "there" is not used after this point.
  const std::optional<stCharaPlacement> own =
      FindPlacement(name) != nullptr ? std::optional<stCharaPlacement>(*FindPlacement(name)) : std::nullopt;

  // "changed" means there is something to store; "replaced" means the old portrait is gone or
  // never existed, so PutChara is needed instead of a mere state change.
  bool changed = !own, replaced = !own;
  if (const stCharaPlacement* active = FindActivePlacement()) {
    if (active->position != pos) {
      // The name is copied because InactivateChara may erase the element it lives in and still
      // goes on using the name.
      const std::string activeName = active->name;
      // false ignores a mirror flag changed meanwhile, so stepping back does not rebuild the
      // portrait.
      InactivateChara(activeName, std::nullopt, std::nullopt, false);
      changed = true;
    }
  } else {
    changed = true;
  }
  if (own && (own->position != pos || own->face != f || own->mirror != mirror)) {
    RemoveChara(name);
    changed = replaced = true;
  }
  if (const stCharaPlacement* other = FindPlacementAt(pos); other != nullptr && other->name != name) {
    const std::string otherName = other->name;
    RemoveChara(otherName);
    changed = true;
  }
  // Reached when the character is already active here with the same face and mirror; the draw
  // layer is then left undisturbed.
  if (!changed) return;
  // A placement that keeps its portrait keeps the face and mirror the portrait shows.
  stCharaPlacement placement{pos, name, selfThere && face ? f : 0, mirror, true};
  if (!replaced) {
    placement.face = own->face;
    placement.mirror = own->mirror;
  }
  // Stored before the draw layer is told, because BuildPortrait looks the face and mirror up in
  // this list by position.
  StorePlacement(placement);
  if (selfThere && !replaced) {
    drawLayer_->ActivateChara(pos);
  } else {
    drawLayer_->PutChara(pos, true);
  }
}

// Mirrors ActivateChara for the stepped-back state, and likewise places a character that is not on
// stage yet when a position is given. With compareMirror false, a differing mirror flag alone does
// not cause a rebuild.
void BasicADVLayer::InactivateChara(const std::string& name, std::optional<int> position, std::optional<int> face,
                                    bool compareMirror) {
  const int pos = position ? *position : PlacedPosition(name);
  CheckPosition(pos);
  const stCharaPlacement* there = FindPlacementAt(pos);
  const int f = face ? *face : (there != nullptr ? there->face : 0);
  const bool mirror = GetMirror(pos);
  const bool selfThere = there != nullptr && there->name == name;
  const std::optional<stCharaPlacement> own =
      FindPlacement(name) != nullptr ? std::optional<stCharaPlacement>(*FindPlacement(name)) : std::nullopt;

  bool changed = !own, replaced = !own;
  if (own && (own->position != pos || own->face != f || (compareMirror && own->mirror != mirror))) {
    RemoveChara(name);
    changed = replaced = true;
  }
  if (const stCharaPlacement* other = FindPlacementAt(pos); other != nullptr && other->name != name) {
    const std::string otherName = other->name;
    RemoveChara(otherName);
    changed = replaced = true;
  }
  // A character that stays as it is needs work only if it is active now; one already inactive
  // falls through to the return.
  if (const stCharaPlacement* now = FindPlacementAt(pos); now != nullptr && now->active) changed = true;
  if (!changed) return;
  stCharaPlacement placement{pos, name, selfThere && face ? f : 0, mirror, false};
  // Matters when compareMirror is false: the flag of the position may have changed, yet the
  // portrait still shows the old one.
  if (!replaced) {
    placement.face = own->face;
    placement.mirror = own->mirror;
  }
  StorePlacement(placement);
  if (selfThere && !replaced) {
    drawLayer_->InactivateChara(pos);
  } else {
    drawLayer_->PutChara(pos, false);
  }
}

// A name that is not placed is ignored. The position is saved first because the erase invalidates
// the iterator.
void BasicADVLayer::RemoveChara(const std::string& name) {
  auto it =
      std::find_if(placements_.begin(), placements_.end(), [&](const stCharaPlacement& p) { return p.name == name; });
  if (it == placements_.end()) return;
  const int position = it->position;
  placements_.erase(it);
  if (drawLayer_) drawLayer_->DeleteChara(position);
}

void BasicADVLayer::RemoveAllCharas() {
  // The list is emptied before the draw layer is called, so look-ups made meanwhile find nobody.
  // The clear is needed because a moved-from vector has no promised content.
  const std::vector<stCharaPlacement> placed = std::move(placements_);
  placements_.clear();
  if (!drawLayer_) return;
  for (const stCharaPlacement& p : placed) drawLayer_->DeleteChara(p.position);
}

// Activates the speaker, records the line in the history, then shows it. The speaker has to be
// placed already, or a script error is thrown.
void BasicADVLayer::ShowSpeakerMessage(const std::string& name, const std::string& text, int voice,
                                       std::optional<int> face) {
  CheckTextSize("the message", text.size());
  const stCharaPlacement* own = FindPlacement(name);
  if (own == nullptr) ThrowNotPlaced(name);
  // Read before ActivateChara, which may erase the placement that own points to.
  const int f = face ? *face : own->face;
  ActivateChara(name, std::nullopt, f);
  const int position = PlacedPosition(name);

  stHistoryRecord record;
  const stCharaRecord* chara = FindChara(name);
  record.displayName = chara != nullptr ? chara->displayName : std::string();
  record.name = name;
  record.text = text;
  record.face = f;
  // drawLayer_ needs no test here: ActivateChara has passed CheckPosition, which throws without
  // one.
  record.rightSide = drawLayer_->IsRightPosition(position) ? 1 : 0;
  record.voice = voice;
  AddHistory(std::move(record));

  int minimumReveal = 0;
  // A voiced line asks for the voice's length plus the trail: 120 and 30 give 150. The sum is not
  // let below 0, and holding skip drops the minimum altogether.
  if (!skipHeld_ && voice >= 0) minimumReveal = std::max(0, GetVoiceLength(name, voice) + param_.voiceTrail);
  drawLayer_->ShowMessage(position, text, f, minimumReveal);
}

// Nobody speaks, so the active character is stepped back first. The optional number goes to
// ShowMessage in the place of the position, with 0 as the default.
void BasicADVLayer::ShowNarration(const std::string& text, std::optional<int> number) {
  CheckTextSize("the message", text.size());
  if (const stCharaPlacement* active = FindActivePlacement()) {
    const std::string activeName = active->name;
    InactivateChara(activeName, std::nullopt, std::nullopt, true);
  }
  if (drawLayer_) drawLayer_->ShowMessage(number.value_or(0), text, 0, 0);
}

// The flag belongs to the position, not the character, and nothing is redrawn here. The next
// ActivateChara for a character standing there sees the difference and places it anew.
void BasicADVLayer::SetMirror(int position, bool flag) { mirrors_[position] = flag; }
bool BasicADVLayer::GetMirror(int position) { return mirrors_[position]; }

CTexture* BasicADVLayer::FindImage(const std::string& path) {
  // Needs to be a named local: it lasts until the function returns and so spans the load, where a
  // temporary would end at once.
  CScriptHost::CWatchdogPause pause(host_);
  return imageCache_.Find(path);
}

// ---- portraits ------------------------------------------------------------------------------------------

DrawObjectPtr BasicADVLayer::BuildPortrait(int position, const CADVPoint& point, bool mirror) {
  const stCharaPlacement* placement = FindPlacementAt(position);
  if (placement == nullptr) return nullptr;
  const stCharaRecord* chara = FindChara(placement->name);
  const int f = placement->face;
  std::shared_ptr<ICharaGraphicData> graphic;
  if (chara != nullptr) {
    for (const auto& g : chara->graphics) {
      if (g && Covers(*g, f)) {
        graphic = g;
        break;
      }
    }
  }
  if (!graphic) return MakeADV<NullDrawObject>();

  if (auto g = std::dynamic_pointer_cast<stNewFormatCharaGraphicData>(graphic)) {
    return BuildFacePortrait(g, f, point, mirror);
  }
  // The cast holds because RegisterChara stores just two kinds of graphic and the other has
  // returned above.
  const auto& g = static_cast<const stOldFormatCharaGraphicData&>(*graphic);
  long long column = 0, row = 0;
  if (!FaceCell(g, f, &column, &row)) return MakeADV<NullDrawObject>();
  // The anchor is counted from the left edge at positions up to 1 and from the right edge beyond:
  // a width of 300 with centerX 100 gives 100 or 200.
  const float anchor = float(position <= 1 ? g.centerX : static_cast<long long>(g.width) - g.centerX);
  // Cells here lie edge to edge, without the lines of a face sheet: at width 300, column 2 starts
  // at 600.
  const CADVRect source(float(g.width * column), float(g.height * row), float(g.width), float(g.height));
  // The point marks the bottom of the figure. A point of (400, 600), an anchor of 100 and a height
  // of 500 put the top left corner at (300, 100).
  return MakeADV<ImageDrawObject>(g.image, source, CADVPoint(point.Px - anchor, point.Py - float(g.height)), kOpaque,
                                  mirror);
}

DrawObjectPtr BasicADVLayer::BuildFacePortrait(const std::shared_ptr<stNewFormatCharaGraphicData>& graphic, int face,
                                               const CADVPoint& point, bool mirror) {
  const stNewFormatCharaGraphicData& g = *graphic;
  long long column = 0, row = 0;
  if (!FaceCell(g, face, &column, &row)) return MakeADV<NullDrawObject>();
  auto portrait =
      MakeADV<ImageDrawObject>(g.canvas, CADVRect(0, 0, float(g.width), float(g.height)),
                               CADVPoint(point.Px - float(g.centerX), point.Py - float(g.height)), kOpaque, mirror);
  // The face is not drawn now but by the composer just before the first draw. It gets the graphic
  // and the portrait as weak pointers.
  if (g.canvas != nullptr) portrait->SetOneShot(CFaceComposer(graphic, draw_, portrait, face));
  auto hold = MakeADV<stPortraitHold>(stPortraitHold{portrait, graphic});
  // The aliasing constructor: the result points at the portrait but shares the count of hold, so
  // the graphic and its canvas last as long as the caller's pointer.
  return DrawObjectPtr(hold, portrait.get());
}

// ---- look-ups -------------------------------------------------------------------------------------------

const stCharaRecord* BasicADVLayer::FindChara(const std::string& name) const {
  auto it = charas_.find(name);
  return it != charas_.end() ? &it->second : nullptr;
}

// Null both for an empty position and for a placed name that was never registered.
const stCharaRecord* BasicADVLayer::FindCharaAt(int position) const {
  const stCharaPlacement* placement = FindPlacementAt(position);
  return placement != nullptr ? FindChara(placement->name) : nullptr;
}

// The pointer leads into placements_ and is good only until the list next changes; callers copy
// what they need later.
const stCharaPlacement* BasicADVLayer::FindPlacement(const std::string& name) const {
  for (const stCharaPlacement& p : placements_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const stCharaPlacement* BasicADVLayer::FindPlacementAt(int position) const {
  for (const stCharaPlacement& p : placements_) {
    if (p.position == position) return &p;
  }
  return nullptr;
}

// The first hit is the only one, since StorePlacement clears the flag on the others before adding
// an active placement.
const stCharaPlacement* BasicADVLayer::FindActivePlacement() const {
  for (const stCharaPlacement& p : placements_) {
    if (p.active) return &p;
  }
  return nullptr;
}
