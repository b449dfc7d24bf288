#include "src/talk/KovelinADVDrawLayer.h"

#include <cstdio>

#include "src/talk/BasicADVLayer.h"
#include "src/talk/DrawEffect.h"
#include "src/talk/DrawFunctionLayer.h"
#include "src/talk/IDrawPhysicalLayer.h"
#include "src/talk/IMessageStructure.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kHighlightedColor = 0xFFFFFFFFu;
constexpr uint32_t kOverlayColor = 0xAA000000u;
constexpr uint32_t kNewestColor = 0xFF00FF00u;
constexpr uint32_t kOldestColor = 0xFFFF0000u;
constexpr float kPositionXs[KovelinADVDrawLayer::kPositionCount] = {240, 400, 620, 800};
constexpr float kScreenBottom = 576;

const CADVRect kWindowSource(0, 38, 751, 115);
const CADVPoint kWindowAt(135, 451);
const CADVRect kPlateSource(0, 0, 186, 38);
constexpr float kPlateHalfWidth = 93, kPlateY = 406, kPlateNameY = 401;
constexpr float kMessageX = 160, kMessageFirstLineY = 480;
const CADVRect kChoiceSource(0, 0, 512, 44);
constexpr float kChoiceX = 144, kChoiceTextX = 400;
constexpr int kChoiceHeight = 44, kChoiceArea = 352, kChoiceTop = 10;
constexpr int kChoiceGaps[KovelinADVDrawLayer::kMaxChoices] = {0, 33, 26, 26};
const CADVRect kScreen(0, 0, 1024, 576);
const CADVRect kSpeakerSource(0, 0, 30, 30);
constexpr int kWhiteWidth = 800, kWhiteHeight = 600;
constexpr int kHistoryEntries = 3;
const char* const kBackgroundFiles[KovelinADVDrawLayer::kBackgroundCount] = {"talk/bg/bg_w1.png", "talk/bg/ed01.png",
                                                                             "talk/bg/ed02.png", "talk/bg/ed03.png"};

}  // namespace

float KovelinADVDrawLayer::PositionX(int position) {
  return unsigned(position) < unsigned(kPositionCount) ? kPositionXs[position] : 0;
}

KovelinADVDrawLayer::KovelinADVDrawLayer(std::shared_ptr<DrawFunctionLayer> functions, BasicADVLayer* layer)
    : ADVDrawLayer(std::move(functions), layer), draw_(layer ? layer->GetDrawPhysicalLayer() : nullptr) {}

KovelinADVDrawLayer::~KovelinADVDrawLayer() {
  // The draw function layer outlives this draw layer: an overlay still held there must not draw the
  // released texture.
  if (overlay_) {
    overlay_->SetDelete();
    if (!windowHidden_) ShowWindowKeys();  // the backlog's hiding goes with it
  }
  if (white_ && draw_) draw_->ReleaseTexture(white_);
}

void KovelinADVDrawLayer::LoadResources() {
  windowSheet_ = layer_->FindImage("talk/talksystem.png");
  choiceFrame_ = layer_->FindImage("talk/select_frame.png");
  if (draw_) {
    // Loading twice must not leave the first texture behind.
    if (white_) draw_->ReleaseTexture(white_);
    white_ = draw_->CreateTexture(kWhiteWidth, kWhiteHeight, kWhite);
  }
  speakerIcon_ = layer_->FindImage("talk/speaker.png");
  for (int k = 0; k < kBackgroundCount; ++k) backgrounds_[k] = layer_->FindImage(kBackgroundFiles[k]);
  MakeWindow();
}

void KovelinADVDrawLayer::MakeWindow() {
  window_ = MakeADV<ImageDrawObject>(windowSheet_, kWindowSource, kWindowAt, kWhite, false);
}

void KovelinADVDrawLayer::Reset() {
  for (int key = KEY_HISTORY; key <= KEY_BACKGROUND; ++key) functions_->RemoveKey(key);
  UnhideWindow();
  for (DrawObjectPtr& p : portraits_) p.reset();
  window_.reset();
  overlay_.reset();
  message_.reset();
  RemoveNamePlate();
  choices_.clear();
  scroll_ = 0;
  MakeWindow();
}

void KovelinADVDrawLayer::ShowWindow() { functions_->Place(window_, KEY_WINDOW); }

void KovelinADVDrawLayer::HideWindow() {
  windowHidden_ = true;
  HideWindowKeys();
}

void KovelinADVDrawLayer::UnhideWindow() {
  windowHidden_ = false;
  ShowWindowKeys();
}

void KovelinADVDrawLayer::HideWindowKeys() {
  functions_->HideKey(KEY_NAME_PLATE);
  functions_->HideKey(KEY_MESSAGE);
  functions_->HideKey(KEY_WINDOW);
}

