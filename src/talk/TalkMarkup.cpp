#include "talk/TalkMarkup.h"

#include "talk/IMessageStructure.h"
#include "talk/TalkNumber.h"

namespace TalkMarkup {

void TextOption(const std::string& tag, const std::string& argument, uint16_t& id, uint32_t& color, int& size) {
  if (tag == "tume") {
    id = 0x8000;
  } else if (tag == "size") {
    uint32_t v = 0;
    if (argument.find_first_not_of("0123456789") != std::string::npos || argument.size() > 9 ||
        !TalkNumber::Parse32(argument.c_str(), false, &v)) {
      throw CMarkupError("broken markup: <size:" + argument + "> is not a font size");
    }
    size = int(v);
  } else if (tag == "red") {
    color = 0xFFFF0000u;
  } else if (tag == "white") {
    color = 0xFFFFFFFFu;
  } else if (tag == "color") {
    uint32_t v = 0;
    if (!TalkNumber::Parse32(argument.c_str(), true, &v)) {
      throw CMarkupError("broken markup: <color:" + argument + "> is not a 32-bit colour");
    }
    color = v;
  }
}

CTexture* Icon(const std::string&, CADVRect& source, uint32_t& color) {
  source = CADVRect(0, 0, 26, 26);
  color = 0xFFFFFFFFu;
  return nullptr;
}

}  // namespace TalkMarkup
