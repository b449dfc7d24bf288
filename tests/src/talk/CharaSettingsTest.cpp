// The reader of the talk characters' description files, over a temporary data folder served by VeskFile,
// and over the generated sample characters.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/talk/CharaSettings.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A valid new-format image whose face cell, 96 + 128 = 224 each way, lies inside the 320 x 400
// body. Reading it gives no warning, so a test that changes one value sees only the effect of that
// value.
Fields NewFields() {
  return {{"name", "body"},    {"ext", "png"},         {"width", "320"},      {"height", "400"},
          {"center_x", "160"}, {"side_face_num", "3"}, {"face_num", "5"},     {"face_x", "96"},
          {"face_y", "96"},    {"face_width", "128"},  {"face_height", "128"}};
}

// The old format has the same first seven elements but no face_x, face_y, face_width or
// face_height, since its sheet holds whole figures instead of a body and separate faces.
Fields OldFields() {
  return {{"name", "sheet"},   {"ext", "png"},         {"width", "240"}, {"height", "300"},
          {"center_x", "120"}, {"side_face_num", "3"}, {"face_num", "5"}};
}

// The fields with one value replaced; a value of "-" drops the element.
Fields With(Fields fields, const std::string& name, const std::string& value) {
  // The list is taken by value, so the caller's copy stays as it was and calls can be nested to
  // change several values. A name that is not in the list changes nothing and gives no sign of it.
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (it->first != name) continue;
    if (value == "-") {
      fields.erase(it);
    } else {
      it->second = value;
    }
    // Needed after erase, which leaves the iterator invalid; it also means that only the first
    // element of that name is touched.
    break;
  }
  return fields;
}

// Values go in unescaped, so a test can smuggle in markup: the value
// "png</ext><note>x</note><ext>" for ext closes the element early and opens a second one. With the
// eleven new fields the result is 13 lines long, which the expected error lines depend on.
std::string Image(const Fields& fields, const std::string& tag = "image") {
  std::string out = "  <" + tag + ">\n";
  for (const auto& f : fields) out += "    <" + f.first + ">" + f.second + "</" + f.first + ">\n";
  return out + "  </" + tag + ">\n";
}

std::string Talk(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<talk>\n" + inner + "</talk>\n";
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The three bytes of the UTF-8 byte-order mark. It is a plain pointer, so one side of a "+" has to
// be a std::string.
const char* const kBom = "\xEF\xBB\xBF";

// Gives each test its own temporary folder. The order is Write for every file, then Bind once,
// then Read as often as needed.
class CharaSettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's in place, so the pattern must be a writable
    // string and is taken as the folder only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-chara-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "data");
  }
  void TearDown() override {
    // VeskFile is reached through static functions, so what one test binds would still be there
    // for the next; it is shut down before the folder is deleted.
    VeskFile::Finalize();
    // With an error code remove_all reports a failure instead of throwing, so a folder that cannot
    // be removed does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A file under the data folder; the folders on the way are made.
  void Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / "data" / name;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the bytes exactly as given, line ends included. The stream is a temporary,
    // closed at the end of the statement, so the file is complete before Bind.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // After the files are written: the slot indexes its folder when bound.
  void Bind() {
    // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void.
    ASSERT_TRUE(VeskFile::Initialize(dir_.c_str()));
    // Nothing here writes a data.bin, so whatever these tests read comes from the loose files
    // under "data".
    VeskFile::SetPackFile(1, "data", "data.bin");
  }
  // Reads with a fixed display name and two reserved globals, "ADV" and "print"; tests that need
  // other values call CharaSettings::Read themselves.
  CharaSettings::Result Read(const std::string& folder, const std::string& name = "kettra") {
    return CharaSettings::Read(name, "Kettra", folder, {"ADV", "print"});
  }
  std::filesystem::path dir_;
};

// One description file that must be refused, with the whole message expected for it.
struct stBadCase {
  const char* label;
  const char* setting;  // nullptr: no such file
  std::string contents;
  std::string error;  // "F" stands for the folder path
};

// Replaces every capital F, not only the first, because one message can name two files. An
// expected text must therefore hold no other capital F. With the folder "c1/", "Fsetting.xml"
// becomes "c1/setting.xml".
std::string Expand(const std::string& text, const std::string& folder) {
  std::string out;
  for (char c : text) out += c == 'F' ? folder : std::string(1, c);
  return out;
}

