#pragma once
// The game's handlers of the markup's style tags and icons, for the talk layer's text parameters.
//   tume       packed spacing (font id 0x8000); only the exact name
//   size:N     font size N (decimal)
//   red        0xFFFF0000      white   0xFFFFFFFF
//   color:N    ARGB colour N: decimal, 0x hexadecimal or leading-0 octal, negative in two's complement
// Other names change nothing. A size or colour that is not a 32-bit number is broken markup (CMarkupError):
// the message is refused rather than drawn in a colour nobody wrote.
#include <cstdint>
#include <string>

#include "talk/ADVTypes.h"

class CTexture;

namespace TalkMarkup {

void TextOption(const std::string& tag, const std::string& argument, uint16_t& id, uint32_t& color, int& size);
// Every icon takes a blank 26 x 26 place.
CTexture* Icon(const std::string& name, CADVRect& source, uint32_t& color);

}  // namespace TalkMarkup
