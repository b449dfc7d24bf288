/*
 * Turns marked-up Shift-JIS text into a tree of structures and the tree into positioned draw
 * objects. ParseMessage runs a recursive reader in which ParseNodes collects siblings and ParseTag
 * reads one element and its content. LayoutMessage then walks the tree with Build, each structure
 * taking the pen and returning it moved on. The font layer holds shared state during that walk:
 * widths come from its current font, so spans and rubies switch it and put it back. They report
 * the same switches as draw objects, so that drawing repeats what layout measured.
 */
#include "src/talk/IMessageStructure.h"

#include <cmath>

#include "src/talk/ADVAllocator.h"
#include "src/talk/IFontPhysicalLayer.h"

namespace {

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC; }

// Rounds toward zero, so an offset of -7.5 becomes -7.
float Trunc(float v) { return std::trunc(v); }

int CharWidth(IFontPhysicalLayer& font, const char* ch) {
  int w = 0, h = 0;
  font.MeasureChar(ch, &w, &h);
  return w;
}

// Refuses sizes that do not fit 16 bits before the cast; on false the current font stays.
bool SelectValid(IFontPhysicalLayer& font, int size, uint16_t id) {
  return size >= 0 && size <= 0xFFFF && font.SelectFont(uint16_t(size), id);
}

// One Shift-JIS character of a text, zero-terminated for the font layer.
struct stChar {
  char bytes[3] = {0, 0, 0};
  int length = 0;
};

// Callers keep i below the text size, so the length is at least 1 and their loops advance.
stChar CharAt(const std::string& text, size_t i) {
  stChar c;
  c.length = MessageCharLength(text.data() + i, text.size() - i);
  for (int k = 0; k < c.length; ++k) c.bytes[k] = text[i + size_t(k)];
  return c;
}

// Recursive descent over one position shared by all levels. It refers to the text without copying
// it, so the text must outlive the reader.
class CMarkupReader {
 public:
  explicit CMarkupReader(const std::string& text) : s_(text) {}

  // A null closing name marks the top level, where the end of the text is the normal way out. A
  // stray "</red>" there goes to ParseTag, which reads an empty name and fails at the "/".
  MessageStructures ParseNodes(int depth, const std::string* closing) {
    MessageStructures nodes;
    for (;;) {
      if (pos_ >= s_.size()) {
        if (closing != nullptr) Fail("the text ends inside <" + *closing + ">");
        return nodes;
      }
      if (s_[pos_] != '<') {
        std::string run;
        // The result is not needed: both "<" and the end of the text finish a run, and the next
        // pass tells them apart.
        ReadUntil("<", &run);
        nodes.push_back(MakeADV<TextMessageStructure>(std::move(run)));
        continue;
      }
      ++pos_;
      if (closing != nullptr && pos_ < s_.size() && s_[pos_] == '/') {
        ++pos_;
        std::string name;
        if (!ReadUntil(">", &name)) Fail("a closing tag without its \">\"");
        ++pos_;
        if (name != *closing) Fail("<" + *closing + "> closed by </" + name + ">");
        return nodes;
      }
      // Top-level tags have depth 1, so 32 nested tags pass and the 33rd fails, which bounds the
      // recursion.
      nodes.push_back(ParseTag(depth + 1));
    }
  }

 private:
  MessageStructurePtr ParseTag(int depth) {
    if (depth > kMaxMarkupDepth) Fail("tags nested too deep");
    std::string name;
    if (!ReadUntil(":/>", &name)) Fail("a tag name without its end");
    MessageStructurePtr element;
    if (name == "rubi") {
      element = MakeADV<RubiMessageStructure>();
    } else if (name == "icon") {
      element = MakeADV<IconMessageStructure>();
    } else {
      // The name is copied, not moved, as it is still needed for error texts and the closing tag.
      element = MakeADV<TextOptionMessageStructure>(name);
    }
    // ReadUntil returned true, so a terminator stands at this position.
    char end = s_[pos_++];
    if (end == ':') {
      std::string argument;
      // A colon is ordinary here: "<a:b:c>" has the argument "b:c". Trailing spaces are then cut,
      // so "<icon:name />" asks for "name".
      if (!ReadUntil("/>", &argument)) Fail("the argument of <" + name + "> without its end");
      while (!argument.empty() && argument.back() == ' ') argument.pop_back();
      element->SetText(argument);
      end = s_[pos_++];
    }
    if (end == '/') {
      if (pos_ >= s_.size() || s_[pos_] != '>') Fail("\"/\" not followed by \">\" in <" + name + ">");
      ++pos_;
      return element;
    }
    // Only ">" is left as the ending, so content follows up to the matching closing tag. An
    // element that takes no content throws from AddChild.
    for (MessageStructurePtr& child : ParseNodes(depth, &name)) element->AddChild(std::move(child));
    return element;
  }