TEST_F(CharaSettingsFiles, BadFilesEachGiveAClearError) {
  // A valid image, put before a faulty one to show that the error names the right image, counted
  // from 1.
  const std::string ok = Image(NewFields());
  const std::vector<stBadCase> cases = {
      {"old file missing too", nullptr, "", "neither Fsetting.xml nor Fold_setting.xml can be opened"},
      {"not XML", "setting.xml", "this is not XML", "Fsetting.xml: XML error on line 1: expected <"},
      {"unclosed element", "setting.xml", "<talk>\n<image>\n<name>a</name>\n",
       "Fsetting.xml: XML error on line 4: unexpected end of data"},
      {"attribute without quotes", "setting.xml", "<talk>\n  <image id=1></image>\n</talk>\n",
       "Fsetting.xml: XML error on line 2: expected ' or \""},
      {"empty file", "setting.xml", "", "Fsetting.xml: no root element \"talk\""},
      {"another root", "setting.xml", "<chara>" + ok + "</chara>", "Fsetting.xml: no root element \"talk\""},
      {"root in another case", "setting.xml", "<Talk>" + ok + "</Talk>", "Fsetting.xml: no root element \"talk\""},
      {"empty name", "setting.xml", Talk(Image(With(NewFields(), "name", ""))),
       "Fsetting.xml: image 1: \"name\" \"\" is not a file name part (empty, or a separator or control character)"},
      {"name with a folder", "setting.xml", Talk(Image(With(NewFields(), "name", "../body"))),
       "Fsetting.xml: image 1: \"name\" \"../body\" is not a file name part (empty, or a separator or control "
       "character)"},
      {"extension over two lines", "setting.xml", Talk(Image(With(NewFields(), "ext", "\npng\n"))),
       "Fsetting.xml: image 1: \"ext\" \"?png?\" is not a file name part (empty, or a separator or control "
       "character)"},
      {"error in the second image", "setting.xml", Talk(ok + Image(With(NewFields(), "face_num", "-"))),
       "Fsetting.xml: image 2: no \"face_num\" element"},
      {"a later sibling of another name is a graphic too", "setting.xml", Talk(ok + "  <note>hello</note>\n"),
       "Fsetting.xml: image 2: no \"name\" element"},
      {"old format: broken XML", "old_setting.xml", "<talk><image>",
       "Fold_setting.xml: XML error on line 1: unexpected end of data"},
  };
  // The table above holds the short cases; those built from long or repeated text, or by a loop,
  // are added to this copy.
  std::vector<stBadCase> all = cases;
  // rapidxml descends by recursion: this depth would overflow the stack.
  all.push_back(
      {"nested too deeply", "setting.xml", Talk(ok + Repeat("<a>", 100000)), "Fsetting.xml: more than 4096 elements"});
  // The count cannot be fooled by elements that a declaration or an odd name seems to hide.
  all.push_back({"elements hidden from a scanner", "setting.xml",
                 Talk(ok + "<!DOCTYPE [ > <!x [ >" + Repeat("<a\">", 5000)), "Fsetting.xml: more than 4096 elements"});
  // The padding alone is as long as the limit, so the markup around it takes the file over. The
  // text is kept in a variable because the message quotes its exact size.
  const std::string large = Talk(ok + std::string(CharaSettings::kMaxFileBytes, ' '));
  all.push_back(
      {"too large", "setting.xml", large,
       "Fsetting.xml: " + std::to_string(large.size()) + " bytes, more than the 1048576 a description file may have"});
  // One more than the limit; GoodFiles reads exactly 64.
  all.push_back({"too many images", "setting.xml", Talk(Repeat(ok, 65)), "Fsetting.xml: more than 64 images"});
  // The limit counts canvases, not bodies: a height of 2049 rounds up to 4096, so each image needs
  // 4096 x 4096 = 16777216 pixels. Four fill the 67108864 allowed exactly and the fifth brings the
  // sum to 83886080.
  const std::string big = Image(With(With(NewFields(), "width", "4096"), "height", "2049"));
  all.push_back({"canvases too large together", "setting.xml", Talk(Repeat(big, 5)),
                 "Fsetting.xml: the canvases up to image 5 need 83886080 pixels, more than the 67108864 a character "
                 "may have"});
  // Every required element missing in turn, in each format.
  for (const auto& f : NewFields()) {
    // Dropping one element at a time proves each of them is required, and that the error names the
    // missing one.
    all.push_back({"missing element", "setting.xml", Talk(Image(With(NewFields(), f.first, "-"))),
                   "Fsetting.xml: image 1: no \"" + f.first + "\" element"});
  }
  for (const auto& f : OldFields()) {
    all.push_back({"old format: missing element", "old_setting.xml", Talk(Image(With(OldFields(), f.first, "-"))),
                   "Fold_setting.xml: image 1: no \"" + f.first + "\" element"});
  }
  // Each case gets a folder of its own, numbered by its place in the list. A case without a
  // setting name writes nothing, so its folder does not exist at all.
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].setting != nullptr) Write("c" + std::to_string(i) + "/" + all[i].setting, all[i].contents);
  }
  // Makes the folder exist while holding neither description file; the error must be the same as
  // for a missing folder.
  Write("empty/readme.txt", "no description here");
  Bind();
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string folder = "c" + std::to_string(i);
    SCOPED_TRACE(std::to_string(i) + " " + all[i].label);
    const CharaSettings::Result r = Read(folder);
    // A refused file must give the exact message and no graphics, even where the images before the
    // faulty one were good.
    EXPECT_FALSE(r.ok);
    // Read is given the folder without a separator, but messages show the path with the "/" that
    // the reader adds.
    EXPECT_EQ(r.error, Expand(all[i].error, folder + "/"));
    EXPECT_TRUE(r.chara.graphics.empty());
  }
  // A folder that holds neither file, and one that does not exist.
  EXPECT_EQ(Read("empty").error, "neither empty/setting.xml nor empty/old_setting.xml can be opened");
  EXPECT_EQ(Read("nowhere/").error, "neither nowhere/setting.xml nor nowhere/old_setting.xml can be opened");
}

