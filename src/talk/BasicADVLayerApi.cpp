/*
 * Binds a talk layer to Lua: scripts get the ADV class, the layer itself as g_ADVObject, and an
 * opaque image handle. A bound call goes straight to a layer method or through a small lambda that
 * reorders, clamps or fills in arguments. Textures come from the layer's image cache, so the
 * handles own nothing. A choice list is read off the Lua stack in full before the input mode
 * changes; a table that turns out bad leaves the mode alone but has already reset the earlier
 * selection.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/talk/BasicADVLayer.h"
#include "src/talk/DrawScriptApi.h"

namespace {

// What CreateImage gives a script: opaque, only good for handing back to ReleaseImage.
struct CADVImage {
  // Borrowed from the layer's image cache, which releases it; null when the load gave no texture.
  CTexture* texture = nullptr;
};

// The choice boxes of a draw layer have room for this many.
constexpr size_t kMaxChoices = 4;

}  // namespace

// Turns a missing draw layer into a script error, so bound calls can use the result without a null
// test.
ADVDrawLayer& BasicADVLayer::ScriptDrawLayer() {
  if (!drawLayer_) throw CScriptError("the talk layer has no draw layer");
  return *drawLayer_;
}

// list.index has to be an absolute stack index: the loop pushes a key and a value, which would
// shift what a relative one points at.
void BasicADVLayer::StartChoices(stLuaStackRef list) {
  lua_State* L = list.L;
  if (!lua_istable(L, list.index)) return;
  ResetSelection();
  std::vector<std::string> texts;
  lua_pushnil(L);
  while (lua_next(L, list.index) != 0) {
    // The exact type is tested because lua_isstring would accept numbers too.
    if (lua_type(L, -1) != LUA_TSTRING) {
      // A number or anything else: no choices, the mode stays.
      lua_pop(L, 2);
      return;
    }
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    if (size > kMaxTextBytes) {
      lua_pop(L, 2);
      CheckTextSize("a choice", size);
    }
    // Copied with its length while the value is still on the stack, which keeps the bytes alive
    // and lets embedded zeros through.
    texts.emplace_back(text, size);
    lua_pop(L, 1);
    // The value is already popped here, so the key alone is left to remove. A fifth string makes
    // the size 5 and is refused.
    if (texts.size() > kMaxChoices) {
      lua_pop(L, 1);
      throw CScriptError("setSelectMessage: more than " + std::to_string(kMaxChoices) + " choices");
    }
  }
  // An empty list would leave the scene waiting for a choice that cannot be made.
  if (texts.empty()) throw CScriptError("setSelectMessage: no choices");
  ADVDrawLayer& drawLayer = ScriptDrawLayer();
  // Set before the texts are shown, so the choice state holds even when ShowSelectMessage throws.
  choiceCount_ = int(texts.size());
  inputMode_ = MODE_CHOICE;
  selection_ = -1;
  try {
    drawLayer.ShowSelectMessage(texts);
  } catch (const std::exception&) {
    // Broken markup in a choice: the choices built so far stay and the choice mode holds.
  }
}

void BasicADVLayer::RegisterScriptApi(lua_State* L) {
  RegisterDrawScriptApi(L);
  LuaClass<CADVImage>(L, "ADVImage");
  using Self = BasicADVLayer;
  using Text = const std::string&;
  LuaClass<BasicADVLayer>(L, "ADV")
      .Function("message", std::function([](Self& self, Text name, Text text, std::optional<int> face) {
                  // -1 stands for no voice: ShowSpeakerMessage then asks for no minimum reveal
                  // time.
                  self.ShowSpeakerMessage(name, text, -1, face);
                }),
                LUA_YIELD_AFTER)
      .Function("messageWithVoice",
                std::function([](Self& self, Text name, Text text, int voice, std::optional<int> face) {
                  self.ShowSpeakerMessage(name, text, voice, face);
                }),
                LUA_YIELD_AFTER)
      .Method("messageNoName", &Self::ShowNarration, LUA_YIELD_AFTER)
      .Method("active", &Self::ActivateChara)
      .Function("inactive",
                std::function([](Self& self, Text name, std::optional<int> position, std::optional<int> face) {
                  self.InactivateChara(name, position, face, true);
                }))
      .Method("deleteChara", &Self::RemoveChara)
      .Method("deleteAllChara", &Self::RemoveAllCharas)
      .Function("regChara", std::function([](Self& self, Text name, Text folder, Text displayName) {
                  // Scripts give the folder before the display name, RegisterChara takes them the
                  // other way round; both are strings, so the compiler would not notice a mix-up.
                  self.RegisterChara(name, displayName, folder);
                }))
      .Function("drawBG", std::function([](Self& self, int picture) { self.ScriptDrawLayer().DrawBG(picture); }))
      .Function("wait", std::function([](Self& self, int frames) {
                  // A negative count is raised to 0, so wait(-5) acts as wait(0).
                  self.waitFrames_ = std::max(frames, 0);
                  self.advancePending_ = true;
                }),
                LUA_YIELD_AFTER)
      .Function("stopFast", std::function([](Self& self) { self.skipStopped_ = true; }))
      .Function("drawImage", std::function([](Self& self, int key, Text path, const CADVPoint& position,
                                              const CADVRect& source, bool mirror) {
                  return self.AddImage(key, self.FindImage(path), position, source, mirror);
                }))
      .Method("setSelectMessage", &Self::StartChoices, LUA_YIELD_AFTER)
      .Method("getSelectResult", &Self::GetSelection)
      .Function("clearSelectMessage", std::function([](Self& self) {
                  self.ResetSelection();
                  self.inputMode_ = MODE_MESSAGE;
                }))
      .Function("changeBGM", std::function([](Self& self, int music) { self.OnChangeBGM(music); }))
      .Function("playSE", std::function([](Self& self, int sound) { self.OnPlaySE(sound); }))
      .Function("CreateImage", std::function([](Self& self, Text path) {
                  auto image = std::make_shared<CADVImage>();
                  image->texture = self.FindImage(path);
                  return image;
                }))
      // Images stay in the cache for the program's life.
      .Function("ReleaseImage", std::function([](Self&, std::shared_ptr<CADVImage>) {}))
      .Function("createCache", std::function([](Self& self, Text path) { self.FindImage(path); }))
      .Function("getCharDrawObjByPos", std::function([](Self& self, int position) {
                  return self.ScriptDrawLayer().GetCharaDrawObject(position);
                }))
      .Method("setMirror", &Self::SetMirror);
  LuaGlobal(L, "g_ADVObject", this);
}