  // Reads up to the first unescaped terminator (left unread); false at the end of the text.
  bool ReadUntil(const char* terminators, std::string* out) {
    auto isTerminator = [terminators](char c) {
      for (const char* t = terminators; *t; ++t) {
        if (*t == c) return true;
      }
      return false;
    };
    while (pos_ < s_.size()) {
      const int length = MessageCharLength(s_.data() + pos_, s_.size() - pos_);
      // Must come before the backslash test: 0x5C, the backslash, is also a valid trail byte.
      if (length == 2) {
        out->append(s_, pos_, 2);
        pos_ += 2;
        continue;
      }
      const char c = s_[pos_];
      // In a text run "\<" yields "<", while "\>" keeps both characters because ">" does not end
      // that read. A backslash as the last byte is ordinary.
      if (c == '\\' && pos_ + 1 < s_.size() && isTerminator(s_[pos_ + 1])) {
        out->push_back(s_[pos_ + 1]);
        pos_ += 2;
        continue;
      }
      if (isTerminator(c)) return true;
      out->push_back(c);
      ++pos_;
    }
    return false;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw CMarkupError("broken markup at byte " + std::to_string(pos_) + ": " + what);
  }

  const std::string& s_;
  size_t pos_ = 0;
};

}  // namespace

int MessageCharLength(const char* p, size_t left) {
  // A lead byte at the very end, or before a byte that cannot trail, counts as a single character.
  if (left >= 2 && IsLead(static_cast<unsigned char>(p[0])) && IsTrail(static_cast<unsigned char>(p[1]))) return 2;
  return left == 0 ? 0 : 1;
}

MessageStructures ParseMessage(const std::string& text) { return CMarkupReader(text).ParseNodes(0, nullptr); }

void IMessageStructure::AddChild(std::shared_ptr<IMessageStructure>) {
  throw CMarkupError("broken markup: this element takes no content");
}

void IMessageStructure::SetText(const std::string&) { throw CMarkupError("broken markup: a text takes no argument"); }

TextMessageStructure::TextMessageStructure(std::string text, bool reading)
    : IMessageStructure(MESSAGE_TEXT), text_(std::move(text)), reading_(reading) {}

// Follows the same steps as Build without making objects. After a line break the result describes
// the last line only, with x back at the line start and y moved down.
CADVRect TextMessageStructure::Measure(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX,
                                       CADVPoint pen, float lineHeight) {
  const int spacing = reading_ ? param.rubyCharSpacing : param.charSpacing;
  int breaks = 0;
  float width = 0;
  for (size_t i = 0; i < text_.size();) {
    const stChar c = CharAt(text_, i);
    i += size_t(c.length);
    if (c.length == 1 && c.bytes[0] == '\n') {
      ++breaks;
      width = 0;
      continue;
    }
    width += float(CharWidth(font, c.bytes) + spacing);
  }
  // Spacing after the last character is not part of the extent: three characters of 20 with
  // spacing 2 give 64, though Build moves the pen by 66.
  if (width > 0) width -= float(spacing);
  return CADVRect(breaks > 0 ? lineStartX : pen.Px, pen.Py + float(breaks) * lineHeight, width, float(font.GetSize()));
}

CADVPoint TextMessageStructure::Build(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX,
                                      CADVPoint pen, float lineHeight, const LayoutCallback& report) {
  const int spacing = reading_ ? param.rubyCharSpacing : param.charSpacing;
  for (size_t i = 0; i < text_.size();) {
    const stChar c = CharAt(text_, i);
    i += size_t(c.length);
    if (c.length == 1 && c.bytes[0] == '\n') {
      pen.Px = lineStartX;
      pen.Py += lineHeight;
      continue;
    }
    // Reported before the pen moves, since the object takes the pen as its position.
    report(reading_ ? MESSAGE_RUBY_TEXT : MESSAGE_TEXT, c.bytes, c.length,
           MakeADV<TextDrawObject>(pen, c.bytes, c.length));
    pen.Px += float(CharWidth(font, c.bytes) + spacing);
  }
  return pen;
}

void RubiMessageStructure::SetText(const std::string& text) {
  reading_ = text;
  readingText_ = TextMessageStructure(text, true);
}

// The reading does not count, so a reading wider than its base overhangs it without pushing the
// following text away.
CADVRect RubiMessageStructure::Measure(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX,
                                       CADVPoint pen, float lineHeight) {
  if (!base_) return CADVRect(pen.Px, pen.Py, 0, 0);
  return base_->Measure(param, font, lineStartX, pen, lineHeight);
}

