/*
 * Builds the talk layer with its drawing, font and input parts, starts a scene script for a talk
 * number, and passes each update and draw on to that layer. A null layer_ stands for talks that
 * are skipped, not yet created or released, so the methods test it before they use it. Buttons
 * reach the layer through one of two input layers over the same physical input: the local one, or
 * a network one whose states are set from outside. running_ and number_ are kept apart from the
 * layer, so they can be hashed and dumped without it.
 */
#include "src/talk/CAdvMan.h"

#include <cinttypes>
#include <cstdio>

#include "engine/core/VeskLog.h"
#include "src/shell/KeyMap.h"
#include "src/shell/StateHash.h"
#include "src/talk/ADVAllocator.h"
#include "src/talk/DrawPhysicalLayer.h"
#include "src/talk/FontPhysicalLayer.h"
#include "src/talk/InputPhysicalLayer.h"
#include "src/talk/KovelinADV.h"
#include "src/talk/KovelinADVDrawLayer.h"
#include "src/talk/TalkMarkup.h"

namespace {

// Number 24 comes after 23 although its script belongs to the second series: the table is indexed by talk
// number, which stages and bosses store.
const char* const kScripts[CAdvMan::kTalkCount] = {
    "talk/script/talk00_01.lua", "talk/script/talk01_01.lua", "talk/script/talk01_02.lua", "talk/script/talk01_03.lua",
    "talk/script/talk02_01.lua", "talk/script/talk02_02.lua", "talk/script/talk02_03.lua", "talk/script/talk02_04.lua",
    "talk/script/talk02_05.lua", "talk/script/talk02_06.lua", "talk/script/talk02_07.lua", "talk/script/talk02_08.lua",
    "talk/script/talk03_01.lua", "talk/script/talk03_02.lua", "talk/script/talk03_03.lua", "talk/script/talk03_04.lua",
    "talk/script/talk03_05.lua", "talk/script/talk04_01.lua", "talk/script/talk04_02.lua", "talk/script/talk04_03.lua",
    "talk/script/talk04_04.lua", "talk/script/talk05_01.lua", "talk/script/talk05_02.lua", "talk/script/talk05_03.lua",
    "talk/script/talk02_09.lua", "talk/script/talk05_04.lua", "talk/script/talk05_05.lua",
};

// Player button indices of the key map (ButtonState.h's order).
enum : int { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kOk = 4, kCancel = 5, kPause = 10 };

// These go to AddKey just as player.keys do, so they must use the same key numbering as the key
// map.
constexpr uint8_t kKeySpace = 57;
constexpr uint8_t kKeyLeftControl = 29;
constexpr uint8_t kKeyRightControl = 157;

// Skip repeats every 5 frames after 5: holding it runs through the messages at a readable pace.
constexpr uint8_t kSkipRepeatDelay = 5;
constexpr uint8_t kSkipRepeatInterval = 5;

}  // namespace

const char* CAdvMan::ScriptPath(int32_t talkNumber) {
  // Valid numbers are 0 to 26; -1 and 27 both give null, which Begin tests before starting a
  // scene.
  if (talkNumber < 0 || talkNumber >= kTalkCount) return nullptr;
  return kScripts[talkNumber];
}

CAdvMan::CAdvMan(std::function<bool()> skipTalks) : askSkipTalks_(std::move(skipTalks)) {}

// Members left to themselves would go in reverse order of declaration, layer_ after the input,
// drawing and font layers; Destroy takes it first and purges the pools.
CAdvMan::~CAdvMan() { Destroy(); }

