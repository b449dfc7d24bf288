#pragma once
// What the scripted input provider holds down, frame by frame. Text form (one entry a line):
//
//   # comment (also after an entry)
//   pads: 2                      pads attached (default: one more than the highest pad named)
//   0:                           from frame 0 on: nothing held
//   60: key=200,44               from frame 60 on: keys 200 and 44 held (DirectInput key codes)
//   90-95: key=57 pad0=0,1       frames 90 to 95 only: key 57, buttons 0 and 1 of pad 0; then nothing
//   120: pad1=3 pad1.x=-32768 pad1.hat=90
//   200: text=abc123             at frame 200 only: the characters typed, one a frame (text input)
//
// An entry "N:" holds from frame N until the next entry; "N-M:" holds for frames N to M and nothing after,
// unless the next entry starts at M + 1. Frames count from 0 (the first input update) and must increase.
// Items: key=<codes 0..255>, pad<P>=<buttons 0..47> (P 0..15), pad<P>.x=<v> and pad<P>.y=<v> (raw stick
// position -32768..32767, 0 centred), pad<P>.hat=<degrees 0..359, or -1 centred>. Numbers are decimal
// or 0x-prefixed hexadecimal; lists are comma-separated. text=<printable ASCII without spaces> is typed once,
// at the entry's first frame, whatever its range.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input/IInputProvider.h"

struct stScriptedPad {
  std::bitset<kJoystickButtons> buttons;
  int32_t x = 0;
  int32_t y = 0;
  int32_t hat = -1;  // degrees, -1 centred
  bool operator==(const stScriptedPad& o) const { return buttons == o.buttons && x == o.x && y == o.y && hat == o.hat; }
};

// Everything held in one frame.
struct stHeldInput {
  std::bitset<kKeyCount> keys;
  stScriptedPad pads[kMaxJoysticks];
  std::string text;  // typed at the entry's first frame
};

class CInputScript {
 public:
  static constexpr uint32_t kOpenEnded = UINT32_MAX;
  // Load refuses larger files: a script is a few lines a second of play, and the text is held whole.
  static constexpr size_t kMaxFileBytes = size_t(16) << 20;

  // Replaces `out` on success; on failure `error` names the line ("line 3: ...") and `out` is untouched.
  static bool Parse(const std::string& text, CInputScript* out, std::string* error);
  // As Parse, from a regular file of at most kMaxFileBytes. The error does not repeat the path: the
  // caller names the file once.
  static bool Load(const std::string& path, CInputScript* out, std::string* error);

  // Adds an entry in code (tests): frames first..last (kOpenEnded: until the next entry). Frames must
  // increase as in the text form; returns false otherwise.
  bool Add(uint32_t first, uint32_t last, const stHeldInput& held);
  void SetPadCount(int count) { padCount_ = count; }

  const stHeldInput& At(uint32_t frame) const;
  // The text typed at `frame`: an entry's text at its first frame, else empty.
  const std::string& TextAt(uint32_t frame) const;
  int PadCount() const;
  size_t EntryCount() const { return entries_.size(); }

 private:
  struct stEntry {
    uint32_t first;
    uint32_t last;
    stHeldInput held;
  };
  std::vector<stEntry> entries_;
  int padCount_ = -1;  // -1: from the pads named
  int highestPad_ = -1;
  stHeldInput none_;
};
