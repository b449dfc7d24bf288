/*
 * Runs a talk scene frame by frame: it turns buttons into two wishes, flush (show the current
 * message at once) and advance (let the script go on), and then acts on them. BeginScene only
 * records a request; the next Update loads the script and resumes it for the first time. Each
 * later advance resumes the coroutine until it yields again, and its end or failure leads to
 * Reset, which sets finished_ for the owner. The rest moves the choice cursor, opens the backlog
 * and builds text and image objects.
 */
#include "src/talk/BasicADVLayer.h"

#include "src/talk/IMessageStructure.h"

const std::vector<std::string>& BasicADVLayer::DefaultStartScripts() {
  static const std::vector<std::string> scripts{"talk/script/lib.lua", "talk/script/regData.lua"};
  return scripts;
}

BasicADVLayer::BasicADVLayer(std::shared_ptr<IDrawPhysicalLayer> draw, std::shared_ptr<IFontPhysicalLayer> font,
                             std::shared_ptr<InputFunctionLayer> input)
    : ADVLayer(std::move(draw), std::move(font), std::move(input)), startScripts_(DefaultStartScripts()) {}

BasicADVLayer::~BasicADVLayer() = default;

// The scripts run even when the pointer is null, but Update then shows no scene.
bool BasicADVLayer::CreateDrawLayer(std::unique_ptr<ADVDrawLayer> drawLayer) {
  drawLayer_ = std::move(drawLayer);
  if (drawLayer_) drawLayer_->LoadResources();
  return RunStartScripts();
}

namespace {
// Frames of message handling after a scene start before the window may be hidden.
constexpr int kReadyFrames = 30;
}  // namespace

// Reads input_ unchecked; Update calls the input handlers only after testing it.
bool BasicADVLayer::Pressed(int button) const { return input_->CheckState(button, InputFunctionLayer::STATE_PRESSED); }

void BasicADVLayer::Update() {
  if (input_) input_->Update();
  bool flush = false;
  // Without a draw layer there is nothing to show a scene with; the owner makes one before any scene.
  if (!finished_ && drawLayer_ && input_) {
    // While the window is hidden, busy_ and the wait keep their values, so the scene stands still.
    // Otherwise a wait of 2 makes this frame and the next busy, and from the third on the reveal
    // alone decides.
    if (!hidden_) {
      busy_ = drawLayer_->GetRevealCountdown() != 0;
      if (waitFrames_ > 0) {
        busy_ = true;
        --waitFrames_;
      }
    }
    bool advance = false;
    // Picks up the advance left over from a cut wait, once the message counts as shown.
    if (!busy_ && advancePending_) {
      advance = true;
      advancePending_ = false;
    }
    skipHeld_ = false;

    // Reset clears the start request but keeps scenePath_, so the current scene starts again from
    // its beginning below. If the scripts fail, no start is requested and the talk stays finished.
    if (Pressed(TALK_RELOAD)) {
      Reset();
      startRequested_ = RunStartScripts();
    } else if (inputMode_ == MODE_MESSAGE) {
      MessageInput(flush, advance);
    } else if (inputMode_ == MODE_CHOICE) {
      ChoiceInput(advance);
    } else if (inputMode_ == MODE_HISTORY) {
      HistoryInput();
    }

    // While skipStopped_ is set, a skip button still held from before drops this frame's flush and
    // advance; letting go of it lifts the block.
    if (skipStopped_) {
      if (input_->CheckState(TALK_SKIP, InputFunctionLayer::STATE_UP)) {
        skipStopped_ = false;
      } else if ((flush || advance) && input_->CheckState(TALK_SKIP, InputFunctionLayer::STATE_HELD)) {
        flush = false;
        advance = false;
      }
    }

    // Comes after the skip check, so a held skip button cannot cancel the first resume. If loading
    // fails, StartScene has reset the layer and no scene is running, so the advance has no effect.
    if (startRequested_) {
      drawLayer_->ShowWindow();
      if (busy_) OnHook8();
      StartScene(scenePath_);
      startRequested_ = false;
      advance = true;
    }

    if (flush && waitFrames_ != 0) {
      // The wait is cut; the script goes on next frame, once the flushed message counts as shown.
      waitFrames_ = 0;
      advancePending_ = true;
    } else if (advance && host_.IsSceneRunning()) {
      if (busy_) OnHook8();
      ResumeScene();
    }
  }
  OnHook0();
  // Objects are not updated behind a hidden window, which also stops the message's reveal.
  if (!hidden_) functions_->Update(flush);
}

