/*
 * Applies a style tag by changing only the value it concerns; the others keep what the caller
 * passed in, so id, colour and size must hold the surrounding text's values before the call.
 */
#include "src/talk/TalkMarkup.h"

#include "src/talk/TalkNumber.h"

namespace TalkMarkup {

void TextOption(const std::string& tag, const std::string& argument, uint16_t& id, uint32_t& color, int& size) {
  if (tag == "tume") {
    id = 0x8000;
  } else if (tag == "size") {
    size = TalkNumber::ReadInt(argument.c_str());
  } else if (tag == "red") {
    color = 0xFFFF0000u;
  } else if (tag == "white") {
    color = 0xFFFFFFFFu;
  } else if (tag == "color") {
    color = TalkNumber::ReadColour(argument.c_str());
  }
}

CTexture* Icon(const std::string&, CADVRect& source, uint32_t& color) {
  source = CADVRect(0, 0, 26, 26);
  color = 0xFFFFFFFFu;
  return nullptr;
}

}  // namespace TalkMarkup