TEST_F(CharaSettingsFiles, NamesAndFoldersAreRefusedBeforeAnyFileIsRead) {
  // A good file stands ready in "ok", so a refusal below can come only from the name or the folder
  // that was passed.
  Write("ok/setting.xml", Talk(Image(NewFields())));
  Bind();
  EXPECT_TRUE(Read("ok", "kettra").ok);
  EXPECT_TRUE(Read("ok", "_K2").ok);
  // The common end of the message for names that are not plain; each check puts the offending name
  // in front of it.
  const char* const plain =
      " is not a plain identifier (letters, digits and \"_\", not a Lua keyword, at most 64 bytes)";
  EXPECT_EQ(Read("ok", "").error, std::string("character name \"\"") + plain);
  EXPECT_EQ(Read("ok", "2nd").error, std::string("character name \"2nd\"") + plain);
  EXPECT_EQ(Read("ok", "a-b").error, std::string("character name \"a-b\"") + plain);
  EXPECT_EQ(Read("ok", "a b").error, std::string("character name \"a b\"") + plain);
  EXPECT_EQ(Read("ok", "end").error, std::string("character name \"end\"") + plain);
  // Only the start of the message is compared, since the name is so long. 65 characters are
  // refused and the 64 of the next check are accepted, which fixes the limit from both sides.
  EXPECT_EQ(Read("ok", std::string(65, 'x')).error.find("character name \"xxx"), 0u);
  EXPECT_TRUE(Read("ok", std::string(64, 'x')).ok);
  EXPECT_EQ(Read("ok", "ADV").error, "character name \"ADV\" is taken by a script global");
  EXPECT_EQ(Read("ok", "print").error, "character name \"print\" is taken by a script global");
  EXPECT_TRUE(Read("ok", "adv").ok);  // Lua's names are case-sensitive
  // Refused although the path would lead back into the data folder: ".." is judged by the text of
  // the path, not by where it ends up. The backslash forms below must be treated as separators in
  // the same way.
  EXPECT_EQ(Read("../data/ok").error, "character folder \"../data/ok\" lies outside the data folders");
  EXPECT_EQ(Read("ok\\..\\..\\x").error, "character folder \"ok\\..\\..\\x\" lies outside the data folders");
  EXPECT_EQ(Read("/etc").error, "character folder \"/etc\" lies outside the data folders");
  EXPECT_EQ(Read("\\etc").error, "character folder \"\\etc\" lies outside the data folders");
}

// Checks the two name rules apart from any file: whether a name is taken by a script global, and
// whether it is a plain identifier.
TEST(CharaSettingsNames, PlainAndReservedNames) {
  const std::vector<std::string> globals = {"ADV", "message", "regChara", "wait"};
  EXPECT_TRUE(CharaSettings::IsReservedCharaName("ADV", globals));
  EXPECT_TRUE(CharaSettings::IsReservedCharaName("regChara", globals));
  EXPECT_TRUE(CharaSettings::IsReservedCharaName("wait", globals));
  // The comparison is exact, so another case of a reserved name is free.
  EXPECT_FALSE(CharaSettings::IsReservedCharaName("Wait", globals));
  EXPECT_FALSE(CharaSettings::IsReservedCharaName("kettra", globals));
  // Only the list passed in decides; with an empty list no name is reserved.
  EXPECT_FALSE(CharaSettings::IsReservedCharaName("ADV", {}));
  EXPECT_FALSE(CharaSettings::IsReservedCharaName("", globals));

  for (const char* good : {"a", "Z", "_", "kettra", "Kettra_2", "_G2", "zot_big"}) {
    EXPECT_TRUE(CharaSettings::IsPlainCharaName(good)) << good;
  }
  // Covers an empty name, a digit first, punctuation, blanks at either end, Lua keywords and a
  // byte outside ASCII. In the last name the second byte is a plain "A", so it is the first byte
  // that must be refused.
  for (const char* bad : {"", "1a", "a.b", "a-b", " a", "a\n", "nil", "true", "function", "while", "\x83\x41"}) {
    EXPECT_FALSE(CharaSettings::IsPlainCharaName(bad)) << bad;
  }
}

// FolderPath adds "/" unless the text is empty or already ends in either separator, and leaves the
// backslashes inside alone. CanvasSize gives the smallest power of two that is not below the size:
// 256 stays, 257 becomes 512.
TEST(CharaSettingsNames, FolderPathAndCanvasSize) {
  EXPECT_EQ(CharaSettings::FolderPath(""), "");
  EXPECT_EQ(CharaSettings::FolderPath("a"), "a/");
  EXPECT_EQ(CharaSettings::FolderPath("a/"), "a/");
  EXPECT_EQ(CharaSettings::FolderPath("a\\"), "a\\");
  EXPECT_EQ(CharaSettings::FolderPath("talk\\chara\\x"), "talk\\chara\\x/");
  EXPECT_EQ(CharaSettings::CanvasSize(1), 1);
  EXPECT_EQ(CharaSettings::CanvasSize(2), 2);
  EXPECT_EQ(CharaSettings::CanvasSize(3), 4);
  EXPECT_EQ(CharaSettings::CanvasSize(256), 256);
  EXPECT_EQ(CharaSettings::CanvasSize(257), 512);
  EXPECT_EQ(CharaSettings::CanvasSize(300), 512);
  EXPECT_EQ(CharaSettings::CanvasSize(4096), 4096);
}

// One description file that must read, with the number of graphics it must give.
struct stGoodCase {
  const char* label;
  std::string contents;
  size_t graphics;
};

