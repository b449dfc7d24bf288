/*
 * Keeps the last polled state of each added pad, keyed by pad number, with a default pad that
 * stands in for -1 in queries.
 */
#pragma once
// The game's input physical layer: keys and pads of the engine's input service.
#include <map>

#include "engine/input/JoystickData.h"
#include "src/talk/IInputPhysicalLayer.h"

class InputPhysicalLayer : public IInputPhysicalLayer {
 public:
  bool AddPad(int pad) override;
  // The default stays as it is, so queries for -1 find nothing if it was this pad.
  void RemovePad(int pad) override { pads_.erase(pad); }
  void ClearPads() override {
    pads_.clear();
    defaultPad_ = -1;
  }
  void SetDefaultPad(int pad) override { defaultPad_ = pad; }
  void Update() override;
  bool IsButtonDown(uint8_t button, int pad) override;
  bool IsDirection(int direction, int pad) override;
  bool IsKeyDown(uint8_t key) override;
  bool PollPad(int pad) override;

  int GetDefaultPad() const { return defaultPad_; }

 private:
  const stJoystickData* Find(int pad) const;

  int defaultPad_ = -1;
  std::map<int, stJoystickData> pads_;
};
