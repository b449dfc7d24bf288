// Talk scenes from outside data on the real talk layer and the game's talk window (over physical layers that
// draw nothing): the input picks calls of the script API with arguments from fixed tables, then the 13
// talk-button state bytes of each frame, as a peer sends them in network play.
// Properties: nothing crashes or escapes; every frame's update and draw runs; the scene ends or is stopped
// within the frames; afterwards the same layer still plays a plain scene to its end.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzTalkFont.h"
#include "src/talk/BasicADVLayer.h"
#include "src/talk/IDrawPhysicalLayer.h"
#include "src/talk/IInputPhysicalLayer.h"
#include "src/talk/InputFunctionLayer.h"
#include "src/talk/KovelinADVDrawLayer.h"
#include "src/talk/TalkMarkup.h"

namespace {

constexpr int kBudget = 200000;
constexpr size_t kMemoryLimit = size_t(2) << 20;
constexpr int kFrames = 48;

class CNoDraw : public IDrawPhysicalLayer {
 public:
  CTexture* CreateTexture(int, int, uint32_t) override { return nullptr; }
  CTexture* LoadTexture(const char*) override { return nullptr; }
  void ReleaseTexture(CTexture*) override {}
  void Draw(CTexture*, const CADVRect&, const CADVRect&, uint32_t, bool) override {}
  void DrawRotated(CTexture*, const CADVRect&, const CADVRect&, uint32_t, double, bool) override {}
};

class CNoInput : public IInputPhysicalLayer {
 public:
  bool AddPad(int) override { return false; }
  void RemovePad(int) override {}
  void ClearPads() override {}
  void SetDefaultPad(int) override {}
  void Update() override {}
  bool IsButtonDown(uint8_t, int) override { return false; }
  bool IsDirection(int, int) override { return false; }
  bool IsKeyDown(uint8_t) override { return false; }
  bool PollPad(int) override { return false; }
};

// The start scripts and scenes come from memory; the budget and cap are small, so a runaway stops fast.
class CFuzzLayer : public BasicADVLayer {
 public:
  using BasicADVLayer::BasicADVLayer;
  std::string scene;