void CAdvMan::Create() {
  // A second call keeps the existing layer. When talks are skipped layer_ stays null, so another
  // call asks again.
  if (layer_) return;
  skipTalks_ = askSkipTalks_ && askSkipTalks_();
  if (skipTalks_) return;
  font_ = std::make_shared<FontPhysicalLayer>();
  draw_ = std::make_shared<DrawPhysicalLayer>();
  physical_ = std::make_shared<InputPhysicalLayer>();
  font_->RegisterFont("font.lfd", 26);
  font_->RegisterFont("font_rubi.lfd", 13);
  font_->SelectFont(26, 0);
  localInput_ = std::make_shared<InputFunctionLayer>(physical_);
  localInput_->SetRepeat(TALK_SKIP, kSkipRepeatDelay, kSkipRepeatInterval);
  layer_ = std::make_unique<KovelinADV>(draw_, font_, localInput_);
  // Must follow the making of layer_: without it ApplyKeyConfig returns at once and no key is
  // bound.
  ApplyKeyConfig();

  stTextParam& param = layer_->GetTextParam();
  // The sizes 26 and 13 match those the two fonts were registered with above; change them
  // together.
  param.messageFontSize = 26;
  param.messageFontId = 0;
  param.rubyFontSize = 13;
  param.rubyFontId = 0;
  param.rubyCharSpacing = 0;
  param.charSpacing = 0;
  param.lineSpacing = 3;
  param.framesPerChar = 2;
  param.punctuationWait = 20;
  param.autoTrail = 60;
  param.voiceTrail = 15;
  param.textOption = &TalkMarkup::TextOption;
  param.icon = &TalkMarkup::Icon;

  BasicADVLayer* layer = layer_.get();
  layer_->CreateDrawLayer(std::make_unique<KovelinADVDrawLayer>(layer->GetDrawFunctionLayer(), layer));
}

void CAdvMan::Destroy() {
  // The layer first (its Lua state and every draw object it made), then what it used; the pools last,
  // when nothing pooled is alive any more.
  const bool built = layer_ != nullptr;
  ReleaseLayer();
  networkInput_.reset();
  localInput_.reset();
  physical_.reset();
  draw_.reset();
  font_.reset();
  running_ = false;
  // A skipped run or a second Destroy finds no layer and leaves the pools alone.
  if (built) PurgeADVPools();
}

void CAdvMan::ReleaseLayer() { layer_.reset(); }

// Everything is cleared first, so binding again replaces the old keys instead of adding to them.
// The links go too, or the pad's history link would outlive a change to the keyboard.
void CAdvMan::BindKeys(const stPlayerKeyMap& player, InputFunctionLayer& input, IInputPhysicalLayer& physical) {
  input.ClearPadButtons();
  input.ClearKeys();
  input.ClearLinks();
  physical.ClearPads();
  physical.AddPad(player.padNo);
  // Only the value 1 selects the keyboard; anything else binds the pad's buttons.
  if (player.useKeyboard == 1) {
    input.AddKey(TALK_UP, player.keys[kUp]);
    input.AddKey(TALK_DOWN, player.keys[kDown]);
    input.AddKey(TALK_RIGHT, player.keys[kRight]);
    input.AddKey(TALK_LEFT, player.keys[kLeft]);
    input.AddKey(TALK_OK, player.keys[kOk]);
    input.AddKey(TALK_HIDE, player.keys[kCancel]);
    input.AddKey(TALK_SKIP, player.keys[kPause]);
    input.AddKey(TALK_HISTORY, player.keys[kUp]);
  } else {
    // padButtons starts at kFirstPadButton, so key map indices are shifted down by it; kOk (4) and
    // kCancel (5) stay neighbours.
    input.AddPadButton(TALK_OK, player.padButtons[kOk - kFirstPadButton]);
    input.AddPadButton(TALK_CANCEL, player.padButtons[kCancel - kFirstPadButton]);
    input.AddPadButton(TALK_HIDE, player.padButtons[kCancel - kFirstPadButton]);
    input.AddPadButton(TALK_SKIP, player.padButtons[kPause - kFirstPadButton]);
    input.AddLink(TALK_HISTORY, TALK_UP);
  }
  // Added after either branch, so these fixed keys work beside the player's own, with a pad as
  // well.
  input.AddKey(TALK_HIDE, kKeySpace);
  input.AddKey(TALK_SKIP, kKeyLeftControl);
  input.AddKey(TALK_SKIP, kKeyRightControl);
}

void CAdvMan::ApplyKeyConfig() {
  if (!layer_ || !physical_) return;
  const std::shared_ptr<InputFunctionLayer>& input = layer_->GetInputFunctionLayer();
  if (input) BindKeys(KeyMaps()[0], *input, *physical_);
}