TEST_F(CharaSettingsFiles, GoodFiles) {
  const std::string ok = Image(NewFields());
  // Several cases sit exactly on a limit whose other side is refused elsewhere. Graphics start at
  // the first "image" element: siblings before it are skipped, but after it a sibling of any name
  // counts as one. The deep case nests 4000 elements and stays under the limit of 4096 with about
  // fifteen others.
  const std::vector<stGoodCase> cases = {
      {"empty talk element", "<talk/>", 0},
      {"no image element", Talk("  <!-- none yet -->\n  <note>later</note>\n"), 0},
      {"one image", Talk(ok), 1},
      {"byte-order mark", kBom + Talk(ok), 1},
      {"no declaration", "<talk>" + ok + "</talk>", 1},
      {"elements before the first image are not graphics", Talk("  <note/>\n  <other>x</other>\n" + ok), 1},
      {"a later sibling of any name is a graphic", Talk(ok + Image(NewFields(), "portrait")), 2},
      {"stray text between images", Talk(ok + "  stray\n" + ok), 2},
      {"signed numbers", Talk(Image(With(With(NewFields(), "face_num", "+5"), "face_x", "-0"))), 1},
      {"other child elements are ignored", Talk(Image(With(NewFields(), "ext", "png</ext><comment>x</comment><ext>"))),
       1},
      {"no faces", Talk(Image(With(NewFields(), "face_num", "0"))), 1},
      {"the largest sizes", Talk(Image(With(With(NewFields(), "width", "4096"), "height", "4096"))), 1},
      {"deep but few elements",
       Talk(Image(With(NewFields(), "ext", "png</ext><x>" + Repeat("<a>", 4000) + Repeat("</a>", 4000) + "</x><ext>"))),
       1},
      {"64 images", Talk(Repeat(ok, 64)), 64},
      {"four of the largest canvases",
       Talk(Repeat(Image(With(With(NewFields(), "width", "4096"), "height", "4096")), 4)), 4},
      {"the face cell fills the body",
       Talk(Image(With(With(With(With(NewFields(), "face_x", "0"), "face_y", "0"), "face_width", "320"), "face_height",
                       "400"))),
       1},
      {"centre on the right edge", Talk(Image(With(NewFields(), "center_x", "320"))), 1},
  };
  for (size_t i = 0; i < cases.size(); ++i) Write("g" + std::to_string(i) + "/setting.xml", cases[i].contents);
  Bind();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    const CharaSettings::Result r = Read("g" + std::to_string(i));
    // Stops here on a failed read, printing the reader's own message, since the checks after it
    // would say nothing useful.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.chara.graphics.size(), cases[i].graphics);
    // Each of these cases is written as setting.xml, which is what marks the new format, whatever
    // the file contains.
    EXPECT_TRUE(r.chara.newFormat);
  }
}

// One image with an unusual number: the value that must come out and the warnings that must come
// with it.
struct stValueCase {
  const char* label;
  const char* file;  // "setting.xml" or "old_setting.xml"
  Fields fields;
  const char* element;  // the value looked at
  int value;
  std::vector<std::string> warnings;  // "F" stands for the file
};

// Maps an element's name to the field it is read into, so the table can name what it checks. An
// unknown name gives -12345, which no case expects, so a misspelt element fails its case.
int Field(const stCharaGraphicSettings& g, const std::string& element) {
  if (element == "width") return g.width;
  if (element == "height") return g.height;
  if (element == "center_x") return g.centerX;
  if (element == "side_face_num") return g.sideFaceNum;
  if (element == "face_num") return g.faceNum;
  if (element == "face_x") return g.faceX;
  if (element == "face_y") return g.faceY;
  if (element == "face_width") return g.faceWidth;
  if (element == "face_height") return g.faceHeight;
  return -12345;
}

