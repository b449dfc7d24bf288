#pragma once
// Message markup: Shift-JIS text with tags for ruby readings ("rubi"), inline icons ("icon") and style
// spans (any other name), parsed into a tree of message structures and laid out into draw objects.
//
//   text      <rubi:reading>base</rubi>   <icon:name/>   <red>span</red>   <size:30>span</size>
//
// A backslash directly before a character that would end the current read (the "<" of a text run; ":",
// "/" or ">" in a tag name; "/" or ">" in an argument; ">" in a closing name) makes it ordinary; other
// backslashes stay. Reading goes by Shift-JIS characters, so the trail byte of a two-byte character is
// never taken for a backslash or a delimiter.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/talk/ADVTypes.h"
#include "src/talk/IDrawObject.h"
#include "src/talk/stTextParam.h"

class IFontPhysicalLayer;

// What a layout reports for each draw object it makes.
enum eMessageType { MESSAGE_TEXT = 0, MESSAGE_RUBY_TEXT = 1, MESSAGE_ICON = 2, MESSAGE_FONT_CHANGE = 3 };

// (kind, the character's bytes or null, byte count, the new object)
using LayoutCallback = std::function<void(eMessageType kind, const char* bytes, int count, const DrawObjectPtr& object)>;

// Broken markup; the talk layer reports the text and shows nothing of the message.
class CMarkupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IMessageStructure {
 public:
  explicit IMessageStructure(eMessageType kind) : kind_(kind) {}
  virtual ~IMessageStructure() = default;

  // The extent (x, y, width, height) the structure would take with the pen at `pen`.
  virtual CADVRect Measure(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX, CADVPoint pen,
                           float lineHeight) = 0;
  // Makes the draw objects, reporting each; returns the pen after the structure.
  virtual CADVPoint Build(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX, CADVPoint pen,
                          float lineHeight, const LayoutCallback& report) = 0;
  // Content of an element: a span appends, a ruby takes it as its base (replacing an earlier one);
  // text and icon elements have no content (CMarkupError).
  virtual void AddChild(std::shared_ptr<IMessageStructure> child);
  // The tag's argument: the reading, the icon's name, the span's argument. Text: CMarkupError.
  virtual void SetText(const std::string& text);

  eMessageType GetKind() const { return kind_; }

 private:
  eMessageType kind_;
};

using MessageStructurePtr = std::shared_ptr<IMessageStructure>;
using MessageStructures = std::vector<MessageStructurePtr>;

class TextMessageStructure : public IMessageStructure {
 public:
  // A ruby reading reports its characters as MESSAGE_RUBY_TEXT and spaces them by the ruby spacing.
  explicit TextMessageStructure(std::string text, bool reading = false);
  CADVRect Measure(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX, CADVPoint pen,
                   float lineHeight) override;
  CADVPoint Build(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX, CADVPoint pen,
                  float lineHeight, const LayoutCallback& report) override;
  const std::string& GetText() const { return text_; }

 private:
  std::string text_;
  bool reading_;
};

class RubiMessageStructure : public IMessageStructure {
 public:
  RubiMessageStructure() : IMessageStructure(MESSAGE_RUBY_TEXT), readingText_("", true) {}
  CADVRect Measure(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX, CADVPoint pen,
                   float lineHeight) override;
  CADVPoint Build(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX, CADVPoint pen,
                  float lineHeight, const LayoutCallback& report) override;
  void AddChild(MessageStructurePtr child) override { base_ = std::move(child); }
  void SetText(const std::string& text) override;
  const std::string& GetReading() const { return reading_; }
  const MessageStructurePtr& GetBase() const { return base_; }

 private:
  std::string reading_;
  MessageStructurePtr base_;
  TextMessageStructure readingText_;
};

class IconMessageStructure : public IMessageStructure {
 public:
  IconMessageStructure() : IMessageStructure(MESSAGE_ICON) {}
  CADVRect Measure(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX, CADVPoint pen,
                   float lineHeight) override;
  CADVPoint Build(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX, CADVPoint pen,
                  float lineHeight, const LayoutCallback& report) override;
  void SetText(const std::string& text) override { name_ = text; }
  const std::string& GetName() const { return name_; }

 private:
  std::string name_;
  CADVRect source_;
  uint32_t color_ = 0xFFFFFFFFu;
};

class TextOptionMessageStructure : public IMessageStructure {
 public:
  explicit TextOptionMessageStructure(std::string tag) : IMessageStructure(MESSAGE_FONT_CHANGE), tag_(std::move(tag)) {}
  CADVRect Measure(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX, CADVPoint pen,
                   float lineHeight) override;
  CADVPoint Build(const stTextParam& param, IFontPhysicalLayer& font, float lineStartX, CADVPoint pen,
                  float lineHeight, const LayoutCallback& report) override;
  void AddChild(MessageStructurePtr child) override { children_.push_back(std::move(child)); }
  void SetText(const std::string& text) override { argument_ = text; }
  const std::string& GetTag() const { return tag_; }
  const std::string& GetArgument() const { return argument_; }
  const MessageStructures& GetChildren() const { return children_; }

 private:
  std::string tag_, argument_;
  uint16_t id_ = 0;
  uint32_t color_ = 0xFFFFFFFFu;
  int size_ = 0;
  MessageStructures children_;
};

// Elements may nest this deep; deeper markup is refused.
constexpr int kMaxMarkupDepth = 32;

// The top-level structures of a text, or CMarkupError (a name or argument without its end, "/" not followed
// by ">", the text ending inside content, a closing name that differs, content in an icon, nesting too deep).
MessageStructures ParseMessage(const std::string& text);

// The length of the Shift-JIS character at `p` (of `left` bytes): 2 for a lead byte (81-9F, E0-FC)
// followed by a trail byte (40-FC), else 1.
int MessageCharLength(const char* p, size_t left);

// Lays out a whole text from (x, y): the pen starts one ruby height lower, lines are message size + ruby
// size + line spacing apart. Sets `color` on the font first and restores the font's colour after. Returns
// (0, 0, pen advance, message size + ruby size).
CADVRect LayoutMessage(const stTextParam& param, IFontPhysicalLayer& font, float x, float y, uint32_t color,
                       const MessageStructures& structures, const LayoutCallback& report);
