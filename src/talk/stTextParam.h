#pragma once
// The talk layer's text parameters: fonts, colours, spacing, reveal timing and the two markup callbacks.
// The talk layer owns one; the message layouts read it.
#include <cstdint>
#include <functional>
#include <string>

#include "src/talk/ADVTypes.h"

class CTexture;

// A style tag's effect: may change the font id, colour and size the span's text uses.
using TextOptionCallback =
    std::function<void(const std::string& tag, const std::string& argument, uint16_t& id, uint32_t& color, int& size)>;
// An icon's picture: fills the source rectangle and colour, returns the texture (null: a blank place).
using IconCallback = std::function<CTexture*(const std::string& name, CADVRect& source, uint32_t& color)>;

struct stTextParam {
  int messageFontSize = 26;
  uint16_t messageFontId = 0;
  int rubyFontSize = 13;
  uint16_t rubyFontId = 0;
  uint32_t messageColor = 0xFFFFFFFFu;
  uint32_t rubyColor = 0xFFFFFFFFu;
  TextOptionCallback textOption;
  IconCallback icon;
  int rubyCharSpacing = 0;  // pixels after every character of a ruby reading
  int charSpacing = 0;      // pixels after every other character and after an icon
  int lineSpacing = 0;
  int framesPerChar = 4;
  int punctuationWait = 20;
  int autoTrail = 60;
  int voiceTrail = 15;
  bool autoMode = false;
};
