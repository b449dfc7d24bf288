// The sample talk scripts (tools/gen_talk_scripts.py), loose and from the archive: every script of the talk
// table compiles; together they use the whole script API and markup; and every scene, run against a
// stand-in of the talk layer that takes the API's exact signatures, ends for every answer of its choices
// without a misuse the layer would refuse or a text that would not fit the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/shell/CBGMManager.h"
#include "src/talk/BasicADVLayer.h"
#include "src/talk/CAdvMan.h"
#include "src/talk/CScriptHost.h"
#include "src/talk/CharaSettings.h"
#include "src/talk/DrawScriptApi.h"
#include "src/talk/IDrawObject.h"
#include "src/talk/IMessageStructure.h"
#include "src/talk/LuaBinding.h"
#include "src/talk/TalkMarkup.h"
#include "tests/TestParamName.h"
#include "tests/src/talk/TalkFakes.h"

namespace {

constexpr int kSwitchTalk = 1;  // the talk switch of world 1's stage 6, which the headless game run meets
constexpr int kFinalTalk = 26;

// Room for text: the message window's inside (x 160 to about 860, two lines of 26-pixel text under ruby)
// and a choice frame (512 wide, its ends decorated).
constexpr float kMessageWidth = 700.0f;
constexpr float kChoiceWidth = 460.0f;

// The width of a text laid out with the game's text parameters and markup handlers, or the markup error.
struct stLaidOut {
  bool ok = false;
  float width = 0.0f;
  int lines = 0;
  std::string error;
};
stLaidOut LayOut(const std::string& text) {
  stLaidOut out;
  stTextParam param;
  param.lineSpacing = 3;
  param.textOption = TalkMarkup::TextOption;
  param.icon = TalkMarkup::Icon;
  CFakeFont font;
  const float lineHeight = float(param.messageFontSize + param.rubyFontSize + param.lineSpacing);
  try {
    CADVPoint pen(0.0f, float(param.rubyFontSize));
    for (const MessageStructurePtr& s : ParseMessage(text)) {
      pen = s->Build(param, font, 0.0f, pen, lineHeight,
                     [&](eMessageType kind, const char*, int count, const DrawObjectPtr& object) {
                       float w = 0.0f;
                       if (kind == MESSAGE_TEXT) w = float(count == 2 ? font.GetSize() : font.GetSize() / 2);
                       if (kind == MESSAGE_ICON) w = 26.0f;
                       out.width = std::max(out.width, object->GetPos().Px + w);
                     });
    }
  } catch (const CMarkupError& e) {
    out.error = std::string("broken markup: ") + e.what();
    return out;
  }
  out.ok = true;
  out.lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
  return out;
}

struct stImageHandle {
  std::string path;
};

// The talk layer as the scripts see it (class ADV), keeping what they asked for. What the real layer refuses
// (a speaker not on stage, a position out of range) fails the call as it would; everything else that is
// wrong is noted in `faults`.
class CFakeADV {
 public:
  struct stMessage {
    std::string speaker;  // empty for narration
    std::string text;
  };
  void message(const std::string& name, const std::string& text, std::optional<int> face) {
    Speak("message", name, text, face);
  }
  void messageWithVoice(const std::string& name, const std::string& text, int voice, std::optional<int> face) {
    if (voice < 0) Fault("messageWithVoice: voice " + std::to_string(voice));
    Speak("messageWithVoice", name, text, face);
  }
  void messageNoName(const std::string& text, std::optional<int>) {
    CheckText("messageNoName", text, kMessageWidth, 2);
    messages.push_back({"", text});
    Note("messageNoName");
  }
  void active(const std::string& name, std::optional<int> position, std::optional<int> face) {
    Place("active", name, position, face);
  }
  void inactive(const std::string& name, std::optional<int> position, std::optional<int> face) {
    Place("inactive", name, position, face);
  }
  void deleteChara(const std::string& name) {
    if (!placed.erase(name)) Fault("deleteChara: " + name + " is not on stage");
    Note("deleteChara " + name);
  }
  void deleteAllChara() {
    placed.clear();
    Note("deleteAllChara");
  }
  void regChara(const std::string& name, const std::string& folder, const std::string& displayName) {
    const CharaSettings::Result r = CharaSettings::Read(name, displayName, folder, {});
    if (!r.ok) Fault("regChara: " + r.error);
    int faces = 0;
    for (const stCharaGraphicSettings& g : r.chara.graphics) faces += g.faceNum;
    faceCounts[name] = faces;
    CheckText("regChara", "<tume>" + displayName + "</tume>", 186.0f, 1);  // the name plate
    // The name becomes a global holding it: it must not replace an API name or a helper of lib.lua.
    lua_getglobal(L, name.c_str());
    const bool taken = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (taken) Fault("regChara: the global " + name + " is taken");
    lua_pushlstring(L, name.data(), name.size());
    lua_setglobal(L, name.c_str());
  }
  void drawBG(int k) {
    if (k < 0 || k > 3) Fault("drawBG " + std::to_string(k));
    Note("drawBG " + std::to_string(k));
  }
  void wait(int frames) {
    if (frames <= 0) Fault("wait " + std::to_string(frames));
    Note("wait");
  }
  void stopFast() { Note("stopFast"); }
  std::shared_ptr<IDrawObject> drawImage(int key, const std::string& path, const CADVPoint& position,
                                         const CADVRect& source, bool mirror) {
    // The draw layer clears keys -12 to 11 when a scene ends; an image under another key would stay.
    if (key < -12 || key > 11) Fault("drawImage: key " + std::to_string(key));
    CheckImage("drawImage", path);
    Note("drawImage");
    return std::make_shared<ImageDrawObject>(nullptr, source, position, 0xFFFFFFFFu, mirror);
  }
  void setSelectMessage(stLuaStackRef list) {
    choices.clear();
    if (!lua_istable(list.L, list.index)) {
      Fault("setSelectMessage: not a table");
      return;
    }
    lua_pushnil(list.L);
    while (lua_next(list.L, list.index) != 0) {
      if (lua_type(list.L, -1) == LUA_TSTRING) {
        choices.push_back(lua_tostring(list.L, -1));
      } else {
        Fault("setSelectMessage: a choice that is no string");
      }
      lua_pop(list.L, 1);
    }
    if (choices.empty() || choices.size() > 4) Fault("setSelectMessage: " + std::to_string(choices.size()));
    for (const std::string& c : choices) CheckText("setSelectMessage", c, kChoiceWidth, 1);
    choiceCounts.push_back(int(choices.size()));
    selection = -1;
    asking = true;
    Note("setSelectMessage");
  }
  int getSelectResult() {
    if (selection == -1) Fault("getSelectResult: no choice decided (or read after clearing)");
    return selection;
  }
  void clearSelectMessage() {
    selection = -1;
    Note("clearSelectMessage");
  }
  void changeBGM(int n) {
    if (CBGMManager::FindTrack(n) == nullptr) Fault("changeBGM: no music of kind " + std::to_string(n));
  }
  void playSE(int n) {
    if (n < 0 || n > 60) Fault("playSE " + std::to_string(n));
  }
  std::shared_ptr<stImageHandle> CreateImage(const std::string& path) {
    CheckImage("CreateImage", path);
    return std::make_shared<stImageHandle>(stImageHandle{path});
  }
  void ReleaseImage(std::shared_ptr<stImageHandle> image) {
    if (!image) Fault("ReleaseImage: no image");
  }
  void createCache(const std::string& path) { CheckImage("createCache", path); }
  std::shared_ptr<IDrawObject> getCharDrawObjByPos(int position) {
    CheckPosition("getCharDrawObjByPos", position);
    for (const auto& [name, at] : placed) {
      if (at == position)
        return std::make_shared<ImageDrawObject>(nullptr, CADVRect(0, 0, 320, 400), CADVPoint(), 0xFFFFFFFFu, false);
    }
    return nullptr;
  }
  void setMirror(int position, bool) { CheckPosition("setMirror", position); }