void KovelinADVDrawLayer::ShowWindowKeys() {
  functions_->ShowKey(KEY_NAME_PLATE);
  functions_->ShowKey(KEY_MESSAGE);
  functions_->ShowKey(KEY_WINDOW);
}

bool KovelinADVDrawLayer::IsValidPosition(int position) { return unsigned(position) < unsigned(kPositionCount); }

bool KovelinADVDrawLayer::IsRightPosition(int position) { return position > 1; }

void KovelinADVDrawLayer::ShowMessage(int, const std::string& text, int, int minimumReveal) {
  if (message_) {
    message_->SetDelete();
    message_.reset();
  }
  // Ruby sits above the first line, so the object starts one ruby size higher.
  const float y = kMessageFirstLineY - float(layer_->GetTextParam().rubyFontSize);
  message_ = layer_->CreateMessageObject(CADVPoint(kMessageX, y), minimumReveal, text);
  functions_->Add(KEY_MESSAGE, message_);
}

void KovelinADVDrawLayer::ShowNamePlate(int position) {
  if (!IsValidPosition(position)) return;
  const float x = PositionX(position);
  // A speaker without a registry record gets a plate with no name.
  const stCharaRecord* chara = layer_->FindCharaAt(position);
  CADVRect extent;
  // The name first: broken markup then leaves no plate behind.
  DrawObjectPtr name = layer_->CreateStringObject(chara ? chara->displayName : std::string(), CADVPoint(0, 0), &extent);
  name->SetPos(x - float(int(extent.Sx) / 2), kPlateNameY);
  // The talk layer removes a plate before it shows another; should one remain, it must not stay on screen
  // out of reach.
  RemoveNamePlate();
  plate_ = MakeADV<ImageDrawObject>(windowSheet_, kPlateSource, CADVPoint(x - kPlateHalfWidth, kPlateY), kWhite, false);
  functions_->Add(KEY_NAME_PLATE, plate_);
  plateName_ = std::move(name);
  functions_->Add(KEY_NAME_PLATE, plateName_);
  platePresent_ = true;
}

void KovelinADVDrawLayer::RemoveNamePlate() {
  if (!platePresent_) return;
  if (plate_) plate_->SetDelete();
  if (plateName_) plateName_->SetDelete();
  plate_.reset();
  plateName_.reset();
  platePresent_ = false;
}

void KovelinADVDrawLayer::PutChara(int position, bool active) {
  if (!IsValidPosition(position)) return;
  if (active) ShowNamePlate(position);
  const DrawObjectPtr portrait =
      layer_->BuildPortrait(position, CADVPoint(PositionX(position), kScreenBottom), layer_->GetMirror(position));
  portraits_[position] = portrait;
  if (!portrait) return;
  // Fades in over 10 frames while sliding 20 pixels in from its own side.
  const int side = IsRightPosition(position) ? 1 : -1;
  DrawEffect entrance;
  entrance.alpha(0, 0, -255, 0);
  entrance.alpha(0, 10, 255, 0);
  entrance.move(0, 0, 20 * side, 0, 0);
  entrance.move(0, 10, -20 * side, 0, 0);
  portrait->AddDrawEffect(entrance);
  functions_->Add(KEY_ACTIVE_CHARA, portrait);
  if (!active) {
    portrait->SetColorARGB(kInactiveColor);
    functions_->Place(portrait, KEY_INACTIVE_CHARA);
  }
}

void KovelinADVDrawLayer::DeleteChara(int position) {
  RemoveNamePlate();
  if (!IsValidPosition(position) || !portraits_[position]) return;
  portraits_[position]->SetDelete();
  portraits_[position].reset();
}

void KovelinADVDrawLayer::ActivateChara(int position) {
  ShowNamePlate(position);
  if (!IsValidPosition(position) || !portraits_[position]) return;
  portraits_[position]->SetColorARGB(kWhite);
  functions_->Place(portraits_[position], KEY_ACTIVE_CHARA);
}

void KovelinADVDrawLayer::InactivateChara(int position) {
  RemoveNamePlate();
  if (!IsValidPosition(position) || !portraits_[position]) return;
  portraits_[position]->SetColorARGB(kInactiveColor);
  functions_->Place(portraits_[position], KEY_INACTIVE_CHARA);
}