// Numbers as atoi reads them, taken as they stand; only a value that would make a fault is clamped and
// warned about, and the character reads.
TEST_F(CharaSettingsFiles, NumbersReadAsAtoiAndClampedOnlyWhereTheyWouldFault) {
  const char* const S = "setting.xml";
  const Fields n = NewFields();
  // The first cases fix the atoi rules: leading blanks and one sign are taken, reading stops at
  // the first other character, and no digits give 0, so "320px" is 320 and "- 5" is 0. Width and
  // height are then held to 1..4096, and faces a row and the face cell's sides to at least 1. The
  // lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int.
  const std::vector<stValueCase> cases = {
      {"blanks and a sign before", S, With(n, "width", "\n  +320 \t\r\n"), "width", 320, {}},
      {"digits up to the first other character", S, With(n, "width", "320px"), "width", 320, {}},
      {"a leading zero is no octal", S, With(n, "face_num", "010"), "face_num", 10, {}},
      {"hexadecimal reads as its 0", S, With(n, "face_num", "0x5"), "face_num", 0, {}},
      {"a fraction reads as its whole part", S, With(n, "face_x", "9.5"), "face_x", 9, {}},
      {"no digits", S, With(n, "face_num", "many"), "face_num", 0, {}},
      {"empty", S, With(n, "face_num", ""), "face_num", 0, {}},
      {"a sign alone", S, With(n, "face_num", "+"), "face_num", 0, {}},
      {"a blank after the sign", S, With(n, "face_num", "- 5"), "face_num", 0, {}},
      {"the largest sizes", S, With(With(n, "width", "4096"), "height", "4096"), "height", 4096, {}},
      {"the face cell fills the body", S,
       With(With(With(With(n, "face_x", "0"), "face_y", "0"), "face_width", "320"), "face_height", "400"),
       "face_height", 400, {}},
      {"centre on the right edge", S, With(n, "center_x", "320"), "center_x", 320, {}},
      {"negative height", S, With(n, "height", "-5"), "height", 1,
       {"F: image 1: \"height\" \"-5\" lies outside 1..4096; 1 is taken"}},
      {"huge width", S, With(n, "width", "100000"), "width", 4096,
       {"F: image 1: \"width\" \"100000\" lies outside 1..4096; 4096 is taken"}},
      {"width beyond any integer", S, With(n, "width", "99999999999999999999999"), "width", 4096,
       {"F: image 1: \"width\" \"99999999999999999999999\" lies outside 1..4096; 4096 is taken"}},
      {"no faces a row", S, With(n, "side_face_num", "0"), "side_face_num", 1,
       {"F: image 1: \"side_face_num\" \"0\" lies outside 1..2147483647; 1 is taken"}},
      {"fewer than no faces a row", S, With(n, "side_face_num", "-3"), "side_face_num", 1,
       {"F: image 1: \"side_face_num\" \"-3\" lies outside 1..2147483647; 1 is taken"}},
      {"zero face width", S, With(n, "face_width", "0"), "face_width", 1,
       {"F: image 1: \"face_width\" \"0\" lies outside 1..2147483647; 1 is taken"}},
      {"negative face height", S, With(n, "face_height", "-128"), "face_height", 1,
       {"F: image 1: \"face_height\" \"-128\" lies outside 1..2147483647; 1 is taken"}},
      {"centre beyond the ints", S, With(n, "center_x", "-99999999999"), "center_x", -2147483647 - 1,
       {"F: image 1: \"center_x\" \"-99999999999\" lies outside -2147483648..2147483647; -2147483648 is taken"}},
      // Drawn as given: no clamp.
      {"many faces a row", S, With(n, "side_face_num", "65"), "side_face_num", 65, {}},
      {"centre past the width", S, With(n, "center_x", "321"), "center_x", 321, {}},
      {"centre left of the figure", S, With(n, "center_x", "-40"), "center_x", -40, {}},
      {"many faces", S, With(n, "face_num", "257"), "face_num", 257, {}},
      {"fewer than no faces", S, With(n, "face_num", "-2"), "face_num", -2, {}},
      {"face cell past the body's right edge", S, With(n, "face_x", "193"), "face_width", 128, {}},
      {"face cell taller than the body", S, With(With(n, "face_y", "0"), "face_height", "401"), "face_height", 401, {}},
      {"face left of the body", S, With(n, "face_x", "-5"), "face_x", -5, {}},
      {"face below the body", S, With(n, "face_y", "400"), "face_y", 400, {}},
      {"the largest face cell", S, With(n, "face_width", "2147483647"), "face_width", 2147483647, {}},
      {"width of no digits", S, With(n, "width", "wide"), "width", 1,
       {"F: image 1: \"width\" \"wide\" lies outside 1..4096; 1 is taken"}},
      {"old format: negative width", "old_setting.xml", With(OldFields(), "width", "-240"), "width", 1,
       {"F: image 1: \"width\" \"-240\" lies outside 1..4096; 1 is taken"}},
      {"old format: centre past the cell", "old_setting.xml", With(OldFields(), "center_x", "500"), "center_x", 500,
       {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) Write("v" + std::to_string(i) + "/" + cases[i].file, Talk(Image(cases[i].fields)));
  Bind();
  for (size_t i = 0; i < cases.size(); ++i) {
    const stValueCase& c = cases[i];
    SCOPED_TRACE(c.label);
    const std::string file = "v" + std::to_string(i) + "/" + c.file;
    const CharaSettings::Result r = Read("v" + std::to_string(i));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.chara.graphics.size(), 1u);
    EXPECT_EQ(Field(r.chara.graphics[0], c.element), c.value);
    std::vector<std::string> warnings;
    // Here the "F" is only the first character and stands for the whole path of the file, unlike
    // in Expand, where it stands for the folder.
    for (const std::string& w : c.warnings) warnings.push_back(file + w.substr(1));
    // The whole list is compared, so a case with no warnings listed also proves that its value is
    // taken silently.
    EXPECT_EQ(r.warnings, warnings);
  }
}

// Faces are numbered on across the graphics; a count that would number them past the ints is cut there.
TEST(CharaSettingsParse, WarningsNameTheImageAndTheCharacterStillReads) {
  // Four images numbered on from each other. The first faces come out as 0, then 300, then 300 - 7
  // = 293, as a negative count moves the numbering back. The third image may then have only
  // 2147483647 - 293 = 2147483354 faces, which leaves none for the fourth.
  const std::string text = Talk(Image(With(NewFields(), "face_num", "300")) + Image(With(NewFields(), "face_num", "-7")) +
                                Image(With(NewFields(), "face_num", "2147483647")) + Image(NewFields()));
  // Parse works on bytes in memory, so this test needs neither a folder nor VeskFile. The file
  // name passed in is used for the messages.
  const CharaSettings::Result r = CharaSettings::Parse("k", "K", "f/", "f/setting.xml", true, text.data(), text.size());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.chara.graphics.size(), 4u);
  EXPECT_EQ(r.chara.graphics[0].faceNum, 300);
  EXPECT_EQ(r.chara.graphics[1].firstFace, 300);
  EXPECT_EQ(r.chara.graphics[1].faceNum, -7);
  EXPECT_EQ(r.chara.graphics[2].firstFace, 293);
  EXPECT_EQ(r.chara.graphics[2].faceNum, 2147483647 - 293);
  // The numbering has reached the largest int, so the fourth image still reads but its 5 faces are
  // cut to 0.
  EXPECT_EQ(r.chara.graphics[3].firstFace, 2147483647);
  EXPECT_EQ(r.chara.graphics[3].faceNum, 0);
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{
                "f/setting.xml: image 3: \"face_num\" 2147483647 numbers faces past 2147483647; 2147483354 is taken",
                "f/setting.xml: image 4: \"face_num\" 5 numbers faces past 2147483647; 0 is taken"}));
}

