// The markup grammar as a table of texts and the structures they give, the errors, and the layout's
// reports and positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/talk/IMessageStructure.h"
#include "src/talk/TalkMarkup.h"
#include "tests/src/talk/TalkFakes.h"

namespace {

std::string Describe(const MessageStructures& list);

std::string Describe(const IMessageStructure& s) {
  if (auto t = dynamic_cast<const TextMessageStructure*>(&s)) return "T(" + t->GetText() + ")";
  if (auto r = dynamic_cast<const RubiMessageStructure*>(&s)) {
    return "R(" + r->GetReading() + ")[" + (r->GetBase() ? Describe(*r->GetBase()) : "") + "]";
  }
  if (auto i = dynamic_cast<const IconMessageStructure*>(&s)) return "I(" + i->GetName() + ")";
  auto o = dynamic_cast<const TextOptionMessageStructure*>(&s);
  return "S(" + o->GetTag() + ":" + o->GetArgument() + ")[" + Describe(o->GetChildren()) + "]";
}

std::string Describe(const MessageStructures& list) {
  std::string out;
  for (const MessageStructurePtr& s : list) out += (out.empty() ? "" : " ") + Describe(*s);
  return out;
}

TEST(MessageMarkup, TextsAndTheirStructures) {
  struct stCase {
    const char* text;
    const char* structures;
  };
  const stCase cases[] = {
      {"plain text", "T(plain text)"},
      {"", ""},
      {"<rubi:かんじ>漢字</rubi>です", "R(かんじ)[T(漢字)] T(です)"},
      {"<icon:heart/>", "I(heart)"},
      {"<icon/>", "I()"},
      {"a<red>b</red>c", "T(a) S(red:)[T(b)] T(c)"},
      {"<tume>x</tume>", "S(tume:)[T(x)]"},
      {"<size:30>big<white>w</white></size>", "S(size:30)[T(big) S(white:)[T(w)]]"},
      {"<color:0x00FF00  >g</color>", "S(color:0x00FF00)[T(g)]"},
      {"<color:  1>g</color>", "S(color:  1)[T(g)]"},
      {"<white/>", "S(white:)[]"},
      {"<rubi:yomi/>", "R(yomi)[]"},
      {"<rubi:r>text<red>span</red></rubi>", "R(r)[S(red:)[T(span)]]"},
      {"a\\<b", "T(a<b)"},
      {"a\\b\\\\c", "T(a\\b\\\\c)"},
      {"<size:a\\>b>x</size>", "S(size:a>b)[T(x)]"},
      {"<na\\:me>x</na:me>", "S(na:me:)[T(x)]"},
      {"<red>a\\</red>b</red>", "S(red:)[T(a</red>b)]"},
      {"表<red>示</red>", "T(表) S(red:)[T(示)]"},
      // 0x955C ("表" in Shift-JIS) ends in a backslash byte: it is no escape of the "<" after it.
      {"表<red/>", "T(表) S(red:)[]"},
      {"line\nbreak", "T(line\nbreak)"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Describe(ParseMessage(c.text)), c.structures);
  }
}

TEST(MessageMarkup, BrokenMarkupIsAnError) {
  const char* broken[] = {
      "text<",                    // a name without its end
      "<red",                     //
      "<red:arg",                 // an argument without its end
      "<red/ >",                  // "/" not followed by ">"
      "<red:x/",                  //
      "<red>open",                // the text ends inside content
      "<red>a</Red>",             // closing names differ, even in case
      "<red>a</blue>",            //
      "<red>a</red",              // a closing name without its end
      "<icon:x>inside</icon>",    // content in an icon
      "</red>",                   // a closing tag at the top
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseMessage(text), CMarkupError);
  }
}

TEST(MessageMarkup, NestingDepthIsBounded) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    s += "x";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
  };
  EXPECT_NO_THROW(ParseMessage(nested(kMaxMarkupDepth)));
  EXPECT_THROW(ParseMessage(nested(kMaxMarkupDepth + 1)), CMarkupError);
  EXPECT_THROW(ParseMessage(std::string(100000, '<')), CMarkupError);
}

TEST(MessageMarkup, CharacterLengths) {
  struct stCase {
    const char* bytes;
    size_t left;
    int length;
  };
  const stCase cases[] = {{"\x81\x40", 2, 2}, {"\x9F\xFC", 2, 2}, {"\xE0\x40", 2, 2}, {"\xFC\x7F", 2, 2},
                          {"\xA0\x40", 2, 1}, {"\xFD\x40", 2, 1}, {"\x81\x3F", 2, 1}, {"\x81\xFD", 2, 1},
                          {"\x81", 1, 1},     {"a", 1, 1},        {"", 0, 0}};
  for (const stCase& c : cases) EXPECT_EQ(MessageCharLength(c.bytes, c.left), c.length) << c.bytes;
}