  // The player decides the pending choice.
  void Decide(int answer) {
    selection = std::min(answer, int(choices.size()) - 1);
    asking = false;
  }

  lua_State* L = nullptr;
  std::string scene;
  std::map<std::string, int> faceCounts;
  std::map<std::string, int> placed;  // name -> position
  std::vector<std::string> choices;
  std::vector<int> choiceCounts;
  int selection = -1;
  bool asking = false;
  std::vector<stMessage> messages;
  std::vector<std::string> calls;  // the calls that shape a scene, in order
  std::vector<std::string> faults;

 private:
  void Fault(const std::string& what) { faults.push_back(scene + ": " + what); }
  void Note(const std::string& what) { calls.push_back(what); }
  [[noreturn]] void Refuse(const std::string& what) {
    Fault(what);
    throw CScriptError(what);
  }
  void CheckPosition(const std::string& call, int position) {
    if (position < 0 || position > 3) Refuse(call + ": position " + std::to_string(position));
  }
  void CheckFace(const std::string& call, const std::string& name, std::optional<int> face) {
    if (face && (*face < 0 || *face >= faceCounts[name])) {
      Fault(call + ": " + name + " has no face " + std::to_string(*face));
    }
  }
  void CheckText(const std::string& call, const std::string& text, float width, int lines) {
    const stLaidOut l = LayOut(text);
    if (!l.ok) Fault(call + ": " + l.error + " in " + text);
    if (l.width > width || l.lines > lines) {
      Fault(call + ": " + std::to_string(int(l.width)) + " pixels, " + std::to_string(l.lines) + " lines: " + text);
    }
  }
  void CheckImage(const std::string& call, const std::string& path) {
    VeskFile::stFileData* f = VeskFile::FileOpen(path.c_str(), true);
    if (f == nullptr) Fault(call + ": no image " + path);
    if (f != nullptr) VeskFile::FileClose(f);
  }
  void Place(const std::string& call, const std::string& name, std::optional<int> position, std::optional<int> face) {
    if (faceCounts.count(name) == 0) Fault(call + ": " + name + " is not registered");
    const auto at = placed.find(name);
    if (!position && at == placed.end()) Refuse(call + ": " + name + " is not on stage");
    const int pos = position ? *position : at->second;
    CheckPosition(call, pos);
    CheckFace(call, name, face);
    for (auto it = placed.begin(); it != placed.end();) {
      it = it->second == pos && it->first != name ? placed.erase(it) : std::next(it);
    }
    placed[name] = pos;
  }
  void Speak(const std::string& call, const std::string& name, const std::string& text, std::optional<int> face) {
    if (placed.count(name) == 0) Refuse(call + ": " + name + " is not on stage");
    CheckFace(call, name, face);
    CheckText(call, text, kMessageWidth, 2);
    messages.push_back({name, text});
    Note(call);
  }
};

class TalkScripts : public ::testing::TestWithParam<const char*> {
 protected:
  // The sample folder, with the loose data folder, or (a folder name that does not exist) the archive only.
  void SetUp() override {
    ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str()));
    VeskFile::SetPackFile(1, GetParam(), "data.bin");
    host.SetSink([this](const std::string& text) { output += text; });
  }
  void TearDown() override { VeskFile::Finalize(); }

  bool Start() {
    return host.RunStartScripts(BasicADVLayer::DefaultStartScripts(), [this](lua_State* L) {
      RegisterDrawScriptApi(L);
      LuaClass<stImageHandle>(L, "ImageHandle");
      LuaClass<CFakeADV>(L, "ADV")
          .Method("message", &CFakeADV::message, LUA_YIELD_AFTER)
          .Method("messageWithVoice", &CFakeADV::messageWithVoice, LUA_YIELD_AFTER)
          .Method("messageNoName", &CFakeADV::messageNoName, LUA_YIELD_AFTER)
          .Method("active", &CFakeADV::active)
          .Method("inactive", &CFakeADV::inactive)
          .Method("deleteChara", &CFakeADV::deleteChara)
          .Method("deleteAllChara", &CFakeADV::deleteAllChara)
          .Method("regChara", &CFakeADV::regChara)
          .Method("drawBG", &CFakeADV::drawBG)
          .Method("wait", &CFakeADV::wait, LUA_YIELD_AFTER)
          .Method("stopFast", &CFakeADV::stopFast)
          .Method("drawImage", &CFakeADV::drawImage)
          .Method("setSelectMessage", &CFakeADV::setSelectMessage, LUA_YIELD_AFTER)
          .Method("getSelectResult", &CFakeADV::getSelectResult)
          .Method("clearSelectMessage", &CFakeADV::clearSelectMessage)
          .Method("changeBGM", &CFakeADV::changeBGM)
          .Method("playSE", &CFakeADV::playSE)
          .Method("CreateImage", &CFakeADV::CreateImage)
          .Method("ReleaseImage", &CFakeADV::ReleaseImage)
          .Method("createCache", &CFakeADV::createCache)
          .Method("getCharDrawObjByPos", &CFakeADV::getCharDrawObjByPos)
          .Method("setMirror", &CFakeADV::setMirror);
      adv.L = L;
      adv.scene = "start scripts";
      LuaGlobal(L, "g_ADVObject", &adv);
    });
  }

  // Runs the talk to its end, deciding every choice with `answer` (or the last choice when there are
  // fewer). A scene starts with an empty stage, as after the layer's reset.
  CScriptHost::eResume Run(int talk, int answer) {
    adv.scene = std::string(CAdvMan::ScriptPath(talk)) + " answering " + std::to_string(answer);
    adv.placed.clear();
    adv.messages.clear();
    adv.calls.clear();
    adv.choiceCounts.clear();
    if (!host.StartScene(CAdvMan::ScriptPath(talk))) return CScriptHost::RESUME_NO_SCENE;
    for (int frame = 0; frame < 1000; ++frame) {
      const CScriptHost::eResume r = host.ResumeScene();
      if (r != CScriptHost::RESUME_YIELDED) return r;
      if (adv.asking) adv.Decide(answer);
    }
    return CScriptHost::RESUME_YIELDED;
  }

  CScriptHost host;
  CFakeADV adv;
  std::string output;
};

