#pragma once
// The title scene (scene 3), hub of the front end: the animated backdrop and a five-entry menu that turns
// like a carousel. It hosts the save-slot, options and key-configuration screens in the same task and leads
// to the stage select (slot, then number of players), network play, or the end of the program. Only
// player 1's buttons drive the menu.
#include <cstdint>

#include "src/scenes/CConfigManager.h"
#include "src/scenes/CKeyConfigManager.h"
#include "src/scenes/CSelectSaveManager.h"
#include "src/shell/CChoiceCount.h"
#include "src/shell/ITask.h"

class CTitleTask : public ITask {
 public:
  enum eState : int32_t {
    kStateMenu = 0,
    kStateSaveSlot = 1,
    kStatePlayers = 2,
    kStateNetwork = 3,
    kStateOptions = 6,
    kStateKeyConfig = 7,
  };
  enum eEntry : int32_t { kEntryLocal = 0, kEntryNetwork = 1, kEntryOptions = 2, kEntryKeyConfig = 3, kEntryQuit = 4 };
  enum eScroll : int32_t { kScrollIdle = 0, kScrollDown = 1, kScrollUp = 2 };
  static constexpr int32_t kEntryCount = 5;
  static constexpr int32_t kScrollFrames = 10;
  static constexpr int32_t kTitleMusic = 31;
  // How long the line saying that a mode is not available stays up.
  static constexpr int32_t kNoticeFrames = 150;
  static constexpr int kNoticeFontSlot = 2;  // the message font

  explicit CTitleTask(int32_t id = 0) : ITask(id) {}

  void Update() override;
  void Init() override;
  void Draw() override;
  // The moving backdrop under every state; advances its two scrolling layers by one frame.
  virtual void DrawBackground();

  int32_t GetState() const { return state_; }
  int32_t GetRequestedState() const { return requestedState_; }
  int32_t GetSelected() const { return selected_; }
  int32_t GetScroll() const { return scroll_; }
  int32_t GetLabelX(int i) const { return labelX_[i]; }
  int32_t GetLabelY(int i) const { return labelY_[i]; }
  int32_t GetLabelAlpha(int i) const { return labelAlpha_[i]; }
  int32_t GetBannerAlpha() const { return bannerAlpha_; }
  int32_t GetPlayerCountCursor() const { return playerCount_.current; }
  bool IsFadeStarted() const { return fadeStarted_; }
  // Frames left of the "not available" line; 0 when it is not shown.
  int32_t GetNoticeFrames() const { return noticeFrames_; }
  // 0, or the errno of writing the slot in play back before the slot files were read again.
  int GetSlotWriteError() const { return slotWriteError_; }
  const CSelectSaveManager& GetSaveSlotScreen() const { return saveSlot_; }
  const CConfigManager& GetOptionsScreen() const { return options_; }
  const CKeyConfigManager& GetKeyConfigScreen() const { return keyConfig_; }

 private:
  void ApplyRequestedState();
  void UpdateMenu(uint16_t pressed);
  void TurnCarousel();
  void UpdateSaveSlot();
  void UpdatePlayers(uint16_t pressed);
  void UpdateNetwork();
  void ReloadSlots();
  void DrawMenu();
  void DrawPlayers();
  void DrawNotice();
  // Network play leads to a scene that may not be built yet: the menu then says so and stays.
  void RefuseUnavailable();

  int32_t centreX_ = 50;
  int32_t centreY_ = 100;
  float borderOffset_ = 0.0f;
  float zigzagOffset_ = 0.0f;
  int32_t scroll_ = kScrollIdle;
  int32_t labelY_[kEntryCount] = {};
  int32_t labelX_[kEntryCount] = {};
  int32_t labelAlpha_[kEntryCount] = {};
  int32_t selected_ = 0;
  int32_t scrollFrames_ = 0;
  int32_t bannerAlpha_ = 0;
  CChoiceCount playerCount_;
  CSelectSaveManager saveSlot_;
  CKeyConfigManager keyConfig_;
  CConfigManager options_;
  int32_t state_ = kStateMenu;
  int32_t requestedState_ = kStateMenu;
  bool fadeStarted_ = false;
  int slotWriteError_ = 0;
  int32_t noticeFrames_ = 0;
};

// Puts the title scene into the main task manager's scene table.
void RegisterTitleScene();
