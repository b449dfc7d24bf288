#pragma once
// The options screen of the title scene: music and sound volume, the play mode, the network port,
// port mapping, the update check at start-up and the player name. Volumes and switches change the
// global save record at once and take effect at once; the port and the name are typed into two edit
// boxes of an engine dialog and stored in the network settings file; the end row writes the global save
// file. Player 1's newly pressed buttons drive the list.
//
// The title scene owns it as a member: Update (runs Init on the first call after construction or Reset)
// and Draw while its state shows the options, IsClosed to return to its menu, then Reset.
#include <cstdint>

class CFontSprite2D;

class CConfigManager {
 public:
  enum eRow {
    ROW_MUSIC = 0,
    ROW_SOUND,
    ROW_MODE,
    ROW_PORT,
    ROW_UPNP,
    ROW_UPDATE,
    ROW_NAME,
    ROW_END,
    ROW_COUNT
  };
  enum eEditing { EDIT_NONE = 0, EDIT_PORT = 1, EDIT_NAME = 2 };
  // Arrow flashes by index.
  enum eFlash { FLASH_SOUND_RIGHT = 0, FLASH_SOUND_LEFT, FLASH_MUSIC_RIGHT, FLASH_MUSIC_LEFT, FLASH_COUNT };
  static constexpr int32_t kPortBox = 0;
  static constexpr int32_t kNameBox = 1;
  static constexpr int kImageSlot = 1;
  static constexpr int kHintFontSlot = 3;

  CConfigManager() = default;
  virtual ~CConfigManager();  // releases the dialog
  CConfigManager(const CConfigManager&) = delete;
  CConfigManager& operator=(const CConfigManager&) = delete;

  virtual void Update();
  virtual void Init();
  virtual void Reset();
  virtual void Draw();
  virtual bool IsClosed() const { return closed_; }
  // The still title backdrop (shared with the key-configuration screen).
  virtual void DrawTitleBackdrop();

  int32_t GetRow() const { return row_; }
  int32_t GetEditing() const { return editing_; }
  int32_t GetDialog() const { return dialog_; }
  int32_t GetMusicVolume() const { return musicVolume_; }
  int32_t GetSoundVolume() const { return soundVolume_; }
  int32_t GetModeSwitch() const { return modeSwitch_; }
  int32_t GetUpnpSwitch() const { return upnpSwitch_; }
  int32_t GetUpdateSwitch() const { return updateSwitch_; }
  int32_t GetFlash(int flash) const { return flash >= 0 && flash < FLASH_COUNT ? flashes_[flash] : 0; }
  // 0, or the errno of the last failed write of this visit (shown in place of the row's hint).
  int GetWriteError() const { return writeError_; }
  // The Shift-JIS text shown under the list this frame.
  const char* GetHintText() const;
  // The fixed-pitch spacing the hint is drawn with: 0, or closer when the text would not fit the screen.
  static int HintSpacing(const CFontSprite2D& font, const char* text);

 private:
  void UpdateList(uint16_t pressed);
  void ChangeVolume(uint16_t pressed, int32_t* volume, int rightFlash, int leftFlash);
  void OpenBox(int32_t box, int32_t editing);
  void UpdatePortBox(bool submit, bool cancel);
  void UpdateNameBox(bool submit, bool cancel);
  void ShowStoredPort();
  void ShowStoredName();
  void ReleaseDialog();

  int32_t row_ = 0;
  int32_t frame_ = 0;
  int32_t musicVolume_ = 60;
  int32_t soundVolume_ = 60;
  int32_t modeSwitch_ = 0;    // 0 friendly
  int32_t upnpSwitch_ = 0;    // 0 on
  int32_t updateSwitch_ = 0;  // 0 on
  int32_t flashes_[FLASH_COUNT] = {0, 0, 0, 0};
  bool initialised_ = false;
  bool closed_ = false;
  int32_t dialog_ = 0;
  bool submitRequest_ = false;
  int32_t editing_ = EDIT_NONE;
  int writeError_ = 0;
};