INSTANTIATE_TEST_SUITE_P(LooseAndArchived, TalkScripts, ::testing::Values("data", "no-loose-folder"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return testname::Sanitized(info.param);
                         });

TEST_P(TalkScripts, EveryScriptOfTheTalkTableCompiles) {
  std::vector<std::string> names = BasicADVLayer::DefaultStartScripts();
  for (int talk = 0; talk < CAdvMan::kTalkCount; ++talk) names.push_back(CAdvMan::ScriptPath(talk));
  for (const std::string& name : names) {
    lua_State* L = luaL_newstate();
    const int status = CScriptHost::LoadScriptFile(name.c_str(), L);
    EXPECT_EQ(status, 0) << name << ": " << lua_tostring(L, -1);
    lua_close(L);
  }
}

TEST_P(TalkScripts, TogetherTheScriptsUseTheWholeApiAndMarkup) {
  std::string all;
  std::vector<std::string> names = BasicADVLayer::DefaultStartScripts();
  for (int talk = 0; talk < CAdvMan::kTalkCount; ++talk) names.push_back(CAdvMan::ScriptPath(talk));
  for (const std::string& name : names) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(VeskFile::FileLoad(name.c_str(), &bytes)) << name;
    all.append(bytes.begin(), bytes.end());
  }
  const char* const uses[] = {
      // ADV
      ":message(", ":messageWithVoice(", ":messageNoName(", ":active(", ":inactive(", ":deleteChara(",
      ":deleteAllChara(", ":regChara(", ":drawBG(", ":wait(", ":stopFast(", ":drawImage(", ":setSelectMessage(",
      ":getSelectResult(", ":clearSelectMessage(", ":changeBGM(", ":playSE(", ":CreateImage(", ":ReleaseImage(",
      ":createCache(", ":getCharDrawObjByPos(", ":setMirror(",
      // the other classes
      "eDir.left", "eDir.right", "CADVPoint(", "CADVRect(", ":set(", ".p.Px", "DrawEffect(", ":move(",
      ":movePersistent(", ":alpha(", ":alphaPersistent(", ":color(", ":colorPersistent(", ":loop(", ":loopPersistent(",
      ":ClearEffect(", ":SetDrawEffect(", ":AddDrawEffect(", ":SetFinal(", ":SetDelete(", ":GetCount(", ":GetAlpha(",
      ":SetAlpha(", ":GetColor(", ":SetColor(", ":SetSrcRect(",
      // markup
      "<rubi:", "</rubi>", "<icon:", "<red>", "<size:30>", "<color:0xFF00FF00>", "<tume>"};
  for (const char* use : uses) EXPECT_NE(all.find(use), std::string::npos) << use;
}