 protected:
  bool LoadStartScripts(const CScriptHost::Registrar& registerApi) override {
    host_.SetSink([](const std::string&) {});
    host_.SetInstructionBudget(kBudget);
    host_.SetMemoryLimit(kMemoryLimit);
    return host_.RunStartChunks({{"=lib", "names = {'a', 'b'} faces = {0, 1, 2}"}}, registerApi);
  }
  bool LoadScene(const std::string&) override { return host_.StartSceneFromString(scene, "=scene"); }
};

const char* const kValues[] = {
    "0",
    "1",
    "2",
    "3",
    "4",
    "-1",
    "255",
    "2^31",
    "1e9",
    "0.5",
    "nil",
    "'a'",
    "'b'",
    "'zz'",
    "''",
    "'<red>x</red>'",
    "'<rubi:y>x</rubi>'",
    "'<icon:n/>'",
    "'<bad'",
    "'\\n'",
    "true",
    "false",
    "{}",
    "{'x'}",
    "{'x', 'y'}",
    "{'1','2','3','4','5'}",
    "{1, 2}",
    "p",
    "r",
    "o",
    "e",
    "img",
    "a",
    "b",
};

const char* const kSnippets[] = {
    "g_ADVObject:message(%a, %a, %a)",
    "g_ADVObject:messageWithVoice(%a, %a, %a, %a)",
    "g_ADVObject:messageNoName(%a, %a)",
    "g_ADVObject:active(%a, %a, %a)",
    "g_ADVObject:inactive(%a, %a, %a)",
    "g_ADVObject:deleteChara(%a)",
    "g_ADVObject:deleteAllChara()",
    "g_ADVObject:regChara(%a, %a, %a)",
    "g_ADVObject:drawBG(%a)",
    "g_ADVObject:wait(%a)",
    "g_ADVObject:stopFast()",
    "o = g_ADVObject:drawImage(%a, %a, p, r, %a)",
    "g_ADVObject:setSelectMessage(%a)",
    "x = g_ADVObject:getSelectResult()",
    "g_ADVObject:clearSelectMessage()",
    "g_ADVObject:changeBGM(%a)",
    "g_ADVObject:playSE(%a)",
    "img = g_ADVObject:CreateImage(%a)",
    "g_ADVObject:ReleaseImage(%a)",
    "g_ADVObject:createCache(%a)",
    "o = g_ADVObject:getCharDrawObjByPos(%a)",
    "g_ADVObject:setMirror(%a, %a)",
    "p = CADVPoint(%a, %a)",
    "r = CADVRect(%a, %a, %a, %a)",
    "e = DrawEffect(%a)",
    "e:move(%a, %a, %a, %a, %a)",
    "e:alpha(%a, %a, %a, %a)",
    "e:loop(%a, %a, e)",
    "o:AddDrawEffect(e)",
    "o:SetDrawEffect(e)",
    "o:SetColor(%a)",
    "o:SetDelete()",
    "o:SetSrcRect().Sx = %a",
};

std::string BuildScene(const uint8_t* data, size_t size, size_t* used) {
  std::string scene = "p, r, e, o = CADVPoint(1, 2), CADVRect(0, 0, 4, 4), DrawEffect(), nil x = 0;\n";
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const int count = next() % 24;
  for (int n = 0; n < count && at < size; ++n) {
    const uint8_t op = next();
    std::string statement;
    for (const char* c = kSnippets[(op & 0x7F) % (sizeof(kSnippets) / sizeof(kSnippets[0]))]; *c != '\0'; ++c) {
      if (c[0] == '%' && c[1] == 'a') {
        statement += kValues[next() % (sizeof(kValues) / sizeof(kValues[0]))];
        ++c;
      } else {
        statement += *c;
      }
    }
    // The high bit goes on past a failing call, so later calls work on what earlier ones left.
    scene += (op & 0x80) ? "pcall(function() " + statement + " end);\n" : statement + ";\n";
  }
  *used = at;
  return scene;
}

// Updates and draws until the scene has ended or the frames are used; the rest of the input gives the
// button bytes, frame by frame.
void Play(CFuzzLayer& layer, NetworkInputFunctionLayer& input, const uint8_t* data, size_t size, int frames) {
  size_t at = 0;
  for (int frame = 0; frame < frames && !layer.IsFinished(); ++frame) {
    uint8_t states[InputFunctionLayer::kButtonCount] = {};
    for (uint8_t& s : states) s = at < size ? data[at++] : 0x21;
    input.SetStates(states);
    layer.Update();
    layer.Draw();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto physical = std::make_shared<CNoInput>();
  auto input = std::make_shared<NetworkInputFunctionLayer>(physical);
  CFuzzLayer layer(std::make_shared<CNoDraw>(), std::make_shared<CMetricFont>(), input);
  layer.GetTextParam().textOption = &TalkMarkup::TextOption;
  layer.GetTextParam().icon = &TalkMarkup::Icon;
  if (!layer.CreateDrawLayer(std::make_unique<KovelinADVDrawLayer>(layer.GetDrawFunctionLayer(), &layer))) {
    std::abort();
  }
  size_t used = 0;
  layer.scene = BuildScene(data, size, &used);
  layer.BeginScene("scene");
  Play(layer, *input, data + used, size - used, kFrames);
  layer.Reset();
  if (!layer.IsFinished()) std::abort();

  // The game goes on: a plain scene still plays to its end on the same layer.
  layer.scene = "g_ADVObject:messageNoName('next', nil)";
  layer.BeginScene("scene");
  uint8_t ok[InputFunctionLayer::kButtonCount];
  for (uint8_t& s : ok) s = 0x21;
  for (int frame = 0; frame < 40 && !layer.IsFinished(); ++frame) {
    ok[TALK_OK] = frame % 2 == 0 ? 0x52 : 0x28;
    input->SetStates(ok);
    layer.Update();
  }
  if (!layer.IsFinished()) std::abort();
  return 0;
}