TEST_F(CharaSettingsFiles, NewFormatRecord) {
  // The second image lists its elements in reverse and gives each number a value of its own, so a
  // reader that went by position or mixed up two fields would be caught.
  Write("talk/chara/kettra/setting.xml", Talk(Image(With(With(NewFields(), "name", "kettra"), "face_num", "3")) +
                                              Image(Fields{{"face_height", "60"},
                                                           {"face_width", "50"},
                                                           {"face_y", "7"},
                                                           {"face_x", "6"},
                                                           {"face_num", "2"},
                                                           {"side_face_num", "2"},
                                                           {"center_x", "30"},
                                                           {"height", "256"},
                                                           {"width", "300"},
                                                           {"ext", "tga"},
                                                           {"name", "kettra_point"}})));
  Bind();
  const CharaSettings::Result r = CharaSettings::Read("kettra", "ケトラ", "talk/chara/kettra", {});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.chara.name, "kettra");
  // The display name comes back wrapped in the tags of the talk text, not as it was passed in.
  EXPECT_EQ(r.chara.displayName, "<tume>ケトラ</tume>");
  EXPECT_TRUE(r.chara.newFormat);
  EXPECT_EQ(r.chara.file, "talk/chara/kettra/setting.xml");
  ASSERT_EQ(r.chara.graphics.size(), 2u);
  const stCharaGraphicSettings& a = r.chara.graphics[0];
  // A new-format graphic has two files, both named from the folder, "name" and "ext": "_template"
  // for the body and "_face" for the faces.
  EXPECT_EQ(a.image, "talk/chara/kettra/kettra_template.png");
  EXPECT_EQ(a.faceImage, "talk/chara/kettra/kettra_face.png");
  EXPECT_EQ(a.width, 320);
  EXPECT_EQ(a.height, 400);
  EXPECT_EQ(a.centerX, 160);
  EXPECT_EQ(a.sideFaceNum, 3);
  EXPECT_EQ(a.faceNum, 3);
  EXPECT_EQ(a.firstFace, 0);  // faces 0-2
  EXPECT_EQ(a.faceX, 96);
  EXPECT_EQ(a.faceY, 96);
  EXPECT_EQ(a.faceWidth, 128);
  EXPECT_EQ(a.faceHeight, 128);
  // Both sides round up to a power of two on their own: 320 and 400 each become 512.
  EXPECT_EQ(a.canvasWidth, 512);
  EXPECT_EQ(a.canvasHeight, 512);
  // The children in any order; the second graphic's faces follow the first's.
  const stCharaGraphicSettings& b = r.chara.graphics[1];
  EXPECT_EQ(b.image, "talk/chara/kettra/kettra_point_template.tga");
  EXPECT_EQ(b.faceImage, "talk/chara/kettra/kettra_point_face.tga");
  EXPECT_EQ(b.width, 300);
  EXPECT_EQ(b.height, 256);
  EXPECT_EQ(b.centerX, 30);
  EXPECT_EQ(b.sideFaceNum, 2);
  EXPECT_EQ(b.faceNum, 2);
  EXPECT_EQ(b.firstFace, 3);  // faces 3-4
  EXPECT_EQ(b.faceX, 6);
  EXPECT_EQ(b.faceY, 7);
  EXPECT_EQ(b.faceWidth, 50);
  EXPECT_EQ(b.faceHeight, 60);
  EXPECT_EQ(b.canvasWidth, 512);   // 300
  EXPECT_EQ(b.canvasHeight, 256);  // 256 stays
}

TEST_F(CharaSettingsFiles, OldFormatRecord) {
  Write(
      "velmit/old_setting.xml",
      std::string(kBom) + Talk(Image(OldFields()) + Image(With(With(OldFields(), "name", "sheet2"), "face_num", "4"))));
  Bind();
  // An empty display name is allowed and still gets its tags; an empty list of globals reserves
  // nothing.
  const CharaSettings::Result r = CharaSettings::Read("velmit", "", "velmit", {});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.chara.displayName, "<tume></tume>");
  EXPECT_FALSE(r.chara.newFormat);
  EXPECT_EQ(r.chara.file, "velmit/old_setting.xml");
  ASSERT_EQ(r.chara.graphics.size(), 2u);
  const stCharaGraphicSettings& a = r.chara.graphics[0];
  // The old format names one file, plainly "name" and "ext" with no suffix, and has no face image.
  EXPECT_EQ(a.image, "velmit/sheet.png");
  EXPECT_EQ(a.faceImage, "");
  EXPECT_EQ(a.width, 240);
  EXPECT_EQ(a.height, 300);
  EXPECT_EQ(a.centerX, 120);
  EXPECT_EQ(a.sideFaceNum, 3);
  EXPECT_EQ(a.faceNum, 5);
  EXPECT_EQ(a.firstFace, 0);
  EXPECT_EQ(a.faceX + a.faceY + a.faceWidth + a.faceHeight, 0);
  EXPECT_EQ(a.canvasWidth + a.canvasHeight, 0);  // no canvas for a sheet of whole figures
  EXPECT_EQ(r.chara.graphics[1].image, "velmit/sheet2.png");
  // Numbering runs on across graphics in the old format too: the first sheet holds faces 0-4.
  EXPECT_EQ(r.chara.graphics[1].firstFace, 5);
  EXPECT_EQ(r.chara.graphics[1].faceNum, 4);
}

