#pragma once
// Input from a script (CInputScript) instead of devices: for --headless runs and tests. Each BeginFrame
// (one per engine input update) moves to the next frame, starting at frame 0; the key buffer of a frame
// holds the presses (by key code) and then the releases since the previous frame. Pads report raw axes
// in -32768..32767 and hats in hundredths of a degree, as the SDL backend does.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/IInputProvider.h"
#include "platform/input/scripted/CInputScript.h"

class CScriptedInputProvider : public IInputProvider {
 public:
  explicit CScriptedInputProvider(CInputScript script = CInputScript());

  // Frame of the next BeginFrame (tests may jump).
  void SetNextFrame(uint32_t frame) { next_ = frame; }
  uint32_t CurrentFrame() const { return current_; }
  // Makes every read of pad `pad` (or the keyboard, pad -1) fail until cleared with false (tests).
  void SetReadFailure(int pad, bool fail);
  // Where the script's typed text goes (the headless video's character messages); none: dropped.
  void SetTextSink(std::function<void(const std::string&)> sink) { textSink_ = std::move(sink); }
  // Where each press and release of a scripted key goes, presses first (the headless video's key
  // messages, which the screens that read the window's key-downs need); none: dropped.
  void SetKeySink(std::function<void(uint8_t code, bool down)> sink) { keySink_ = std::move(sink); }

  bool Initialize() override { return true; }
  void BeginFrame() override;
  std::unique_ptr<IKeyboardDevice> CreateKeyboard() override;
  int JoystickSlotCount() override { return kMaxJoysticks; }
  std::vector<std::unique_ptr<IJoystickDevice>> EnumerateJoysticks(int max) override;
  bool GetMouse(stMouseState* out) override;

  // What the devices read (shared with them).
  struct stShared {
    CInputScript script;
    stHeldInput held;
    std::vector<stKeyEvent> events;
    uint32_t sequence = 0;
    bool failKeyboard = false;
    bool failPad[kMaxJoysticks] = {};
  };

 private:
  std::shared_ptr<stShared> shared_;
  uint32_t next_ = 0;
  uint32_t current_ = 0;
  std::function<void(const std::string&)> textSink_;
  std::function<void(uint8_t, bool)> keySink_;
};