CADVPoint RubiMessageStructure::Build(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX,
                                      CADVPoint pen, float lineHeight, const LayoutCallback& report) {
  const int size = font.GetSize();
  const uint16_t id = font.GetId();
  CADVRect baseExtent(pen.Px, pen.Py, 0, 0);
  CADVPoint end = pen;
  if (base_) {
    baseExtent = base_->Measure(param, font, lineStartX, pen, lineHeight);
    end = base_->Build(param, font, lineStartX, pen, lineHeight, report);
  }
  // Reported ahead of the reading's characters, so that they are drawn in the ruby font and
  // colour; the next line makes the same switch for measuring.
  report(MESSAGE_FONT_CHANGE, nullptr, 0,
         MakeADV<TextChangeObject>(param.rubyFontSize, param.rubyFontId, param.rubyColor));
  SelectValid(font, param.rubyFontSize, param.rubyFontId);
  const float rubySize = float(param.rubyFontSize);
  const CADVRect reading = readingText_.Measure(param, font, pen.Px, pen, rubySize);
  // Centres the reading over the base: widths 64 and 40 shift it right by 12, widths 64 and 80
  // shift it left by 8. It sits one ruby size above the pen.
  const CADVPoint at(pen.Px + Trunc((baseExtent.Sx - reading.Sx) / 2), pen.Py - rubySize);
  readingText_.Build(param, font, at.Px, at, rubySize, report);
  SelectValid(font, size, id);
  // Layout did not touch the font's colour, so GetColor still gives the surrounding one to return
  // to. The pen returned is the one after the base.
  report(MESSAGE_FONT_CHANGE, nullptr, 0, MakeADV<TextChangeObject>(size, id, font.GetColor()));
  return end;
}

CADVRect IconMessageStructure::Measure(const stTextParam&, IFontPhysicalLayer&, float, CADVPoint pen, float) {
  return CADVRect(pen.Px, pen.Py, source_.Sx, source_.Sy);
}

CADVPoint IconMessageStructure::Build(const stTextParam& param, IFontPhysicalLayer&, float, CADVPoint pen, float,
                                      const LayoutCallback& report) {
  CTexture* texture = param.icon ? param.icon(name_, source_, color_) : nullptr;
  // Reported even with a null texture, so the icon keeps its place in the layout.
  report(MESSAGE_ICON, nullptr, 0, MakeADV<ImageDrawObject>(texture, source_, pen, color_, false));
  return CADVPoint(pen.Px + Trunc(source_.Sx) + float(param.charSpacing), pen.Py);
}

CADVRect TextOptionMessageStructure::Measure(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX,
                                             CADVPoint pen, float lineHeight) {
  CADVRect last;
  for (const MessageStructurePtr& child : children_) {
    last = child->Measure(param, font, lineStartX, pen, lineHeight);
    // The next child starts at the right edge of this one's last line: x 100 and width 64.5 put
    // the pen at 164.
    pen = CADVPoint(last.p.Px + Trunc(last.Sx), last.p.Py);
  }
  return last;
}

CADVPoint TextOptionMessageStructure::Build(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX,
                                            CADVPoint pen, float, const LayoutCallback& report) {
  // Starts from the surrounding font on every Build, so without a callback the span looks like the
  // text around it.
  id_ = font.GetId();
  color_ = font.GetColor();
  size_ = font.GetSize();
  if (param.textOption) param.textOption(tag_, argument_, id_, color_, size_);
  const int size = font.GetSize();
  const uint16_t id = font.GetId();
  const uint32_t color = font.GetColor();
  // A size that names no font keeps the font around the span (here and when drawn), yet its lines still
  // break by the span's size. A size of 0 or below would stack or reverse them: such a span takes the
  // surrounding font's size and id, height included.
  if (!SelectValid(font, size_, id_) && size_ <= 0) {
    size_ = size;
    id_ = id;
  }
  // Breaks inside the span use this advance, not the caller's line height: size 30 moves the pen
  // down 30. The fallback covers a size of 0 or below that did select a font.
  const float lineAdvance = float(size_ > 0 ? size_ : size);
  // Set before the children are built, because nested spans and rubies read the current colour
  // back from the font.
  font.SetColor(color_);
  report(MESSAGE_FONT_CHANGE, nullptr, 0, MakeADV<TextChangeObject>(size_, id_, color_));
  for (const MessageStructurePtr& child : children_) {
    pen = child->Build(param, font, lineStartX, pen, lineAdvance, report);
  }
  // Restores the font for the structures that follow, and the report below does the same for
  // drawing.
  SelectValid(font, size, id);
  font.SetColor(color);
  report(MESSAGE_FONT_CHANGE, nullptr, 0, MakeADV<TextChangeObject>(size, id, color));
  return pen;
}

CADVRect LayoutMessage(const stTextParam& param, IFontPhysicalLayer& font, float x, float y, uint32_t color,
                       const MessageStructures& structures, const LayoutCallback& report) {
  const float lineHeight = float(param.messageFontSize + param.rubyFontSize + param.lineSpacing);
  // Leaves room for readings above the first line: with y 100 and ruby size 10 the pen starts at
  // 110 and a reading lands at 100.
  CADVPoint pen(x, y + float(param.rubyFontSize));
  const uint32_t saved = font.GetColor();
  // Only the colour is set here; the caller must have selected the message font already.
  font.SetColor(color);
  for (const MessageStructurePtr& s : structures) pen = s->Build(param, font, x, pen, lineHeight, report);
  font.SetColor(saved);
  // The width is the pen's distance from x on the last line, trailing character spacing included,
  // and the height does not grow with line breaks.
  return CADVRect(0, 0, pen.Px - x, float(param.messageFontSize + param.rubyFontSize));
}