// The number and running_ are set before the early returns, so a skipped or unknown talk still
// counts as begun until IsFinished is asked.
void CAdvMan::Begin(int32_t talkNumber) {
  number_ = talkNumber;
  running_ = true;
  if (skipTalks_ || !layer_) return;
  const char* script = ScriptPath(talkNumber);
  if (script == nullptr) {
    // Stages and bosses store the number; one outside the table is a data fault, not a reason to stop.
    VeskLog::WriteError("talk %" PRId32 " asked for: no such talk; it ends at once", talkNumber);
    VeskLog::WriteLineEnd();
    return;
  }
  layer_->BeginScene(script);
}

void CAdvMan::Update() {
  if (layer_) layer_->Update();
}

// Asking changes state: apart from Destroy, this is where running_ is cleared, and HashState sees
// the difference.
bool CAdvMan::IsFinished() {
  const bool finished = !layer_ || skipTalks_ || layer_->IsFinished();
  if (finished) running_ = false;
  return finished;
}

void CAdvMan::Draw() {
  if (layer_) layer_->Draw();
}

void CAdvMan::HashState(CStateHash& hash) const {
  hash.AddValue(static_cast<uint8_t>(running_));
  hash.AddValue(number_);
  if (skipTalks_ || !layer_) return;
  // What the talk's course rests on: its end, its modes and waits, the choice made.
  const BasicADVLayer& l = *layer_;
  // Flags are widened to int32_t so the array has no padding: eight values, 32 bytes, hashed as
  // they lie. Changing their order or number changes the hash.
  const int32_t values[] = {
      l.IsFinished(),    l.GetInputMode(),   l.GetSelection(), l.GetChoiceCount(),
      l.GetWaitFrames(), l.IsWindowHidden(), l.IsBusy(),       static_cast<int32_t>(l.GetHistory().size())};
  hash.Add(values, sizeof values);
}

// Prints the same values as HashState, in the same order, so two differing hashes can be traced to
// a value; keep both in step.
std::string CAdvMan::DumpState() const {
  char text[200];
  if (skipTalks_ || !layer_) {
    std::snprintf(text, sizeof text, "talk skipped running=%d number=%" PRId32, running_ ? 1 : 0, number_);
    return text;
  }
  const BasicADVLayer& l = *layer_;
  std::snprintf(text, sizeof text,
                "talk running=%d number=%" PRId32
                " finished=%d mode=%d selection=%d choices=%d wait=%d hidden=%d busy=%d history=%d",
                running_ ? 1 : 0, number_, l.IsFinished() ? 1 : 0, l.GetInputMode(), l.GetSelection(),
                l.GetChoiceCount(), l.GetWaitFrames(), l.IsWindowHidden() ? 1 : 0, l.IsBusy() ? 1 : 0,
                static_cast<int>(l.GetHistory().size()));
  return text;
}

// Makes a new network layer at each call, with the local layer's skip repeat. localInput_ stays
// alive, so ReadLocalInput can still sample this machine's buttons.
void CAdvMan::UseNetworkInput() {
  if (!layer_ || !physical_) return;
  networkInput_ = std::make_shared<NetworkInputFunctionLayer>(physical_);
  networkInput_->SetRepeat(TALK_SKIP, kSkipRepeatDelay, kSkipRepeatInterval);
  layer_->SetInputFunctionLayer(networkInput_);
}

void CAdvMan::UseLocalInput() {
  if (!layer_) return;
  layer_->SetInputFunctionLayer(localInput_);
  // Comes after the switch, because the bindings go to the input layer that layer_ hands back.
  ApplyKeyConfig();
  networkInput_.reset();
}

// The states are zeroed first, so a caller gets no stale buttons when there is no local layer.
// Each call also updates that layer, so a second call in one frame would update it twice.
void CAdvMan::ReadLocalInput(uint8_t (&states)[kTalkButtonCount]) {
  for (uint8_t& s : states) s = 0;
  if (!localInput_) return;
  localInput_->Update();
  for (int b = 0; b < kTalkButtonCount; ++b) states[b] = localInput_->GetState(b);
}

void CAdvMan::SetNetworkInput(const uint8_t (&states)[kTalkButtonCount]) {
  // States that arrive before UseNetworkInput or after UseLocalInput are dropped.
  if (networkInput_) networkInput_->SetStates(states);
}