TEST_F(CharaSettingsFiles, OldFormatIgnoresTheNewFormatsElements) {
  // face_x and the rest mean nothing to a sheet of whole figures, whatever their values.
  Fields fields = OldFields();
  // In a new-format file "huge" would read as 0, and a face width of 0 would be raised to 1 with a
  // warning. Here the fields must simply stay 0.
  fields.push_back({"face_x", "huge"});
  fields.push_back({"face_width", "0"});
  Write("o/old_setting.xml", Talk(Image(fields)));
  Bind();
  const CharaSettings::Result r = Read("o");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.chara.graphics.at(0).faceWidth, 0);
}

TEST_F(CharaSettingsFiles, TrailingSeparatorOrNoneGiveTheSameNames) {
  Write("talk/chara/orvie/setting.xml", Talk(Image(NewFields())));
  Bind();
  // FolderPath keeps the separators it is given, so the folder "talk/chara/orvie\" yields a path
  // with both kinds. They are made alike before the comparison.
  auto normalised = [](std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
  };
  const CharaSettings::Result plain = Read("talk/chara/orvie");
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(plain.chara.file, "talk/chara/orvie/setting.xml");
  EXPECT_EQ(plain.chara.graphics.at(0).image, "talk/chara/orvie/body_template.png");
  EXPECT_EQ(plain.chara.graphics.at(0).faceImage, "talk/chara/orvie/body_face.png");
  // Each spelling must lead to the same file and image names as the plain folder read above.
  for (const char* folder : {"talk/chara/orvie/", "talk/chara/orvie\\", "talk\\chara\\orvie\\"}) {
    SCOPED_TRACE(folder);
    const CharaSettings::Result r = Read(folder);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.chara.graphics.size(), 1u);
    EXPECT_EQ(normalised(r.chara.file), plain.chara.file);
    EXPECT_EQ(normalised(r.chara.graphics[0].image), plain.chara.graphics[0].image);
    EXPECT_EQ(normalised(r.chara.graphics[0].faceImage), plain.chara.graphics[0].faceImage);
  }
  // Data files are found whatever the case of their names.
  EXPECT_TRUE(Read("TALK/Chara/Orvie").ok);
}

TEST_F(CharaSettingsFiles, EmptyFolderMeansTheTopOfTheDataFolders) {
  Write("setting.xml", Talk(Image(NewFields())));
  Bind();
  // No separator may be added to an empty folder: "/setting.xml" would be an absolute path instead
  // of a file at the top.
  const CharaSettings::Result r = Read("");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.chara.file, "setting.xml");
  EXPECT_EQ(r.chara.graphics.at(0).image, "body_template.png");
}

TEST_F(CharaSettingsFiles, BothFilesPresentUsesSettingXml) {
  Write("both/setting.xml", Talk(Image(NewFields())));
  // The old file gets two images so that the count of graphics below also tells which file was
  // read.
  Write("both/old_setting.xml", Talk(Image(OldFields()) + Image(OldFields())));
  // Broken on purpose beside a good old file, to show that the old one is tried only when
  // setting.xml cannot be opened, not when it fails to parse.
  Write("broken/setting.xml", "<talk><image>");
  Write("broken/old_setting.xml", Talk(Image(OldFields())));
  Bind();
  const CharaSettings::Result r = Read("both");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.chara.newFormat);
  EXPECT_EQ(r.chara.file, "both/setting.xml");
  EXPECT_EQ(r.chara.graphics.size(), 1u);
  // A broken setting.xml is an error; the old file does not stand in for it.
  EXPECT_EQ(Read("broken").error, "broken/setting.xml: XML error on line 1: unexpected end of data");
}

TEST_F(CharaSettingsFiles, ByteOrderMarkIsSkippedAndLinesCountedAfterIt) {
  Write("bom/setting.xml", kBom + Talk(Image(NewFields())));
  Write("bombad/setting.xml", kBom + std::string("<talk>\n\n<image>\n</talk>\n"));
  Write("twobom/setting.xml", kBom + std::string(kBom) + Talk(Image(NewFields())));
  Bind();
  const CharaSettings::Result r = Read("bom");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.chara.graphics.size(), 1u);
  // As rapidxml reads by default, an end tag closes the open element whatever its name: "</talk>" closes
  // "image", and "talk" is left open.
  EXPECT_EQ(Read("bombad").error, "bombad/setting.xml: XML error on line 5: unexpected end of data");
  // Only one mark is skipped: the second is text before the root, which is not XML.
  EXPECT_FALSE(Read("twobom").ok);
}

