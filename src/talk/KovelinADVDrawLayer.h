#pragma once
// The game's talk window: the message window at the bottom of the screen, four portrait positions along
// the bottom, the speaker's name plate, the choice frames, the dimmed backlog and full-screen backgrounds.
// Everything is a draw object in the talk layer's draw function layer under the keys below (lower keys lie
// in front); nothing is drawn directly.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/talk/ADVDrawLayer.h"
#include "src/talk/StringDrawObject.h"

class CTexture;
class IDrawPhysicalLayer;

class KovelinADVDrawLayer : public ADVDrawLayer {
 public:
  enum eKey {
    KEY_BACKGROUND = 11,
    KEY_INACTIVE_CHARA = 7,
    KEY_ACTIVE_CHARA = 5,
    KEY_WINDOW = 2,
    KEY_MESSAGE = 1,
    KEY_NAME_PLATE = 0,
    KEY_CHOICE = -5,
    KEY_HISTORY_OVERLAY = -10,
    KEY_HISTORY = -12,
  };
  static constexpr int kPositionCount = 4;
  static constexpr int kBackgroundCount = 4;
  static constexpr int kMaxChoices = 4;
  static constexpr uint32_t kInactiveColor = 0xFFAAAAAAu;
  static constexpr uint32_t kUnhighlightedColor = 0xC8AAAAAAu;
  // Centre x of each portrait position; 2 and 3 are the right side.
  static float PositionX(int position);

  KovelinADVDrawLayer(std::shared_ptr<DrawFunctionLayer> functions, BasicADVLayer* layer);
  // Releases the white texture it made; the image files belong to the talk layer's cache.
  ~KovelinADVDrawLayer() override;

  void LoadResources() override;
  void Reset() override;
  void ShowWindow() override;
  void HideWindow() override;
  void UnhideWindow() override;
  bool IsValidPosition(int position) override;
  void ShowMessage(int position, const std::string& text, int face, int minimumReveal) override;
  void PutChara(int position, bool active) override;
  void DeleteChara(int position) override;
  void ActivateChara(int position) override;
  void InactivateChara(int position) override;
  // One to four texts; any other count shows nothing. A new list takes the place of the previous one.
  void ShowSelectMessage(const std::vector<std::string>& texts) override;
  void HighlightSelect(int choice) override;
  void UnhighlightSelect(int choice) override;
  void ResetSelect() override;
  bool IsRightPosition(int position) override;
  void ScrollHistory(bool towardNewer) override;
  void DrawHistory() override;
  void OpenHistory() override;
  void CloseHistory() override;
  void DrawBG(int picture) override;
  int GetRevealCountdown() override;
  DrawObjectPtr GetCharaDrawObject(int position) override;

  // ---- for tests ----
  int GetScrollPosition() const { return scroll_; }
  size_t GetChoiceCount() const { return choices_.size(); }
  bool HasNamePlate() const { return platePresent_; }
  const DrawObjectPtr& GetWindowObject() const { return window_; }
  const std::shared_ptr<SentStringDrawObject>& GetMessageObject() const { return message_; }

 private:
  void MakeWindow();
  void ShowNamePlate(int position);
  void RemoveNamePlate();
  void ColorChoice(int choice, uint32_t color);
  // Hide requests for the window group's keys: the player's (HideWindow) and the open backlog's.
  void HideWindowKeys();
  void ShowWindowKeys();

  std::shared_ptr<IDrawPhysicalLayer> draw_;
  CTexture* windowSheet_ = nullptr;
  CTexture* choiceFrame_ = nullptr;
  CTexture* white_ = nullptr;  // made here, released here
  CTexture* speakerIcon_ = nullptr;
  CTexture* backgrounds_[kBackgroundCount] = {};

  DrawObjectPtr window_;
  DrawObjectPtr overlay_;
  std::shared_ptr<SentStringDrawObject> message_;

  bool platePresent_ = false;
  DrawObjectPtr plate_;
  DrawObjectPtr plateName_;

  std::vector<std::pair<DrawObjectPtr, DrawObjectPtr>> choices_;  // (frame, text)
  DrawObjectPtr portraits_[kPositionCount];
  int scroll_ = 0;
  bool windowHidden_ = false;  // by HideWindow
};