// The buttons are tested in order of priority and the first match returns, so auto mode advances
// only in a frame where none of them was used. Calls 1 to 30 after a scene start count up; the
// 31st sets ready_, and hiding works from that call on.
void BasicADVLayer::MessageInput(bool& flush, bool& advance) {
  if (!ready_) {
    if (startFrameCount_ < kReadyFrames) {
      ++startFrameCount_;
    } else {
      ready_ = true;
    }
  }
  // One press does one thing: bring back the window, or finish the reveal and leave auto mode, or
  // go on.
  if (Pressed(TALK_OK)) {
    if (hidden_) {
      drawLayer_->UnhideWindow();
      hidden_ = false;
    } else if (busy_) {
      param_.autoMode = false;
      flush = true;
    } else {
      advance = true;
    }
    return;
  }
  if (!startRequested_ && ready_ && Pressed(TALK_HIDE)) {
    if (hidden_) {
      drawLayer_->UnhideWindow();
      hidden_ = false;
    } else {
      drawLayer_->HideWindow();
      hidden_ = true;
    }
    return;
  }
  // Holding skip flushes a busy message in any frame, but moves on only at the button's repeat
  // rate.
  if (input_->CheckState(TALK_SKIP, InputFunctionLayer::STATE_HELD)) {
    if (hidden_) return;
    skipHeld_ = true;
    if (busy_) {
      flush = true;
    } else if (input_->CheckState(TALK_SKIP, InputFunctionLayer::STATE_REPEAT)) {
      advance = true;
    }
    return;
  }
  if (Pressed(TALK_NONE)) return;
  if (Pressed(TALK_AUTO)) {
    if (!hidden_) param_.autoMode = !param_.autoMode;
    return;
  }
  if (Pressed(TALK_HISTORY)) {
    if (!hidden_) {
      flush = true;
      OpenHistory();
    }
    return;
  }
  if (param_.autoMode && !busy_) advance = true;
}

// OK without a selection does nothing, so the script cannot go on before a choice is highlighted.
void BasicADVLayer::ChoiceInput(bool& advance) {
  if (input_->CheckState(TALK_UP, InputFunctionLayer::STATE_REPEAT)) {
    MoveSelection(false);
    OnPlaySE(cursorSound_);
  } else if (input_->CheckState(TALK_DOWN, InputFunctionLayer::STATE_REPEAT)) {
    MoveSelection(true);
    OnPlaySE(cursorSound_);
  } else if (Pressed(TALK_OK)) {
    if (HasSelection()) {
      OnPlaySE(decideSound_);
      advance = true;
    }
  } else if (Pressed(TALK_HIDE)) {
    // The window stays while a choice is open.
  } else if (Pressed(TALK_HISTORY)) {
    OpenHistory();
  }
}

// Scrolling only moves the view, so each scroll is followed by a redraw. Closing returns to the
// saved mode, so a backlog opened over a choice leads back to that choice.
void BasicADVLayer::HistoryInput() {
  if (input_->CheckState(TALK_UP, InputFunctionLayer::STATE_REPEAT)) {
    drawLayer_->ScrollHistory(false);
    drawLayer_->DrawHistory();
  } else if (input_->CheckState(TALK_DOWN, InputFunctionLayer::STATE_REPEAT)) {
    drawLayer_->ScrollHistory(true);
    drawLayer_->DrawHistory();
  } else if (Pressed(TALK_OK) || Pressed(TALK_CANCEL) || Pressed(TALK_HISTORY)) {
    drawLayer_->CloseHistory();
    OnHook8();
    inputMode_ = modeBeforeHistory_;
  }
}

void BasicADVLayer::OpenHistory() {
  modeBeforeHistory_ = inputMode_;
  inputMode_ = MODE_HISTORY;
  drawLayer_->OpenHistory();
  drawLayer_->DrawHistory();
}

void BasicADVLayer::Draw() { functions_->Draw(); }

// Reset must come first: it sets finished_ and clears the start request, the opposite of what is
// set here.
void BasicADVLayer::BeginScene(const std::string& scriptPath) {
  Reset();
  scenePath_ = scriptPath;
  finished_ = false;
  startRequested_ = true;
}

bool BasicADVLayer::RunStartScripts() {
  return LoadStartScripts([this](lua_State* L) { RegisterScriptApi(L); });
}

bool BasicADVLayer::LoadStartScripts(const CScriptHost::Registrar& registerApi) {
  return host_.RunStartScripts(startScripts_, registerApi);
}

bool BasicADVLayer::LoadScene(const std::string& path) { return host_.StartScene(path.c_str()); }

// Only loads the script; its first lines run when Update resumes it. The count that delays hiding
// restarts with each scene.
void BasicADVLayer::StartScene(const std::string& path) {
  if (host_.HasState() && LoadScene(path)) {
    finished_ = false;
    startFrameCount_ = 0;
    ready_ = false;
    return;
  }
  // No scene will run (the host has written why): end the talk, or the owner would wait for ever.
  Reset();
}