struct stReport {
  eMessageType kind;
  std::string text;
  float x, y;
};

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    param.messageFontSize = 26;
    param.rubyFontSize = 13;
    param.lineSpacing = 3;
    param.textOption = TalkMarkup::TextOption;
    param.icon = TalkMarkup::Icon;
  }
  std::vector<stReport> Run(const char* text, float* width = nullptr) {
    std::vector<stReport> out;
    const CADVRect extent = LayoutMessage(param, font, 100, 50, 0xFF00FF00u, ParseMessage(text),
                                          [&](eMessageType k, const char* b, int n, const DrawObjectPtr& o) {
                                            out.push_back({k, b ? std::string(b, size_t(n)) : "", o->GetPos().Px,
                                                           o->GetPos().Py});
                                          });
    if (width) *width = extent.Sx;
    return out;
  }
  stTextParam param;
  CFakeFont font;
};

TEST_F(Layout, LinesStartBelowTheRubyRoomAndAreFortyTwoApart) {
  float width = 0;
  const auto r = Run("ab\ncd\ne", &width);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].y, 63);
  EXPECT_EQ(r[1].x, 113);
  EXPECT_EQ(r[2].y, 105);
  EXPECT_EQ(r[2].x, 100);
  EXPECT_EQ(r[4].y, 147);
  EXPECT_EQ(width, 13);
  EXPECT_EQ(font.GetColor(), 0xFFFFFFFFu);  // restored
}

TEST_F(Layout, RubyReportsBaseThenReadingCentredAbove) {
  const auto r = Run("<rubi:かな>漢字</rubi>");
  ASSERT_EQ(r.size(), 6u);
  const eMessageType kinds[] = {MESSAGE_TEXT, MESSAGE_TEXT, MESSAGE_FONT_CHANGE, MESSAGE_RUBY_TEXT,
                                MESSAGE_RUBY_TEXT, MESSAGE_FONT_CHANGE};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r[i].kind, kinds[i]) << i;
  // Base 52 wide, reading 26: centred 13 in, one ruby height up.
  EXPECT_EQ(r[3].x, 113);
  EXPECT_EQ(r[3].y, 50);
  EXPECT_EQ(r[4].x, 126);
  EXPECT_EQ(font.GetSize(), 26);
}

TEST_F(Layout, SpansChangeFontsAndBreakLinesByTheirOwnSize) {
  const auto r = Run("<size:30>a\nb</size>\nc");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].kind, MESSAGE_FONT_CHANGE);
  EXPECT_EQ(r[2].y, 63 + 30);   // inside the span: the span's size
  EXPECT_EQ(r[4].y, 93 + 42);   // outside: the full line height
  EXPECT_EQ(r[2].x, 100);
}

TEST_F(Layout, IconsTakeTwentySixPixels) {
  param.charSpacing = 2;
  const auto r = Run("<icon:x/>a");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].kind, MESSAGE_ICON);
  EXPECT_EQ(r[1].x, 100 + 26 + 2);
  EXPECT_EQ(r[1].y, r[0].y);
}

// A size that names no font keeps the font around the span (the text is measured and drawn in it), but
// every size above 0 still breaks the span's lines by itself and is what the span's change reports. A size
// of 0 or below ("x" reads as 0) keeps the surrounding font's size there too. The span's colour applies.
TEST_F(Layout, SizeNamingNoFontKeepsTheFontButBreaksLinesByTheSpansSize) {
  struct stCase {
    const char* text;
    int lineAdvance;
    int reported;
  };
  const stCase cases[] = {
      {"<size:20>ab\nc</size>d", 20, 20},
      {"<size:99>ab\nc</size>d", 99, 99},
      {"<size:1\\/2>ab\nc</size>d", 1, 1},  // "1/2" reads as 1
      {"<size:2147483647>ab\nc</size>d", 2147483647, 2147483647},
      {"<size:x>ab\nc</size>d", 26, 26},
      {"<size:0>ab\nc</size>d", 26, 26},
      {"<size:-40>ab\nc</size>d", 26, 26},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<DrawObjectPtr> objects;
    std::vector<stReport> r;
    LayoutMessage(param, font, 100, 50, 0xFFFFFFFFu, ParseMessage(c.text),
                  [&](eMessageType k, const char*, int, const DrawObjectPtr& o) {
                    objects.push_back(o);
                    r.push_back({k, "", o->GetPos().Px, o->GetPos().Py});
                  });
    ASSERT_EQ(r.size(), 6u);  // change, a, b, c, change back, d
    EXPECT_EQ(r[2].x, 113);   // a half-width character of the kept size 26 on
    EXPECT_EQ(r[3].x, 100);
    EXPECT_EQ(r[3].y, 63.0f + float(c.lineAdvance));
    EXPECT_EQ(r[5].x, 113);
    EXPECT_EQ(r[5].y, r[3].y);
    const auto* change = dynamic_cast<const TextChangeObject*>(objects[0].get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetSize(), c.reported);
    const auto* back = dynamic_cast<const TextChangeObject*>(objects[4].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetSize(), 26);
    EXPECT_EQ(font.GetSize(), 26);
    // Drawn, the change that names no font keeps the font too.
    CRecordingDraw draw;
    for (const DrawObjectPtr& o : objects) o->DrawSelf(draw, font, o->GetWork());
    EXPECT_EQ(font.GetSize(), 26);
    ASSERT_EQ(font.drawn.size(), 4u);
    EXPECT_EQ(font.drawn[0].size, 26);
    font.drawn.clear();
  }
}