TEST_P(TalkScripts, EveryTalkEndsForEveryAnswerWithoutAMisuse) {
  ASSERT_TRUE(Start()) << output;
  EXPECT_EQ(adv.faceCounts.size(), 7u);
  for (int talk = 0; talk < CAdvMan::kTalkCount; ++talk) {
    for (int answer = 0; answer < 4; ++answer) {
      SCOPED_TRACE(std::string(CAdvMan::ScriptPath(talk)) + " answering " + std::to_string(answer));
      ASSERT_EQ(Run(talk, answer), CScriptHost::RESUME_FINISHED) << output;
      EXPECT_GE(adv.messages.size(), 2u);
      EXPECT_LE(adv.messages.size(), 6u);
      const int most =
          adv.choiceCounts.empty() ? 1 : *std::max_element(adv.choiceCounts.begin(), adv.choiceCounts.end());
      if (answer + 1 >= most) break;
    }
  }
  EXPECT_EQ(adv.faults, std::vector<std::string>{});
}

// The talk of the headless game run: two speakers, ruby and an icon, a choice of two whose answer changes
// what comes next, enough messages to scroll the backlog (it shows three), and a wait.
TEST_P(TalkScripts, TheSwitchTalkShowsEveryFeatureOfAScene) {
  ASSERT_TRUE(Start()) << output;
  std::vector<std::vector<CFakeADV::stMessage>> runs;
  for (int answer = 0; answer < 2; ++answer) {
    ASSERT_EQ(Run(kSwitchTalk, answer), CScriptHost::RESUME_FINISHED) << output;
    EXPECT_EQ(adv.choiceCounts, std::vector<int>{2});
    EXPECT_NE(std::find(adv.calls.begin(), adv.calls.end(), "wait"), adv.calls.end());
    EXPECT_GE(adv.messages.size(), 5u);
    runs.push_back(adv.messages);
  }
  std::set<std::string> speakers;
  std::string texts;
  for (const CFakeADV::stMessage& m : runs[0]) {
    speakers.insert(m.speaker);
    texts += m.text;
  }
  EXPECT_EQ(speakers.size(), 2u);
  EXPECT_NE(texts.find("<rubi:"), std::string::npos);
  EXPECT_NE(texts.find("<icon:"), std::string::npos);
  // The same up to the choice; the first message after it differs.
  const auto asked = std::find(adv.calls.begin(), adv.calls.end(), "setSelectMessage");
  const size_t before =
      size_t(std::count_if(adv.calls.begin(), asked, [](const std::string& c) { return c.rfind("message", 0) == 0; }));
  size_t first = 0;
  while (first < runs[0].size() && first < runs[1].size() && runs[0][first].text == runs[1][first].text) ++first;
  EXPECT_EQ(first, before);
  EXPECT_EQ(adv.faults, std::vector<std::string>{});
}

// The final talk leads to the ending: its three pictures in order, each shown for a while.
TEST_P(TalkScripts, TheFinalTalkShowsTheEndingPicturesWithWaits) {
  ASSERT_TRUE(Start()) << output;
  ASSERT_EQ(Run(kFinalTalk, 0), CScriptHost::RESUME_FINISHED) << output;
  std::vector<std::string> pictures;
  for (size_t i = 0; i < adv.calls.size(); ++i) {
    if (adv.calls[i].rfind("drawBG ", 0) != 0) continue;
    pictures.push_back(adv.calls[i]);
    ASSERT_LT(i + 1, adv.calls.size());
    EXPECT_EQ(adv.calls[i + 1], "wait") << adv.calls[i];
  }
  EXPECT_EQ(pictures, (std::vector<std::string>{"drawBG 1", "drawBG 2", "drawBG 3"}));
  EXPECT_EQ(adv.faults, std::vector<std::string>{});
}

}  // namespace
