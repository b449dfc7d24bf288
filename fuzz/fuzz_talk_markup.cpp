// The talk markup parser and the message layout over it.
// Properties: any input either parses or is refused with CMarkupError (nothing else escapes); a parsed
// text lays out with the game's style and icon handlers (which take any size or colour argument),
// reporting only characters of one or two bytes; a text with no "<" is one text element holding it
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTalkFont.h"
#include "src/talk/IMessageStructure.h"
#include "src/talk/StringDrawObject.h"
#include "src/talk/TalkMarkup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  MessageStructures parsed;
  try {
    parsed = ParseMessage(text);
  } catch (const CMarkupError&) {
    return 0;
  }
  if (text.find('<') == std::string::npos) {
    if (text.empty() ? !parsed.empty() : parsed.size() != 1) std::abort();
    auto* t = text.empty() ? nullptr : dynamic_cast<TextMessageStructure*>(parsed[0].get());
    if (!text.empty() && (t == nullptr || t->GetText() != text)) std::abort();
  }
  stTextParam param;
  param.textOption = TalkMarkup::TextOption;
  param.icon = TalkMarkup::Icon;
  CMetricFont font;
  try {
    LayoutMessage(param, font, 0, 0, 0xFFFFFFFFu, parsed,
                  [](eMessageType kind, const char* bytes, int count, const DrawObjectPtr& object) {
                    if (!object || kind < MESSAGE_TEXT || kind > MESSAGE_FONT_CHANGE) std::abort();
                    const bool character = kind == MESSAGE_TEXT || kind == MESSAGE_RUBY_TEXT;
                    if (character && (bytes == nullptr || count < 1 || count > 2)) std::abort();
                  });
    SentStringDrawObject message(CADVPoint(10, 20), &param);
    message.Layout(font, 0xFFFFFFFFu, 0, parsed);
    for (int frame = 0; frame < 3; ++frame) message.Update(frame == 2);
  } catch (const CMarkupError&) {
    std::abort();  // a parsed text always lays out
  }
  return 0;
}