void KovelinADVDrawLayer::ShowSelectMessage(const std::vector<std::string>& texts) {
  const int n = int(texts.size());
  if (n < 1 || n > kMaxChoices) return;
  // The previous list would otherwise take the indexes of the new choices.
  for (auto& [frame, text] : choices_) {
    frame->SetDelete();
    text->SetDelete();
  }
  choices_.clear();
  const int gap = kChoiceGaps[n - 1];
  const int total = kChoiceHeight * n + gap * (n - 1);
  const int firstY = (kChoiceArea - total) / 2 + kChoiceTop;
  for (int i = 0; i < n; ++i) {
    const int y = firstY + kChoiceHeight * (i + 1) + gap * i;
    DrawObjectPtr frame = MakeADV<ImageDrawObject>(choiceFrame_, kChoiceSource,
                                                   CADVPoint(kChoiceX, float(y - kChoiceHeight / 2)), kWhite, false);
    // The frame is added only with its text: broken markup leaves the choices made so far and nothing more.
    DrawObjectPtr text = layer_->CreateCenteredString(texts[size_t(i)], kChoiceTextX, float(y));
    functions_->Add(KEY_CHOICE, frame);
    functions_->Add(KEY_CHOICE, text);
    choices_.emplace_back(std::move(frame), std::move(text));
    ColorChoice(i, kUnhighlightedColor);
  }
}

void KovelinADVDrawLayer::ColorChoice(int choice, uint32_t color) {
  if (choice < 0 || size_t(choice) >= choices_.size()) return;
  choices_[size_t(choice)].first->SetColorARGB(color);
  choices_[size_t(choice)].second->SetColorARGB(color);
}

void KovelinADVDrawLayer::HighlightSelect(int choice) { ColorChoice(choice, kHighlightedColor); }

void KovelinADVDrawLayer::UnhighlightSelect(int choice) { ColorChoice(choice, kUnhighlightedColor); }

void KovelinADVDrawLayer::ResetSelect() {}

void KovelinADVDrawLayer::ScrollHistory(bool towardNewer) {
  const int count = int(layer_->GetHistory().size());
  if (!towardNewer) {
    // The oldest page holds three entries.
    if (scroll_ + 1 < count - 2) ++scroll_;
  } else if (scroll_ - 1 >= 0) {
    --scroll_;
  }
}

void KovelinADVDrawLayer::DrawHistory() {
  const auto& history = layer_->GetHistory();
  const int count = int(history.size());
  if (scroll_ < 0 || scroll_ > count) return;
  functions_->RemoveKey(KEY_HISTORY);
  for (int b = scroll_; b < scroll_ + kHistoryEntries && b < count; ++b) {
    const stHistoryRecord& record = history[size_t(b)];
    const int k = b - scroll_;
    const float offset = float(157 * k + (k == 0 ? 0 : 20 * k + 20));
    CADVRect nameExtent;
    DrawObjectPtr name, text;
    try {
      name = layer_->CreateStringObject(record.displayName, CADVPoint(160, 400 - offset), &nameExtent);
      text = layer_->CreateStringObject(record.text, CADVPoint(120, 440 - offset));
    } catch (const CMarkupError& e) {
      // Called from the frame's input handling, where no script can take the error: the entry is left out.
      std::printf("history entry %d not shown: %s\n", b, e.what());
      continue;
    }
    const uint32_t color = b == 0 ? kNewestColor : b == count - 1 ? kOldestColor : kWhite;
    name->SetColorARGB(color);
    text->SetColorARGB(color);
    functions_->Add(KEY_HISTORY, name);
    functions_->Add(KEY_HISTORY, text);
    if (record.voice != -1) {
      layer_->AddImage(KEY_HISTORY, speakerIcon_, CADVPoint(nameExtent.Sx + 180, 413 - offset), kSpeakerSource, false);
    }
  }
}

void KovelinADVDrawLayer::OpenHistory() {
  // An overlay left from an earlier opening would stay on screen out of reach.
  if (overlay_) overlay_->SetDelete();
  overlay_ = MakeADV<ImageDrawObject>(white_, kScreen, CADVPoint(0, 0), kOverlayColor, false);
  functions_->Add(KEY_HISTORY_OVERLAY, overlay_);
  // The newest entry is the message on screen, and it lies over the window: shown through the dimming, the
  // plate's name and the message's lines would stand twice.
  HideWindowKeys();
  scroll_ = 0;
}

void KovelinADVDrawLayer::CloseHistory() {
  functions_->RemoveKey(KEY_HISTORY);
  if (!overlay_) return;
  overlay_->SetDelete();
  overlay_.reset();
  ShowWindowKeys();
  if (windowHidden_) HideWindowKeys();  // hidden by the player before: it stays so
}

void KovelinADVDrawLayer::DrawBG(int picture) {
  if (picture < 0 || picture >= kBackgroundCount) return;
  layer_->AddImage(KEY_BACKGROUND, backgrounds_[picture], CADVPoint(0, 0), kScreen, false);
}

int KovelinADVDrawLayer::GetRevealCountdown() { return message_ ? message_->GetRevealCountdown() : 0; }

DrawObjectPtr KovelinADVDrawLayer::GetCharaDrawObject(int position) {
  return IsValidPosition(position) ? portraits_[position] : nullptr;
}