// A yield leaves the scene waiting for the next advance. A failed script ends the talk just as a
// finished one does.
void BasicADVLayer::ResumeScene() {
  switch (host_.ResumeScene()) {
    case CScriptHost::RESUME_NO_SCENE:
    case CScriptHost::RESUME_YIELDED:
      return;
    case CScriptHost::RESUME_FINISHED:
    case CScriptHost::RESUME_FAILED:
      Reset();
      return;
  }
}

void BasicADVLayer::ResetSelection() {
  selection_ = -1;
  if (drawLayer_) drawLayer_->ResetSelect();
}

void BasicADVLayer::MoveSelection(bool down) {
  // No choices: nothing to select (and nothing to wrap around).
  if (choiceCount_ <= 0 || !drawLayer_) return;
  const int old = selection_;
  if (old == -1) {
    selection_ = down ? 0 : choiceCount_ - 1;
  } else {
    const int next = down ? old + 1 : old - 1;
    // Adding the count keeps the result from going negative: with 3 choices, up from 0 gives -1 %
    // 3 = -1, then 2, and down from 2 gives 0. With a single choice the result equals the old one
    // and its highlight stays.
    selection_ = ((next % choiceCount_) + choiceCount_) % choiceCount_;
    if (selection_ == old) return;
    drawLayer_->UnhighlightSelect(old);
  }
  drawLayer_->HighlightSelect(selection_);
}

// Ends the scene and returns to message mode. The scene path, the registered characters and the
// cached images are left alone, so a restart can use them again.
void BasicADVLayer::Reset() {
  if (drawLayer_) drawLayer_->Reset();
  // A restart must never resume the coroutine of a scene that is over.
  host_.StopScene();
  waitFrames_ = 0;
  finished_ = true;
  busy_ = false;
  startRequested_ = false;
  advancePending_ = false;
  skipStopped_ = false;
  skipHeld_ = false;
  selection_ = -1;
  inputMode_ = MODE_MESSAGE;
  modeBeforeHistory_ = MODE_MESSAGE;
  hidden_ = false;
  ClearHistory();
  placements_.clear();
  mirrors_.clear();
}

void BasicADVLayer::EraseDrawObjects(int key) { functions_->RemoveKey(key); }
void BasicADVLayer::ClearDrawObjects() { functions_->Clear(); }

// The limit itself is allowed: 65536 bytes pass, 65537 throw.
void BasicADVLayer::CheckTextSize(const char* what, size_t size) {
  if (size <= kMaxTextBytes) return;
  throw CScriptError(std::string(what) + " is " + std::to_string(size) + " bytes long: more than the " +
                     std::to_string(kMaxTextBytes) + " a text may have");
}

std::shared_ptr<SentStringDrawObject> BasicADVLayer::CreateMessageObject(const CADVPoint& position, int minimumReveal,
                                                                         const std::string& text) {
  // Charged before parsing, so the cost is counted before the work is done: 100 bytes cost 12800
  // steps.
  host_.ChargeWork(double(text.size()) * kLayoutStepsPerByte);
  const MessageStructures structures = ParseMessage(text);
  auto object = MakeADV<SentStringDrawObject>(position, &param_);
  object->Layout(*font_, param_.messageColor, minimumReveal, structures);
  return object;
}

std::shared_ptr<StringDrawObject> BasicADVLayer::CreateStringObject(const std::string& text, const CADVPoint& position,
                                                                    CADVRect* extent) {
  host_.ChargeWork(double(text.size()) * kLayoutStepsPerByte);
  const MessageStructures structures = ParseMessage(text);
  auto object = MakeADV<StringDrawObject>(position);
  const CADVRect size = object->Layout(*font_, param_, structures);
  if (extent != nullptr) *extent = size;
  return object;
}

std::shared_ptr<StringDrawObject> BasicADVLayer::CreateCenteredString(const std::string& text, float centerX,
                                                                      float centerY) {
  CADVRect extent;
  auto object = CreateStringObject(text, CADVPoint(0, 0), &extent);
  // The size is known only after the layout, so the text is laid out at (0, 0) and then moved. A
  // 200 x 40 text with ruby size 10, centred on (512, 288), goes to x = 412 and y = 288 - 20 - 10
  // + 4 = 262.
  object->SetPos(centerX - extent.Sx / 2, centerY - extent.Sy / 2 - float(param_.rubyFontSize) + 4);
  return object;
}

// The key is what EraseDrawObjects later removes the image by; the returned pointer shares
// ownership of the object.
std::shared_ptr<ImageDrawObject> BasicADVLayer::AddImage(int key, CTexture* texture, const CADVPoint& position,
                                                         const CADVRect& source, bool mirror) {
  auto object = MakeADV<ImageDrawObject>(texture, source, position, 0xFFFFFFFFu, mirror);
  functions_->Add(key, object);
  return object;
}
