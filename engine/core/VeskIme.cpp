#include "engine/core/VeskIme.h"

#include <array>

#include "engine/text/VeskString.h"

namespace VeskIme {
namespace {

struct stState {
  bool enabled = false;
  bool hasContext = false;  // the input context: the window's text input
  std::array<char, kBufferSize> buffer{};
  size_t length = 0;
  uint32_t previous = 0;    // the previous byte; a lead byte means the next byte is its trail
  bool leadDropped = false; // the pending character did not fit: its trail byte is dropped too
};

stState& S() {
  static stState state;
  return state;
}

}  // namespace

bool Initialize() {
  stState& s = S();
  s = stState();
  s.enabled = true;
  s.hasContext = true;
  return true;
}

void Finalize() { S() = stState(); }

void OnChar(uint32_t code) {
  stState& s = S();
  if (!s.enabled || code > 0xFF) return;
  const bool isTrail = VeskString::IsLeadByte(static_cast<unsigned char>(s.previous));
  if (!isTrail) {
    if (code == 13) {
      s.previous = code;
      return;
    }
    if (code == 8) {
      DeleteLastChar();
      return;
    }
    if (code < 32) return;
  }
  // Either byte of a pair is kept only with the other, so the buffer never ends inside a character.
  bool keep;
  if (isTrail) {
    keep = !s.leadDropped;
    s.leadDropped = false;
    s.previous = 0;
  } else if (VeskString::IsLeadByte(static_cast<unsigned char>(code))) {
    keep = s.length + 2 <= kBufferSize;
    s.leadDropped = !keep;
    s.previous = code;
  } else {
    keep = s.length < kBufferSize;
    s.previous = code;
  }
  if (keep) s.buffer[s.length++] = static_cast<char>(code);
}

void DeleteLastChar() {
  stState& s = S();
  if (!s.hasContext || !s.enabled || s.length == 0) return;
  const std::string_view text(s.buffer.data(), s.length);
  size_t last = 0;
  for (size_t pos = 0; pos < s.length;) {
    last = pos;
    pos += static_cast<size_t>(VeskString::GetCharCode(text, pos, nullptr));
  }
  for (size_t i = last; i < s.length; ++i) s.buffer[i] = '\0';
  s.length = last;
}

std::string_view GetText() { return std::string_view(S().buffer.data(), S().length); }

bool IsEnabled() { return S().enabled; }

void Reset() { S() = stState(); }

}  // namespace VeskIme
