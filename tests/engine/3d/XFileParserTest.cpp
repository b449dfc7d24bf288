/*
 * Checks the X file parser on text and binary input and the reader that walks an object's values.
 * Fixture files supply one model in three encodings, whose object trees are compared recursively,
 * and short strings written in the tests cover syntax and refusals. A refused input must give a
 * reason and leave no objects.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/3d/XFileParser.h"

namespace {

// A file that cannot be opened gives an empty vector and no error here; the caller's assertions
// are what notice it.
std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(KV_GENERATED_DIR) + "/fixtures/xfile/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ParseText(const std::string& text, stXDocument* doc, std::string* error) {
  // The explicit size lets the text hold zero bytes, which the binary cases rely on.
  return XFile::Parse(text.data(), text.size(), doc, error);
}

// Same types, names, values (to float precision) and children.
void ExpectSame(const stXObject& a, const stXObject& b) {
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.isReference, b.isReference);
  // ASSERT, so that unequal counts end this call before the loop indexes past the shorter list.
  ASSERT_EQ(a.values.size(), b.values.size()) << a.type;
  for (size_t i = 0; i < a.values.size(); ++i) {
    EXPECT_EQ(a.values[i].isString, b.values[i].isString);
    EXPECT_EQ(a.values[i].text, b.values[i].text);
    EXPECT_NEAR(a.values[i].number, b.values[i].number, 1e-6) << a.type << " value " << i;
  }
  ASSERT_EQ(a.children.size(), b.children.size()) << a.type;
  for (size_t i = 0; i < a.children.size(); ++i) ExpectSame(a.children[i], b.children[i]);
}

TEST(XFileParser, TextAndBinaryOfOneModelReadAlike) {
  stXDocument text, bin32, bin64;
  std::string error;
  const auto t = Fixture("cube.x"), b32 = Fixture("cube_bin32.x"), b64 = Fixture("cube_bin64.x");
  ASSERT_TRUE(XFile::Parse(t.data(), t.size(), &text, &error)) << error;
  ASSERT_TRUE(XFile::Parse(b32.data(), b32.size(), &bin32, &error)) << error;
  ASSERT_TRUE(XFile::Parse(b64.data(), b64.size(), &bin64, &error)) << error;
  EXPECT_FALSE(text.binary);
  EXPECT_TRUE(bin32.binary);
  EXPECT_EQ(bin64.floatBits, 64);
  ASSERT_EQ(text.objects.size(), 2u);  // the templates are skipped
  EXPECT_EQ(text.objects[0].type, "Frame");
  EXPECT_EQ(text.objects[0].name, "Box");
  for (const stXDocument* d : {&bin32, &bin64}) {
    ASSERT_EQ(d->objects.size(), text.objects.size());
    for (size_t i = 0; i < text.objects.size(); ++i) ExpectSame(text.objects[i], d->objects[i]);
  }
}

TEST(XFileParser, ReadsReferencesStringsAndComments) {
  stXDocument doc;
  std::string error;
  // The key holds seven numbers whatever separators stand between them: 2, 1, 10, 3, 1.5, -20 and
  // 3.
  ASSERT_TRUE(ParseText("xof 0303txt 0032\n// note\n# note\nAnimationSet Walk { Animation A { { Hip } "
                        "AnimationKey { 2; 1; 10; 3; 1.5, -2e1, +3;;; } } TextureFilename { \"a\\\\b.png\"; } }",
                        &doc, &error))
      << error;
  ASSERT_EQ(doc.objects.size(), 1u);
  const stXObject& anim = doc.objects[0].children[0];
  ASSERT_EQ(anim.children.size(), 2u);
  EXPECT_TRUE(anim.children[0].isReference);
  EXPECT_EQ(anim.children[0].name, "Hip");
  const auto& v = anim.children[1].values;
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[5].number, -20.0);
  EXPECT_EQ(v[6].number, 3.0);
  // Both literals stand for two backslashes, so the parser must hand the string on without undoing
  // escapes.
  EXPECT_EQ(doc.objects[0].children[1].values[0].text, "a\\\\b.png");
}

TEST(XFileParser, RefusesWhatItCannotReadWithAReason) {
  struct stCase {
    const char* what;
    std::string data;
    const char* reason;
  };
  const std::string deep = "xof 0302txt 0032\n" + [] {
    std::string s;
    // One level more than kMaxDepth, with every brace closed, so that depth is the only thing
    // wrong.
    for (int i = 0; i <= XFile::kMaxDepth; ++i) s += "Frame {";
    for (int i = 0; i <= XFile::kMaxDepth; ++i) s += "}";
    return s;
  }();
  // Entries with zero bytes give std::string a length, as the literal would otherwise end at the
  // first zero.
  const stCase cases[] = {
      {"compressed", std::string("xof 0302tzip0032") + std::string(8, '\0'), "compressed"},
      {"binary compressed", std::string("xof 0302bzip0064") + std::string(8, '\0'), "compressed"},
      {"no header", "Frame {}", "not an X file"},
      {"float size", "xof 0302txt 0016\n", "float size"},
      {"too deep", deep, "nested too deep"},
      {"unterminated", "xof 0302txt 0032\nFrame A { 1; 2;", "unterminated"},
      {"bad number", "xof 0302txt 0032\nFrame A { 1.2.3; }", "bad number"},
      {"unknown token", std::string("xof 0302bin 0032") + std::string("\x63\x00", 2), "unknown binary token"},
      {"short list", std::string("xof 0302bin 0032") + std::string("\x07\x00\x10\x00\x00\x00", 6), "unreadable"},
  };
  for (const stCase& c : cases) {
    stXDocument doc;
    std::string error;
    EXPECT_FALSE(ParseText(c.data, &doc, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(doc.objects.empty()) << c.what;
  }
}

TEST(XFileParser, EveryTruncationOfABinaryFileIsRefusedOrReadWhole) {
  const auto b = Fixture("strip_bin32.x");
  ASSERT_GT(b.size(), 100u);
  // Tries each proper prefix, from no bytes to one short of the whole. Either outcome is allowed,
  // but a read may not yield more than two objects. The null error pointer is part of what is
  // tried.
  for (size_t n = 0; n < b.size(); ++n) {
    stXDocument doc;
    if (XFile::Parse(b.data(), n, &doc, nullptr)) {
      EXPECT_LE(doc.objects.size(), 2u);
    }
  }
}

TEST(XFileParser, ValueReaderChecksCountsAgainstWhatIsLeft) {
  stXObject o;
  for (double v : {3.0, 1.0, 2.0, 3.0, -1.0, 2.5}) o.values.push_back(stXValue{v, "", false});
  XFile::CValueReader r(o);
  // Count takes the 3 and accepts it, as it is within 10 and three single values fit in the five
  // left. The three Number calls then step over 1, 2 and 3 to reach -1.
  EXPECT_EQ(r.Count(10, 1), 3u);
  r.Number();
  r.Number();
  r.Number();
  EXPECT_EQ(r.Count(10, 0), 0u);  // negative
  EXPECT_FALSE(r.ok());
  // A fresh reader for each failure, so that an earlier one cannot account for ok() being false.
  XFile::CValueReader big(o);
  EXPECT_EQ(big.Count(10, 2), 0u);  // 3 items of 2 values do not fit in 5
  EXPECT_FALSE(big.ok());
  XFile::CValueReader text(o);
  // The first value is a number, so asking for a string fails and gives an empty one.
  EXPECT_TRUE(text.String().empty());
  EXPECT_FALSE(text.ok());
}

}  // namespace
