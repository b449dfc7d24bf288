#pragma once
// The per-player display of stage play: one panel per present player along the bottom (portrait, power
// marks, lives, coins, special gauge, the network name), the remaining time at the top right, the two
// time-switch bars at the top left, and a numbered marker over each player who asked for one. Drawn from
// the stage sheet (image slot 54): the panels, time and bars on the overlay layer 7 (fixed size over a
// zoomed world), the markers on world layer 5.
#include <cstdint>
#include <memory>

#include "src/shell/ITask.h"

class CActPlayer;
class CSpriteAct;

class CIndiBase : public ITask {
 public:
  static constexpr int32_t kSheet = 54;
  static constexpr int32_t kPanelLayer = 7;
  static constexpr int32_t kMarkerLayer = 5;
  static constexpr int32_t kAlarmSound = 2;
  static constexpr uint16_t kMarkerButton = 0x200;  // the communication button

  CIndiBase();

  // The first call runs Init. Then: a released communication button flips that player's marker (in network
  // play only the local player's); and once per whole second of the last ten the alarm sounds, while the
  // mode is 0.
  void Update() override;
  void Init() override;
  void Draw() override;
  virtual void SetMode(int32_t mode) { mode_ = mode; }
  int32_t GetMode() const { return mode_; }

  // The registered player of slot i (0..3), or null (absent, not made yet, or gone).
  static CActPlayer* PlayerOfSlot(int32_t slot);
  // Which gauge bar is shown: 0 full, 1 normal, 2 warning, -1 none (empty gauge).
  static int32_t GaugeBar(int32_t character, int32_t power, int32_t gauge);

 protected:
  std::shared_ptr<CSpriteAct> sprite_;  // for the indicators derived from this one

 private:
  void DrawPanel(int32_t slot, CActPlayer& player, float originX, float originY);
  void DrawTime();

  int32_t mode_ = 0;
  int32_t lastAlarm_ = -1;  // the countdown value the alarm last sounded at
};
