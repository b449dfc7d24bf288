#pragma once
// One pass of the game's local frame, in its fixed order, over a host that does the work. The order and
// the skip rule live here alone, so a test can record a host's calls and the real host only wires the
// calls to the engine and the game.
//
// The pass: clear the frame's event flag; in network play the network frame replaces the rest but the
// clearing of the pressed keys; drop the
// frames we are late by; buttons, play time, fade tick, scene update; draw unless skipped for lateness
// (at most 11 frames in a row); scene switch; present only what was drawn; the sound-effect bank; clear
// the pressed-key table.
#include <cstdint>

class IFrameHost {
 public:
  virtual ~IFrameHost() = default;
  virtual void ClearFrameEvents() = 0;
  virtual bool IsNetworkPlay() = 0;
  virtual void RunNetworkFrame() = 0;
  virtual int64_t GetDelayFrameCount() = 0;
  virtual uint32_t GetFrameRate() = 0;
  virtual void AddFrameCount(int64_t frames) = 0;
  virtual void UpdateButtonStates() = 0;
  virtual void TickPlayTime() = 0;
  virtual void UpdateSceneRequest() = 0;
  virtual void UpdateTasks() = 0;
  // False skips the frame's drawing and its present.
  virtual bool BeginScene() = 0;
  // Between BeginScene and EndScene: clear, 2D clip, the scenes' drawing, the fade.
  virtual void DrawFrame() = 0;
  virtual void EndScene() = 0;
  virtual void SwitchScene() = 0;
  virtual void Present() = 0;
  virtual void UpdateSoundEffects() = 0;
  virtual void ClearPressedKeys() = 0;
};

// The skip rule. `skipCounter` starts at 0 and is kept between frames; true means draw this frame.
// While late, a frame is drawn, then up to 11 are not, then one is, and so on.
bool DecideDraw(bool late, uint32_t* skipCounter);

class CFrameLoop {
 public:
  enum eDrawn : uint8_t { kNotDrawn = 0, kDrawnOnTime = 1, kDrawnLate = 2 };

  explicit CFrameLoop(IFrameHost& host) : host_(host) {}
  void Step();
  // What the last Step did: not drawn, or drawn (local play marks every drawn frame 2).
  eDrawn LastDrawn() const { return lastDrawn_; }
  uint32_t SkipCounter() const { return skipCounter_; }
  // Every frame counts as late, whatever the host's clock says (--skip-draws): the skip rule then draws
  // one frame in twelve, so a run can show that skipped draws change nothing.
  void SetAlwaysLate(bool late) { alwaysLate_ = late; }

 private:
  IFrameHost& host_;
  bool alwaysLate_ = false;
  uint32_t skipCounter_ = 0;
  eDrawn lastDrawn_ = kNotDrawn;
};