// Parse is the whole reader after the file: the fuzz target's entry. Reading in place must not need the
// caller's bytes to be terminated or writable.
TEST(CharaSettingsParse, BytesAreCopiedAndNeedNoTerminator) {
  const std::string text = Talk(Image(NewFields()));
  // A vector holds exactly these bytes with no zero after them, unlike the string they come from,
  // so a reader that relied on a terminator would run past the end.
  std::vector<char> bytes(text.begin(), text.end());
  // Kept to show afterwards that the parser worked on its own copy and left the caller's bytes
  // alone.
  const std::vector<char> before = bytes;
  const CharaSettings::Result r =
      CharaSettings::Parse("k", "K", "f/", "f/setting.xml", true, bytes.data(), bytes.size());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(bytes, before);
  EXPECT_EQ(r.chara.graphics.at(0).image, "f/body_template.png");
  const CharaSettings::Result cut =
      CharaSettings::Parse("k", "K", "f/", "f/setting.xml", true, bytes.data(), text.find("</talk>"));
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.error, "f/setting.xml: XML error on line 16: unexpected end of data");
  // A null pointer with size 0 counts as an empty file: an error result, not a crash.
  EXPECT_FALSE(CharaSettings::Parse("k", "K", "", "setting.xml", true, nullptr, 0).ok);
}

// The generated sample characters (tools/gen_talk_charas.py), loose and from the archive: every one reads,
// and its images exist with the sizes its file gives.
class CharaSettingsSample : public ::testing::Test {
 protected:
  void TearDown() override { VeskFile::Finalize(); }
  // The folder decides where the samples come from: the one that holds the loose files, or a name
  // that is not there, which leaves only the archive data.bin.
  void Bind(const char* folder) {
    ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str()));
    VeskFile::SetPackFile(1, folder, "data.bin");
  }
  // Width and height from a PNG's header.
  static bool PngSize(const std::string& name, int* w, int* h) {
    // A PNG starts with an 8-byte signature that has "PNG" at bytes 1 to 3; its first chunk holds
    // the width at bytes 16 to 19 and the height at 20 to 23, highest byte first. The bytes 0, 0,
    // 2, 0 give 2 << 8 = 512.
    std::vector<uint8_t> data;
    // The size is checked before any byte is looked at, as the header fields end at byte 23. On
    // failure w and h are left untouched.
    if (!VeskFile::FileLoad(name.c_str(), &data) || data.size() < 24) return false;
    if (std::string(data.begin() + 1, data.begin() + 4) != "PNG") return false;
    *w = data[16] << 24 | data[17] << 16 | data[18] << 8 | data[19];
    *h = data[20] << 24 | data[21] << 16 | data[22] << 8 | data[23];
    return true;
  }
  // Run by both sample tests, so the loose files and the archive are held to the same
  // expectations. A failed ASSERT ends the whole run, and the characters after it are not checked.
  void CheckAll() {
    struct stSample {
      const char* name;
      bool newFormat;
      std::vector<int> faces;  // per graphic
    };
    // The expected format and faces of each generated character; this table has to change together
    // with the generator.
    const std::vector<stSample> samples = {
        {"kettra", true, {5, 2}}, {"orvie", true, {5}}, {"huxen", true, {5}},   {"pemlow", true, {5}},
        {"zot", true, {5}},       {"mirv", true, {5}},  {"velmit", false, {5}},
    };
    for (const stSample& s : samples) {
      SCOPED_TRACE(s.name);
      const CharaSettings::Result r =
          CharaSettings::Read(s.name, s.name, std::string("talk/chara/") + s.name, {"ADV", "print"});
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.chara.newFormat, s.newFormat);
      ASSERT_EQ(r.chara.graphics.size(), s.faces.size());
      // Sums the faces so far, to check that each graphic starts where the one before it ended:
      // for kettra's 5 and 2 faces, at 0 and 5.
      int first = 0;
      for (size_t i = 0; i < s.faces.size(); ++i) {
        const stCharaGraphicSettings& g = r.chara.graphics[i];
        EXPECT_EQ(g.faceNum, s.faces[i]);
        EXPECT_EQ(g.firstFace, first);
        first += g.faceNum;
        // Rounds up, so a last row that is only partly filled counts as well: 5 faces at 3 a row
        // need (5 + 3 - 1) / 3 = 2 rows.
        const int rows = (g.faceNum + g.sideFaceNum - 1) / g.sideFaceNum;
        int w = 0, h = 0;
        ASSERT_TRUE(PngSize(g.image, &w, &h)) << g.image;
        if (s.newFormat) {
          EXPECT_EQ(w, g.width);
          EXPECT_EQ(h, g.height);
          // Reuses w and h, which from here on are the size of the face sheet and no longer of the
          // body.
          ASSERT_TRUE(PngSize(g.faceImage, &w, &h)) << g.faceImage;
          // Every face cell and its border lie inside the face sheet.
          EXPECT_GE(w, (g.faceWidth + 1) * std::min(g.faceNum, g.sideFaceNum) + 1);
          // Each cell has a border line after it and the sheet one more in front: two rows of 128
          // need 129 * 2 + 1 = 259 lines. Across, a sheet with fewer faces than a full row needs
          // to be only as wide as the faces it has.
          EXPECT_GE(h, (g.faceHeight + 1) * rows + 1);
          EXPECT_EQ(g.canvasWidth, 512);
          EXPECT_EQ(g.canvasHeight, 512);
        } else {
          // An old-format sheet sets whole figures side by side without borders, so the cells are
          // exactly the body's size.
          EXPECT_GE(w, g.width * std::min(g.faceNum, g.sideFaceNum));
          EXPECT_GE(h, g.height * rows);
        }
      }
    }
  }
};

TEST_F(CharaSettingsSample, EveryLooseSampleCharacterReads) {
  Bind("data");
  CheckAll();
}

TEST_F(CharaSettingsSample, EveryArchivedSampleCharacterReads) {
  // With no loose files to be found under this folder name, every read has to be served from
  // data.bin.
  Bind("no-loose-folder");
  CheckAll();
}

}  // namespace
