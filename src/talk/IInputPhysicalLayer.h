#pragma once
// The talk system's only way to keys (DirectInput codes) and pads. A pad of -1 means the default pad.
#include <cstdint>

class IInputPhysicalLayer {
 public:
  enum eDirection { DIR_UP = 0, DIR_DOWN = 1, DIR_RIGHT = 2, DIR_LEFT = 3 };

  virtual ~IInputPhysicalLayer() = default;
  // Makes the pad the default when there is none (even when it then cannot be read); false when it cannot
  // be read, else it joins the polled pads.
  virtual bool AddPad(int pad) = 0;
  virtual void RemovePad(int pad) = 0;
  // Forgets every pad; no default pad.
  virtual void ClearPads() = 0;
  virtual void SetDefaultPad(int pad) = 0;
  // Polls every added pad; once a frame.
  virtual void Update() = 0;
  virtual bool IsButtonDown(uint8_t button, int pad) = 0;
  virtual bool IsDirection(int direction, int pad) = 0;
  virtual bool IsKeyDown(uint8_t key) = 0;
  // Whether the pad can be read now.
  virtual bool PollPad(int pad) = 0;
};