TEST(TalkMarkupOptions, GameStyleTagsNeverFail) {
  struct stCase {
    const char* tag;
    const char* argument;
    uint16_t id;
    uint32_t color;
    int size;
  };
  const stCase cases[] = {
      {"tume", "", 0x8000, 0xFFFFFFFF, 26},
      {"tumex", "", 0, 0xFFFFFFFF, 26},  // only the exact name
      {"red", "", 0, 0xFFFF0000, 26},
      {"white", "", 0, 0xFFFFFFFF, 26},
      {"other", "1", 0, 0xFFFFFFFF, 26},
      // Sizes as atoi reads them: blanks and one sign, then digits up to the first other character.
      {"size", "30", 0, 0xFFFFFFFF, 30},
      {"size", "010", 0, 0xFFFFFFFF, 10},
      {"size", "  \t+18", 0, 0xFFFFFFFF, 18},
      {"size", "\n\v\f\r13", 0, 0xFFFFFFFF, 13},
      {"size", "-4", 0, 0xFFFFFFFF, -4},
      {"size", "30px", 0, 0xFFFFFFFF, 30},
      {"size", "2 6", 0, 0xFFFFFFFF, 2},
      {"size", "0x1A", 0, 0xFFFFFFFF, 0},
      {"size", "12.9", 0, 0xFFFFFFFF, 12},
      {"size", "", 0, 0xFFFFFFFF, 0},
      {"size", "x", 0, 0xFFFFFFFF, 0},
      {"size", "+-3", 0, 0xFFFFFFFF, 0},
      {"size", "- 3", 0, 0xFFFFFFFF, 0},
      {"size", "2147483647", 0, 0xFFFFFFFF, 2147483647},
      {"size", "99999999999", 0, 0xFFFFFFFF, 2147483647},  // saturates
      {"size", "-99999999999999999999999", 0, 0xFFFFFFFF, -2147483647 - 1},
      // Colours with base 0: decimal, 0x hexadecimal, leading-0 octal.
      {"color", "0x00FF00", 0, 0x0000FF00, 26},
      {"color", "0XffFFff", 0, 0x00FFFFFF, 26},
      {"color", "0xFF00FF00", 0, 0xFF00FF00, 26},  // all 32 bits, not saturated at 0x7FFFFFFF
      {"color", "4278255360", 0, 0xFF00FF00, 26},
      {"color", "010", 0, 8, 26},
      {"color", "019", 0, 1, 26},  // octal stops at the 9
      {"color", "-1", 0, 0xFFFFFFFF, 26},
      {"color", "-2147483648", 0, 0x80000000, 26},
      {"color", "-2147483649", 0, 0x80000000, 26},  // a negative value keeps its top bit
      {"color", "4294967296", 0, 0xFFFFFFFF, 26},    // beyond 32 bits saturates
      {"color", "99999999999999999999999", 0, 0xFFFFFFFF, 26},
      {"color", "0x100000000", 0, 0xFFFFFFFF, 26},
      {"color", " +0xFF0000FFgarbage", 0, 0xFF0000FF, 26},
      {"color", "0x", 0, 0, 26},  // the 0 alone, as strtoul reads it
      {"color", "0xg1", 0, 0, 26},
      {"color", "green", 0, 0, 26},
      {"color", "", 0, 0, 26},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + ":" + c.argument);
    uint16_t id = 0;
    uint32_t color = 0xFFFFFFFF;
    int size = 26;
    TalkMarkup::TextOption(c.tag, c.argument, id, color, size);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(color, c.color);
    EXPECT_EQ(size, c.size);
  }
}

}  // namespace
