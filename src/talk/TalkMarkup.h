#pragma once
// The game's handlers of the markup's style tags and icons, for the talk layer's text parameters.
//   tume       packed spacing (font id 0x8000); only the exact name
//   size:N     font size N, read as atoi reads it ("010" is 10, "12px" is 12, "x" is 0)
//   red        0xFFFF0000      white   0xFFFFFFFF
//   color:N    ARGB colour N: decimal, 0x hexadecimal or leading-0 octal up to the first other character;
//              all 32 bits kept, larger values saturate, negative ones in two's complement
// Other names change nothing. No argument is an error: stored talk texts hold style tags that the game has
// always read this way. A size that names no font keeps the font of the text around the span.
#include <cstdint>
#include <string>

#include "src/talk/ADVTypes.h"

class CTexture;

namespace TalkMarkup {

void TextOption(const std::string& tag, const std::string& argument, uint16_t& id, uint32_t& color, int& size);
// Every icon takes a blank 26 x 26 place.
CTexture* Icon(const std::string& name, CADVRect& source, uint32_t& color);

}  // namespace TalkMarkup
