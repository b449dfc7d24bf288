// The cast of a talk scene: registration from character folders the tests write (and from the generated
// sample characters), placements as the draw layer sees them, messages and their history, portraits with
// their face composition, and the image cache. The layer draws through a recording physical layer whose
// textures are fake handles, and renders through CFakeADVDrawLayer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/VeskLog.h"
#include "engine/file/VeskFile.h"
#include "src/talk/BasicADVLayer.h"
#include "src/talk/CScriptHost.h"
#include "tests/src/talk/FakeADVDrawLayer.h"
#include "tests/src/talk/TalkFakes.h"

namespace {

// The layer with its draw layer attached directly (no start scripts) and a few protected parts in view.
class CCastLayer : public BasicADVLayer {
 public:
  // The base constructor gets a null third argument, so the draw layer has to be attached by hand
  // in the body.
  CCastLayer(std::shared_ptr<IDrawPhysicalLayer> draw, std::shared_ptr<IFontPhysicalLayer> font)
      : BasicADVLayer(std::move(draw), std::move(font), nullptr) {
    // The fake is built here and not in the initialiser list because it needs the draw function
    // layer of the finished base. Its raw pointer has to be taken before the move, since the local
    // unique_ptr is empty afterwards.
    auto fake = std::make_unique<CFakeADVDrawLayer>(GetDrawFunctionLayer(), this);
    renderer = fake.get();
    drawLayer_ = std::move(fake);
  }
  // Voice 7 is fixed at 100 and the other voices answer with voiceLength, which a test may change
  // between messages. With the default of -1, a voiced message gets a minimum reveal of -1 + 15 =
  // 14.
  int GetVoiceLength(const std::string&, int voice) override { return voice == 7 ? 100 : voiceLength; }
  void SetSkipHeld(bool held) { skipHeld_ = held; }
  // Lets a test prove that two spellings of a path share one cache entry, which the load record
  // alone would not show.
  size_t CachedImages() const { return imageCache_.Size(); }

  // Not owned: drawLayer_ holds the object, so the pointer is good only while the layer keeps that
  // draw layer.
  CFakeADVDrawLayer* renderer;
  int voiceLength = -1;
};

using Calls = std::vector<std::string>;

// Builds a new-format image element. The face fields are fixed at a 128 x 120 cell going to (96,
// 80) of the body, and the portrait tests calculate their expected rectangles from these numbers
// and from the centre x of 100.
std::string Image(const std::string& name, int faces, int width = 320, int sideFaces = 3) {
  return "<image><name>" + name + "</name><ext>png</ext><width>" + std::to_string(width) +
         "</width><height>400</height><center_x>100</center_x><side_face_num>" + std::to_string(sideFaces) +
         "</side_face_num><face_num>" + std::to_string(faces) +
         "</face_num><face_x>96</face_x><face_y>80</face_y><face_width>128</face_width>"
         "<face_height>120</face_height></image>";
}

// Builds an old-format element, which has no face position or face size: a face is a whole 240 x
// 300 cell of one sheet, three cells a row.
std::string OldImage(const std::string& name, int faces) {
  return "<image><name>" + name +
         "</name><ext>png</ext><width>240</width><height>300</height>"
         "<center_x>90</center_x><side_face_num>3</side_face_num><face_num>" +
         std::to_string(faces) + "</face_num></image>";
}

std::string Talk(const std::string& images) { return "<talk>" + images + "</talk>"; }

// Gives a test its own data folder and a fresh layer. The order within a test is Write, then Bind,
// then RegisterChara. The layer is built by a member initialiser, so it exists before SetUp has
// made the folder and before any file slot is bound.
class TalkCast : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and the string holds
    // the real folder name after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-cast-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "data");
    // Switched on before any test registers a character, because registration already loads images
    // and makes canvases.
    draw->fakeHandles = true;
  }
  void TearDown() override {
    // The layer goes first, while the files are still bound and the fixture still holds the
    // recording draw layer that takes the released textures. Only then is the folder removed; the
    // error_code overload keeps a failed removal from throwing.
    layer.reset();
    VeskFile::Finalize();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Names are relative to the data folder, and missing parent folders are made. The stream is a
  // temporary that closes at the end of its statement, so the file is complete when the method
  // returns.
  void Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / "data" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // After the files are written: the slot indexes its folder when bound.
  void Bind() {
    ASSERT_TRUE(VeskFile::Initialize(dir_.c_str()));
    // The slot's folder is the "data" directory that SetUp made and Write fills, so a path such as
    // chara/k/setting.xml is resolved below it.
    VeskFile::SetPackFile(1, "data", "data.bin");
  }
  // Hands over the calls recorded since the last Take. Tests also call it without using the
  // result, to drop the calls of their preparation before the part they check.
  Calls Take() { return layer->renderer->Take(); }
  // The placements by position: "position:name/face", with "m" when mirrored and "*" when active.
  std::string Stage() const {
    // Positions run from 0 to 3 and empty ones are skipped, so an empty stage gives an empty
    // string. Example: a mirrored, inactive character at 0 and an active one at 1 give "0:a/0m
    // 1:b/0*".
    std::string out;
    for (int p = 0; p < 4; ++p) {
      const stCharaPlacement* s = layer->FindPlacementAt(p);
      if (s == nullptr) continue;
      if (!out.empty()) out += " ";
      out += std::to_string(p) + ":" + s->name + "/" + std::to_string(s->face) + (s->mirror ? "m" : "") +
             (s->active ? "*" : "");
    }
    return out;
  }
  // Only CScriptError is turned into text. Another exception passes through and fails the test,
  // and a call that throws nothing gives "(no error)", which matches no expected message.
  std::string ScriptError(const std::function<void()>& call) {
    try {
      call();
    } catch (const CScriptError& e) {
      return e.what();
    }
    return "(no error)";
  }

  std::filesystem::path dir_;
  // Declared before the layer because its initialiser uses draw and font; members are initialised
  // in the order of their declaration.
  std::shared_ptr<CRecordingDraw> draw = std::make_shared<CRecordingDraw>();
  std::shared_ptr<CFakeFont> font = std::make_shared<CFakeFont>();
  std::unique_ptr<CCastLayer> layer = std::make_unique<CCastLayer>(draw, font);
};

// ---- registration ---------------------------------------------------------------------------------------

TEST_F(TalkCast, RegistrationLoadsBodyThenFaceAndMakesOneCanvasPerGraphic) {
  // Two graphics with different widths and face counts, so that a mix-up of their canvases or face
  // ranges would show.
  Write("chara/k/setting.xml", Talk(Image("k", 3, 300) + Image("kp", 2, 256)));
  Bind();
  layer->RegisterChara("kettra", "Kettra", "chara/k");
  EXPECT_EQ(draw->loads, (std::vector<std::string>{"chara/k/k_template.png", "chara/k/k_face.png",
                                                   "chara/k/kp_template.png", "chara/k/kp_face.png"}));
  const stCharaRecord* r = layer->FindChara("kettra");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->displayName, "<tume>Kettra</tume>");
  EXPECT_TRUE(r->newFormat);
  ASSERT_EQ(r->graphics.size(), 2u);
  ASSERT_EQ(draw->targets.size(), 2u);
  // Canvas sides are the body's sides raised to a power of two: 300 becomes 512, 256 stays 256,
  // and the height of 400 becomes 512.
  const int sizes[2][2] = {{512, 512}, {256, 512}};
  for (size_t i = 0; i < 2; ++i) {
    const auto& g = static_cast<const stNewFormatCharaGraphicData&>(*r->graphics[i]);
    // Face numbers run on through the graphics of a character: the first graphic has faces 0 to 2,
    // so the second starts at 3 and has faces 3 and 4.
    EXPECT_EQ(g.firstFace, i == 0 ? 0 : 3);
    EXPECT_EQ(g.faceCount, i == 0 ? 3 : 2);
    EXPECT_EQ(g.canvas, draw->targets[i].texture);
    EXPECT_EQ(draw->targets[i].width, sizes[i][0]);
    EXPECT_EQ(draw->targets[i].height, sizes[i][1]);
    // -1 means that no face has been composed into the canvas yet; registration only creates the
    // canvas.
    EXPECT_EQ(g.composedFace, -1);
    EXPECT_NE(g.image, nullptr);
    EXPECT_NE(g.faceImage, nullptr);
  }
}

TEST_F(TalkCast, SeparatorsOfTheFolderAndOfCachedPathsAreOne) {
  Write("chara/k/setting.xml", Talk(Image("k", 5)));
  Bind();
  layer->RegisterChara("kettra", "K", "chara/k");
  const std::vector<std::string> firstLoads = draw->loads;
  // With the first registration this makes four of the same character, in four spellings of one
  // folder: with and without a final separator, and with slashes or backslashes.
  for (const char* folder : {"chara/k/", "chara\\k\\", "chara\\k"}) {
    SCOPED_TRACE(folder);
    layer->RegisterChara("kettra", "K", folder);
    ASSERT_NE(layer->FindChara("kettra"), nullptr);
    EXPECT_EQ(draw->loads, firstLoads);  // every image came from the cache
  }
  EXPECT_EQ(layer->FindImage("chara\\k\\k_face.png"), layer->FindImage("chara/k/k_face.png"));
  EXPECT_EQ(draw->loads, firstLoads);
  // One body and one face sheet; a path stored under a second spelling would raise the count.
  EXPECT_EQ(layer->CachedImages(), 2u);
  // Each registration made a canvas; the replaced records gave theirs back.
  ASSERT_EQ(draw->targets.size(), 4u);
  // Images are shared through the cache, but a canvas belongs to one record. Three of the four
  // records have been replaced, so three canvases are back, in the order they were made, and the
  // fourth is still in use.
  EXPECT_EQ(draw->released,
            (std::vector<CTexture*>{draw->targets[0].texture, draw->targets[1].texture, draw->targets[2].texture}));
}

TEST_F(TalkCast, RefusedRegistrationsLeaveNothingAndAreLogged) {
  // This file lacks face_x and nothing else, so the log has to name just that field.
  Write("chara/noface/setting.xml",
        Talk("<image><name>a</name><ext>png</ext><width>320</width><height>400</height><center_x>1</center_x>"
             "<side_face_num>3</side_face_num><face_num>5</face_num><face_y>80</face_y><face_width>128</face_width>"
             "<face_height>120</face_height></image>"));
  // Malformed on purpose, with a valid old_setting.xml beside it: the old file is used only when
  // setting.xml cannot be opened, not when it cannot be parsed.
  Write("chara/broken/setting.xml", "<talk><image>");
  Write("chara/broken/old_setting.xml", Talk(OldImage("b", 5)));
  Bind();
  // The log goes to a temporary file for the length of the registrations. It has to be redirected
  // away again before the stream is closed, or later messages would go to a closed stream.
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  VeskLog::SetErrorStream(stream, "log");
  struct stCase {
    const char* name;
    const char* folder;
    const char* logged;
  };
  // The last two cases are refused for their names: one is taken by a script global, the other
  // contains a space. Both point at the broken folder, so the expected text is what tells a name
  // refusal from a file error.
  const stCase cases[] = {
      {"nobody", "chara/none", "neither chara/none/setting.xml nor chara/none/old_setting.xml can be opened"},
      {"noface", "chara/noface", "face_x"},
      {"broken", "chara/broken", "chara/broken/setting.xml: XML error"},  // the old file does not stand in
      {"ADV", "chara/broken", "taken by a script global"},
      {"two words", "chara/broken", "not a plain identifier"},
  };
  for (const stCase& c : cases) layer->RegisterChara(c.name, c.name, c.folder);
  VeskLog::SetErrorStream(nullptr, "");
  // A stream that was written has to be repositioned before it is read; this also puts the reading
  // at the first message.
  std::rewind(stream);
  std::string logged;
  // The character is held as an int so that EOF stays distinct from every byte value.
  for (int ch; (ch = std::fgetc(stream)) != EOF;) logged.push_back(char(ch));
  std::fclose(stream);
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layer->FindChara(c.name), nullptr);
    EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
  }
  // A refusal comes before any image is loaded or canvas made, so there is nothing to give back.
  EXPECT_TRUE(draw->loads.empty());
  EXPECT_TRUE(draw->targets.empty());
}

// A file the game's own reader takes, with a value that would make a fault: the character is registered with
// that value clamped, and the clamp is logged; the other values stand as given.
TEST_F(TalkCast, ValuesThatWouldFaultAreClampedLoggedAndTheCharacterRegistered) {
  // Three odd values in one file: a width with trailing text, a negative centre and a row of zero
  // faces. Only the last is changed, since finding the row and column of a face divides by it.
  Write("chara/odd/setting.xml",
        Talk("<image><name>a</name><ext>png</ext><width>320px</width><height>400</height><center_x>-1</center_x>"
             "<side_face_num>0</side_face_num><face_num>5</face_num><face_x>96</face_x><face_y>80</face_y>"
             "<face_width>128</face_width><face_height>120</face_height></image>"));
  Bind();
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  VeskLog::SetErrorStream(stream, "log");
  layer->RegisterChara("odd", "Odd", "chara/odd");
  VeskLog::SetErrorStream(nullptr, "");
  std::rewind(stream);
  std::string logged;
  for (int ch; (ch = std::fgetc(stream)) != EOF;) logged.push_back(char(ch));
  std::fclose(stream);
  const stCharaRecord* r = layer->FindChara("odd");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->graphics.size(), 1u);
  const auto& g = static_cast<const stNewFormatCharaGraphicData&>(*r->graphics[0]);
  // The number is read up to the first character that is not a digit, so "320px" counts as 320.
  EXPECT_EQ(g.width, 320);
  EXPECT_EQ(g.centerX, -1);
  EXPECT_EQ(g.sideFaceCount, 1);
  EXPECT_NE(g.canvas, nullptr);
  EXPECT_NE(
      logged.find("chara/odd/setting.xml: image 1: \"side_face_num\" \"0\" lies outside 1..2147483647; 1 is taken"),
      std::string::npos)
      << logged;
  // The centre of -1 was kept as given, so the log must not mention it.
  EXPECT_EQ(logged.find("center_x"), std::string::npos) << logged;
  // Its portrait shows a face.
  layer->ActivateChara("odd", 0, 4);
  DrawObjectPtr portrait = layer->BuildPortrait(0, CADVPoint(200, 500), false);
  ASSERT_NE(portrait, nullptr);
  // A portrait that shows nothing is a NullDrawObject, not a null pointer, so a null result of
  // this cast means there is a real picture.
  EXPECT_EQ(dynamic_cast<NullDrawObject*>(portrait.get()), nullptr);
}

TEST_F(TalkCast, OldFormatAndGraphiclessCharacters) {
  // The old format loads one sheet named after the image, with no template or face suffix. Its
  // cells are drawn straight from the sheet, so no canvas is made.
  Write("chara/v/old_setting.xml", Talk(OldImage("v", 5)));
  Write("chara/e/setting.xml", Talk(""));
  Bind();
  layer->RegisterChara("velmit", "V", "chara/v");
  layer->RegisterChara("empty", "E", "chara/e");
  const stCharaRecord* v = layer->FindChara("velmit");
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->newFormat);
  ASSERT_EQ(v->graphics.size(), 1u);
  EXPECT_EQ(draw->loads, std::vector<std::string>{"chara/v/v.png"});
  EXPECT_TRUE(draw->targets.empty());
  ASSERT_NE(layer->FindChara("empty"), nullptr);
  EXPECT_TRUE(layer->FindChara("empty")->graphics.empty());

  // A character without graphics stands on stage but shows nothing.
  layer->ActivateChara("empty", 0, std::nullopt);
  DrawObjectPtr portrait = layer->BuildPortrait(0, CADVPoint(200, 500), false);
  ASSERT_NE(portrait, nullptr);
  EXPECT_NE(dynamic_cast<NullDrawObject*>(portrait.get()), nullptr);
}

// Registering a character puts its name into a script global of the same name. A global that
// already holds something else refuses the registration, while one that already holds the name is
// accepted.
TEST_F(TalkCast, CharacterGlobalsNeverOverwriteOtherGlobals) {
  // The names cover a free global, one holding a number, one already holding its own name, a
  // standard library table, and one that is missing but seems to exist through __index.
  for (const char* name : {"kettra", "taken", "same", "math", "shadowed"}) {
    Write(std::string("chara/") + name + "/setting.xml", Talk(Image(name, 1)));
  }
  Bind();
  CScriptHost& host = layer->GetScriptHost();
  // Every global write through the metatable fails, and every read of a missing global finds something:
  // only raw access gives the right answers.
  ASSERT_TRUE(host.RunStartChunks({{"start",
                                    "taken = 1\nsame = 'same'\n"
                                    "setmetatable(_G, {__newindex = function() error('no') end,\n"
                                    "  __index = function() return 'x' end})\n"}},
                                  [](lua_State*) {}));
  lua_State* L = host.GetState();
  for (const char* name : {"kettra", "taken", "same", "math", "shadowed"})
    layer->RegisterChara(name, name, std::string("chara/") + name);
  // The first registration set the global to its own name, so this one passes the check and
  // replaces the record, display name included.
  layer->RegisterChara("kettra", "again", "chara/kettra");  // its global is already its name

  struct stExpect {
    const char* name;
    bool registered;
    // The expected value is compared as a string, so the number 1 set by the start chunk appears
    // as "1". The null entry is for math, which must still be a table.
    const char* global;  // raw value afterwards, as Lua's tostring shows it; null: not a string
  };
  const stExpect expects[] = {{"kettra", true, "kettra"},
                              {"taken", false, "1"},
                              {"same", true, "same"},
                              {"math", false, nullptr},
                              {"shadowed", true, "shadowed"}};
  for (const stExpect& e : expects) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(layer->FindChara(e.name) != nullptr, e.registered);
    lua_pushstring(L, e.name);
    // The raw read goes past __index, which would answer 'x' for a missing global and hide a
    // registration that wrote nothing.
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (e.global == nullptr) {
      EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
    } else {
      EXPECT_TRUE(lua_isstring(L, -1));
      // lua_tostring turns a number into a string in its stack slot only; the value in the globals
      // table stays a number.
      EXPECT_EQ(std::string(lua_tostring(L, -1)), e.global);
    }
    // Takes the value off again so that the stack is level for the next name.
    lua_pop(L, 1);
  }
  EXPECT_EQ(layer->FindChara("kettra")->displayName, "<tume>again</tume>");
}

// Without a state there are no globals to compare with or write to, and the registration goes
// through all the same.
TEST_F(TalkCast, WithoutALuaStateTheCharacterIsStillRegistered) {
  Write("chara/k/setting.xml", Talk(Image("k", 1)));
  Bind();
  ASSERT_FALSE(layer->GetScriptHost().HasState());
  layer->RegisterChara("kettra", "K", "chara/k");
  EXPECT_NE(layer->FindChara("kettra"), nullptr);
}

// ---- placements -----------------------------------------------------------------------------------------

struct stStep {
  // The call to make on the layer. The steps of a list build on each other, so a step starts from
  // the stage its predecessor left.
  std::function<void(CCastLayer&)> call;
  Calls calls;        // what the draw layer was asked
  const char* stage;  // the placements afterwards
};

// Runs tables of steps against the layer. Most names used here are never registered: a placement
// needs only a name, and a record matters for portraits and display names.
class TalkCastStage : public TalkCast {
 protected:
  // Take empties the record, so the comparison covers just the calls of this step, in their order.
  // The checks are EXPECT, so one wrong step does not hide the results of the following ones.
  void Run(const std::vector<stStep>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      steps[i].call(*layer);
      EXPECT_EQ(Take(), steps[i].calls);
      EXPECT_EQ(Stage(), steps[i].stage);
    }
  }
  // Returns the call for later. The arguments are captured by value, but for the name that copies
  // only the pointer, so the text must outlive the step, as a string literal does.
  static std::function<void(CCastLayer&)> Active(const char* name, std::optional<int> position,
                                                 std::optional<int> face) {
    return [=](CCastLayer& l) { l.ActivateChara(name, position, face); };
  }
  // Inactivates a character by a request of its own, in contrast to the dimming it gets when
  // another character becomes active. The two differ in how they treat a changed mirror flag.
  static std::function<void(CCastLayer&)> Inactive(const char* name, std::optional<int> position,
                                                   std::optional<int> face) {
    return [=](CCastLayer& l) { l.InactivateChara(name, position, face, true); };
  }
  // Voice -1 means no voice, so the minimum reveal, the last number of the recorded ShowMessage,
  // is 0 in these steps. The numbers around the text are the position before it and the face after
  // it.
  static std::function<void(CCastLayer&)> Message(const char* name, std::optional<int> face) {
    return [=](CCastLayer& l) { l.ShowSpeakerMessage(name, "hi", -1, face); };
  }
  // Sets the flag of a position, not of a character. The draw layer is not called; the flag takes
  // effect when a portrait is placed there again.
  static std::function<void(CCastLayer&)> Mirror(int position, bool flag) {
    return [=](CCastLayer& l) { l.SetMirror(position, flag); };
  }
};

const std::nullopt_t none = std::nullopt;

TEST_F(TalkCastStage, FirstPlacementStoresFaceZeroUntilAMessageGivesTheFace) {
  // PutChara is recorded with the position and then 1 for active or 0 for inactive. The message
  // changes the face from 0 to 2, so the portrait is deleted and put again before the text is
  // shown; the same face a second time needs only the text.
  Run({{Active("a", 1, 2), {"PutChara 1 1"}, "1:a/0*"},
       {Message("a", 2), {"DeleteChara 1", "PutChara 1 1", "ShowMessage 1 hi 2 0"}, "1:a/2*"},
       {Message("a", none), {"ShowMessage 1 hi 2 0"}, "1:a/2*"},
       // Already active, nothing given: nothing changes.
       {Active("a", none, none), {}, "1:a/2*"}});
}

// Follows the order of the draw calls: the active character is dimmed first, then the old portrait
// goes, then the new one comes. c is given face 1 but gets 0, as it is newly placed. A narration
// dims the active character, and its number is passed on even outside 0 to 3; without one, 0 is
// passed.
TEST_F(TalkCastStage, MovesSecondCharactersAndActivation) {
  Run({{Active("a", 0, none), {"PutChara 0 1"}, "0:a/0*"},
       {Message("a", 3), {"DeleteChara 0", "PutChara 0 1", "ShowMessage 0 hi 3 0"}, "0:a/3*"},
       // A move without a face: the face goes back to 0.
       {Active("a", 2, none), {"InactivateChara 0", "DeleteChara 0", "PutChara 2 1"}, "2:a/0*"},
       {Active("b", 1, none), {"InactivateChara 2", "PutChara 1 1"}, "1:b/0* 2:a/0"},
       // A second character at a position takes it from the first.
       {Active("c", 2, 1), {"InactivateChara 1", "DeleteChara 2", "PutChara 2 1"}, "1:b/0 2:c/0*"},
       // Speaking makes the speaker active and dims the one who was.
       {Message("b", none), {"InactivateChara 2", "ActivateChara 1", "ShowMessage 1 hi 0 0"}, "1:b/0* 2:c/0"},
       {[](CCastLayer& l) { l.ShowNarration("story", 5); },
        {"InactivateChara 1", "ShowMessage 5 story 0 0"},
        "1:b/0 2:c/0"},
       {[](CCastLayer& l) { l.ShowNarration("more", none); }, {"ShowMessage 0 more 0 0"}, "1:b/0 2:c/0"},
       {[](CCastLayer& l) { l.RemoveChara("nobody"); }, {}, "1:b/0 2:c/0"},
       {[](CCastLayer& l) { l.RemoveChara("b"); }, {"DeleteChara 1"}, "2:c/0"},
       {[](CCastLayer& l) { l.RemoveAllCharas(); }, {"DeleteChara 2"}, ""}});
}

// The placement remembers the mirror flag it was put with. When a is inactivated by its own
// request, its stored flag differs from that of position 0, so it is deleted and put again, though
// it was already inactive. The same request a second time finds nothing changed and makes no call.
TEST_F(TalkCastStage, MirrorFlagsAndInactivation) {
  Run({{Active("a", 0, none), {"PutChara 0 1"}, "0:a/0*"},
       {Mirror(0, true), {}, "0:a/0*"},
       // Inactivated on behalf of b: the mirror is not looked at, and the portrait is kept as it is.
       {Active("b", 1, none), {"InactivateChara 0", "PutChara 1 1"}, "0:a/0 1:b/0*"},
       // Asked for itself, the changed flag re-places it.
       {Inactive("a", none, none), {"DeleteChara 0", "PutChara 0 0"}, "0:a/0m 1:b/0*"},
       {Inactive("a", none, none), {}, "0:a/0m 1:b/0*"},
       {Inactive("b", none, none), {"InactivateChara 1"}, "0:a/0m 1:b/0"},
       // Placed inactive at first; an inactive face change re-places it.
       {Inactive("c", 2, 4), {"PutChara 2 0"}, "0:a/0m 1:b/0 2:c/0"},
       {Inactive("c", none, 4), {"DeleteChara 2", "PutChara 2 0"}, "0:a/0m 1:b/0 2:c/4"}});
  EXPECT_TRUE(layer->GetMirror(0));
  // A position whose flag was not set reads as not mirrored.
  EXPECT_FALSE(layer->GetMirror(3));
}

// a is dimmed with face 3 and later activated without a position or face, so its portrait stays
// and the 3 with it. A move would have deleted the portrait and put the face back to 0.
TEST_F(TalkCastStage, AnActivationThatKeepsThePortraitKeepsItsFace) {
  Run({{Active("a", 0, none), {"PutChara 0 1"}, "0:a/0*"},
       {Message("a", 3), {"DeleteChara 0", "PutChara 0 1", "ShowMessage 0 hi 3 0"}, "0:a/3*"},
       {Active("b", 1, none), {"InactivateChara 0", "PutChara 1 1"}, "0:a/3 1:b/0*"},
       {Active("a", none, none), {"InactivateChara 1", "ActivateChara 0"}, "0:a/3* 1:b/0"},
       {Message("a", none), {"ShowMessage 0 hi 3 0"}, "0:a/3* 1:b/0"}});
}

TEST_F(TalkCastStage, ScriptErrors) {
  // Position 3 is the highest that is accepted, and this placement is what the failing calls below
  // must leave untouched.
  layer->ActivateChara("a", 3, std::nullopt);
  Take();
  struct stCase {
    std::function<void(CCastLayer&)> call;
    std::string error;
  };
  const std::string notPlaced = "キャラが設置されていません: ";
  const std::string badPosition = "ポジション番号が不正です: ";
  // A name that is not on stage fails if no position is given, and a position outside 0 to 3 fails
  // whether the character is already placed (a) or not (b).
  const stCase cases[] = {
      {Active("zed", none, 1), notPlaced + "zed"}, {Inactive("zed", none, none), notPlaced + "zed"},
      {Message("zed", 0), notPlaced + "zed"},      {Active("a", 4, none), badPosition + "4"},
      {Active("a", -1, none), badPosition + "-1"}, {Inactive("b", 9, 0), badPosition + "9"},
  };
  for (const stCase& c : cases) {
    EXPECT_EQ(ScriptError([&] { c.call(*layer); }), c.error);
  }
  // The checks come before any change: a refused call reaches neither the draw layer nor the
  // placements, and a refused message leaves no history record.
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Stage(), "3:a/0*");
  EXPECT_TRUE(layer->GetHistory().empty());
}

TEST_F(TalkCastStage, HistoryAndMinimumRevealOfVoices) {
  Write("chara/k/setting.xml", Talk(Image("k", 5)));
  Bind();
  layer->RegisterChara("kettra", "Kettra", "chara/k");
  layer->ActivateChara("kettra", 2, std::nullopt);
  layer->ActivateChara("ghost", 0, std::nullopt);  // never registered
  Take();
  struct stCase {
    const char* name;
    int voice;
    bool skip;
    int voiceLength;
    const char* shown;
  };
  // The minimum reveal is the voice length plus 15. It is 0 without a voice, while skipping, or
  // when the sum is not positive: -20 + 15 = -5 gives 0.
  const stCase cases[] = {
      {"kettra", -1, false, -1, "ShowMessage 2 hi 1 0"},   // no voice
      {"kettra", 3, false, -1, "ShowMessage 2 hi 1 14"},   // the default length: -1 + 15
      {"kettra", 7, false, -1, "ShowMessage 2 hi 1 115"},  // 100 + 15
      {"kettra", 7, true, -1, "ShowMessage 2 hi 1 0"},     // skipping
      {"kettra", 3, false, -20, "ShowMessage 2 hi 1 0"},   // not positive
      {"ghost", 3, false, 5, "ShowMessage 0 hi 1 20"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.shown);
    layer->SetSkipHeld(c.skip);
    layer->voiceLength = c.voiceLength;
    layer->ShowSpeakerMessage(c.name, "hi", c.voice, 1);
    const Calls calls = Take();
    ASSERT_FALSE(calls.empty());
    // The first message to a character also changes its face from 0 to 1 and so re-places the
    // portrait. Only the last call is the message itself, hence back().
    EXPECT_EQ(calls.back(), c.shown);
  }
  const auto& history = layer->GetHistory();
  ASSERT_EQ(history.size(), 6u);  // one record per message, newest first
  EXPECT_EQ(history[0].name, "ghost");
  // The ghost has a placement but no record, so there is no display name to store.
  EXPECT_EQ(history[0].displayName, "");
  EXPECT_EQ(history[0].rightSide, 0);
  EXPECT_EQ(history[1].displayName, "<tume>Kettra</tume>");
  EXPECT_EQ(history[1].text, "hi");
  EXPECT_EQ(history[1].face, 1);
  // Position 2 counts as the right side and position 0, where the ghost stands, as the left.
  EXPECT_EQ(history[1].rightSide, 1);
  EXPECT_EQ(history[1].voice, 3);
}

// ---- portraits ------------------------------------------------------------------------------------------

class TalkCastPortrait : public TalkCast {
 protected:
  void SetUp() override {
    // The base part comes first, because it makes the folder the files below are written to.
    TalkCast::SetUp();
    // New format: graphic 1 has faces 0-4 (3 a row), graphic 2 faces 5-6; old format: faces 0-4.
    Write("chara/k/setting.xml", Talk(Image("k", 5) + Image("kp", 2, 256, 2)));
    Write("chara/v/old_setting.xml", Talk(OldImage("v", 5)));
    Bind();
    layer->RegisterChara("kettra", "K", "chara/k");
    layer->RegisterChara("velmit", "V", "chara/v");
  }
  // Places the character at the position with the face (a message gives the face).
  void Place(const char* name, int position, int face) {
    // Face and placement are separate steps because a first placement or a move stores face 0; the
    // message then sets the wanted face. Repeated with a new face at the same position, only the
    // message has an effect.
    layer->ActivateChara(name, position, std::nullopt);
    layer->ShowSpeakerMessage(name, "x", -1, face);
    Take();
  }
  const stNewFormatCharaGraphicData& Graphic(size_t i) {
    // Looks the record up anew on each call, so after a second registration it gives the new
    // record's graphic. The cast holds because this character's folder has a setting.xml and is
    // therefore in the new format.
    return static_cast<const stNewFormatCharaGraphicData&>(*layer->FindChara("kettra")->graphics[i]);
  }
  // Draws the portrait as the draw function layer would; the draws it made.
  std::vector<CRecordingDraw::stDraw> DrawPortrait(const DrawObjectPtr& portrait) {
    // Cleared first, so the result holds the draws of this one call: three when a face is composed
    // (body, face, canvas to screen), one when the canvas is drawn as it is.
    draw->draws.clear();
    portrait->DrawSelf(*draw, *font, portrait->GetWork());
    return draw->draws;
  }
};

// Compares the floats exactly, with no tolerance. This works as the expected values are whole
// numbers, or are rounded to float in the same way as the drawn ones.
bool Same(const CADVRect& a, const CADVRect& b) {
  return a.p.Px == b.p.Px && a.p.Py == b.p.Py && a.Sx == b.Sx && a.Sy == b.Sy;
}

TEST_F(TalkCastPortrait, OldFormatCellsAndAnchors) {
  CTexture* sheet = layer->FindImage("chara/v/v.png");
  struct stCase {
    int position, face;
    float x;  // the left edge for a foot point at x 500
    CADVRect source;
  };
  // At positions 0 and 1 the anchor is the centre x, 90, so the left edge is 500 - 90 = 410. At 2
  // and 3 it is the cell width less the centre, 150, which gives 350. Face 4 with three cells a
  // row is column 1, row 1, so its cell starts at (240, 300).
  const stCase cases[] = {
      {0, 0, 500 - 90, CADVRect(0, 0, 240, 300)},
      {1, 4, 500 - 90, CADVRect(240, 300, 240, 300)},
      {2, 2, 500 - (240 - 90), CADVRect(480, 0, 240, 300)},
      {3, 3, 500 - (240 - 90), CADVRect(0, 300, 240, 300)},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.position);
    Place("velmit", c.position, c.face);
    DrawObjectPtr portrait = layer->BuildPortrait(c.position, CADVPoint(500, 560), true);
    auto* image = dynamic_cast<ImageDrawObject*>(portrait.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetTexture(), sheet);
    // SetSrcRect gives access to the stored rectangle and is used here only to read it.
    EXPECT_TRUE(Same(image->SetSrcRect(), c.source));
    EXPECT_EQ(image->GetPos().Px, c.x);
    // The point handed to BuildPortrait is the foot of the figure, so the top edge lies one cell
    // height above it.
    EXPECT_EQ(image->GetPos().Py, 560 - 300);
    const auto draws = DrawPortrait(portrait);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].mirror);
    EXPECT_EQ(draws[0].color, 0xFFFFFFFFu);
  }
}

TEST_F(TalkCastPortrait, FaceCompositionRunsOncePerFaceJustBeforeTheDraw) {
  // The reference stays good through the test, as the character is not registered again; the later
  // changes of composedFace are read through it.
  const stNewFormatCharaGraphicData& g = Graphic(0);
  Place("kettra", 2, 4);
  DrawObjectPtr portrait = layer->BuildPortrait(2, CADVPoint(500, 560), false);
  auto* image = dynamic_cast<ImageDrawObject*>(portrait.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetTexture(), g.canvas);
  EXPECT_TRUE(Same(image->SetSrcRect(), CADVRect(0, 0, 320, 400)));
  EXPECT_EQ(image->GetPos().Px, 500 - 100);  // the centre x at every position
  EXPECT_EQ(image->GetPos().Py, 560 - 400);
  EXPECT_TRUE(draw->composed.empty());  // not before the draw
  // Building a portrait only notes the face. The canvas is filled in DrawSelf, so a portrait that
  // is built but not drawn costs no composition.
  EXPECT_EQ(g.composedFace, -1);

  auto draws = DrawPortrait(portrait);
  // Face 4 is column 1, row 1 of cells 128 x 120 framed by 1-pixel borders.
  ASSERT_EQ(draws.size(), 3u);
  // The order matters: the body covers the whole figure, so the face has to be laid over it
  // afterwards, and the canvas goes to the screen, the null target, last.
  EXPECT_EQ(draws[0].target, g.canvas);
  EXPECT_EQ(draws[0].texture, g.image);
  EXPECT_TRUE(Same(draws[0].destination, CADVRect(0, 0, 320, 400)));
  EXPECT_TRUE(Same(draws[0].source, CADVRect(0, 0, 320, 400)));
  EXPECT_EQ(draws[1].target, g.canvas);
  EXPECT_EQ(draws[1].texture, g.faceImage);
  // With the borders, the cells are 129 apart across and 121 down, after a first border of 1: 129
  // x 1 + 1 = 130 and 121 x 1 + 1 = 122.
  EXPECT_TRUE(Same(draws[1].source, CADVRect(130, 122, 128, 120)));
  EXPECT_TRUE(Same(draws[1].destination, CADVRect(96, 80, 128, 120)));
  EXPECT_EQ(draws[2].target, nullptr);
  EXPECT_EQ(draws[2].texture, g.canvas);
  EXPECT_EQ(g.composedFace, 4);
  EXPECT_EQ(draw->composed.size(), 1u);

  // Drawn again, or built again with the same face: no composition.
  EXPECT_EQ(DrawPortrait(portrait).size(), 1u);
  EXPECT_EQ(DrawPortrait(layer->BuildPortrait(2, CADVPoint(500, 560), false)).size(), 1u);
  EXPECT_EQ(draw->composed.size(), 1u);

  // Another face composes again; a face of the second graphic uses that graphic's canvas.
  Place("kettra", 2, 0);
  EXPECT_EQ(DrawPortrait(layer->BuildPortrait(2, CADVPoint(500, 560), false)).size(), 3u);
  EXPECT_EQ(g.composedFace, 0);
  // Faces 0 to 4 belong to the first graphic, so face 6 is face 1 of the second.
  Place("kettra", 2, 6);
  draws = DrawPortrait(layer->BuildPortrait(2, CADVPoint(500, 560), false));
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[2].texture, Graphic(1).canvas);
  EXPECT_TRUE(Same(draws[1].source, CADVRect(130, 1, 128, 120)));  // face 1 of that graphic, 2 a row
  // The canvas remembers the number within the whole character, 6, and not the 1 within its
  // graphic.
  EXPECT_EQ(Graphic(1).composedFace, 6);
  // The first canvas is left alone when the second graphic is shown and still holds face 0.
  EXPECT_EQ(g.composedFace, 0);
  // One composition each for faces 4, 0 and 6; the repeated draws added none.
  EXPECT_EQ(draw->composed.size(), 3u);
}

// Values a file gives are drawn as given, however they lie against the body: the centre outside the figure,
// the face cell partly or wholly off the body, more faces a row and in all than a sheet usually has. The
// cell's origin is (face width + 1) x column + 1, (face height + 1) x row + 1, even out at the ints' ends.
TEST_F(TalkCast, ValuesOutsideTheBodyAreDrawnAsGiven) {
  const auto image = [](const std::string& name, const std::string& values) {
    return "<image><name>" + name + "</name><ext>png</ext>" + values + "</image>";
  };
  // Produces the fields other than name and extension in one row of numbers, so that a graphic
  // with extreme values fits on a line.
  const auto fields = [](int centerX, int side, int faces, int faceX, int faceY, int faceW, int faceH) {
    return "<width>320</width><height>400</height><center_x>" + std::to_string(centerX) + "</center_x><side_face_num>" +
           std::to_string(side) + "</side_face_num><face_num>" + std::to_string(faces) + "</face_num><face_x>" +
           std::to_string(faceX) + "</face_x><face_y>" + std::to_string(faceY) + "</face_y><face_width>" +
           std::to_string(faceW) + "</face_width><face_height>" + std::to_string(faceH) + "</face_height>";
  };
  const int kMax = 2147483647;
  // The graphics have 300, 2 and max - 302 faces, so the third starts at 302 and ends at 302 +
  // (max - 302) - 1 = max - 1, and the running total just stays within an int. The lowest int is
  // written as -kMax - 1 because its positive counterpart does not fit.
  Write("chara/wide/setting.xml",
        Talk(image("a", fields(400, 80, 300, 300, -10, 200, 150)) + image("b", fields(-50, 3, 2, 0, 0, 1, 1)) +
             image("c", fields(kMax, 2, kMax - 302, -kMax - 1, kMax, kMax, kMax))));
  Write("chara/old/old_setting.xml",
        Talk(image("s", "<width>240</width><height>300</height><center_x>-30</center_x><side_face_num>100"
                        "</side_face_num><face_num>400</face_num>")));
  Bind();
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  VeskLog::SetErrorStream(stream, "log");
  layer->RegisterChara("wide", "W", "chara/wide");
  layer->RegisterChara("old", "O", "chara/old");
  VeskLog::SetErrorStream(nullptr, "");
  std::rewind(stream);
  std::string logged;
  for (int ch; (ch = std::fgetc(stream)) != EOF;) logged.push_back(char(ch));
  std::fclose(stream);
  // An empty log shows that the values were taken without a clamp.
  EXPECT_EQ(logged, "") << "nothing here would make a fault";
  ASSERT_NE(layer->FindChara("wide"), nullptr);
  ASSERT_NE(layer->FindChara("old"), nullptr);

  struct stCase {
    const char* name;
    int position, face;
    size_t graphic;
    float left, top;      // the portrait's corner for a foot point at (500, 560)
    CADVRect cell, spot;  // new format: the face cell cut and where it goes; old format: the sheet's cell
  };
  // Calculated in double because max + 1 does not fit an int. As a float the result rounds to
  // 2147483648.
  const float kFar = float(2147483648.0 + 1);  // (max + 1) x 1 + 1
  // Face 299 at 80 a row is row 3, column 59, as 3 x 80 + 59 = 299. Face 305 is the fourth of the
  // third graphic, at two a row column 1, row 1. The last face, max - 1, is an even number of
  // places after 302 and so lies in column 0, which is why its cell starts at x 1. The old sheet's
  // face 150 is row 1, column 50, and its anchor at position 3 is 240 + 30 = 270.
  const stCase cases[] = {
      // Face 299: column 59, row 3 of 80 a row; faces past 256 are there.
      {"wide", 0, 299, 0, 500 - 400, 560 - 400, CADVRect(201 * 59 + 1, 151 * 3 + 1, 200, 150),
       CADVRect(300, -10, 200, 150)},
      {"wide", 2, 81, 0, 500 - 400, 560 - 400, CADVRect(201 * 1 + 1, 151 * 1 + 1, 200, 150),
       CADVRect(300, -10, 200, 150)},
      // The second graphic's faces begin at 300.
      {"wide", 1, 301, 1, 500 + 50, 560 - 400, CADVRect(3, 1, 1, 1), CADVRect(0, 0, 1, 1)},
      // The third graphic's faces run from 302 to the largest int but one.
      {"wide", 0, 305, 2, 500 - float(kMax), 560 - 400, CADVRect(kFar, kFar, float(kMax), float(kMax)),
       CADVRect(-2147483648.0f, float(kMax), float(kMax), float(kMax))},
      {"wide", 0, kMax - 1, 2, 500 - float(kMax), 560 - 400,
       CADVRect(1, float((kMax + 1.0) * ((kMax - 1 - 302) / 2) + 1), float(kMax), float(kMax)),
       CADVRect(-2147483648.0f, float(kMax), float(kMax), float(kMax))},
      // Old format: 100 cells a row; the centre left of the cell anchors at width - centre at 2 and 3.
      {"old", 0, 399, 0, 500 + 30, 560 - 300, CADVRect(240 * 99, 300 * 3, 240, 300), CADVRect()},
      {"old", 3, 150, 0, 500 - 270, 560 - 300, CADVRect(240 * 50, 300 * 1, 240, 300), CADVRect()},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " face " + std::to_string(c.face));
    const stCharaRecord* chara = layer->FindChara(c.name);
    // The cases run on one stage, so a character moves or takes over a position from case to case;
    // the message after it sets the face again each time.
    layer->ActivateChara(c.name, c.position, std::nullopt);
    layer->ShowSpeakerMessage(c.name, "x", -1, c.face);
    Take();
    DrawObjectPtr portrait = layer->BuildPortrait(c.position, CADVPoint(500, 560), false);
    auto* shown = dynamic_cast<ImageDrawObject*>(portrait.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetPos().Px, c.left);
    EXPECT_EQ(shown->GetPos().Py, c.top);
    draw->draws.clear();
    portrait->DrawSelf(*draw, *font, portrait->GetWork());
    if (!chara->newFormat) {
      EXPECT_TRUE(Same(shown->SetSrcRect(), c.cell));
      ASSERT_EQ(draw->draws.size(), 1u);
      // An old-format portrait is a single draw from the sheet; the checks below concern the
      // canvas.
      continue;
    }
    // The case names its graphic, so a face looked up in the wrong one fails on the canvas and
    // sheet compared here.
    const auto& g = static_cast<const stNewFormatCharaGraphicData&>(*chara->graphics[c.graphic]);
    ASSERT_EQ(draw->draws.size(), 3u);
    EXPECT_EQ(draw->draws[1].target, g.canvas);
    EXPECT_EQ(draw->draws[1].texture, g.faceImage);
    EXPECT_TRUE(Same(draw->draws[1].source, c.cell))
        << draw->draws[1].source.p.Px << ", " << draw->draws[1].source.p.Py;
    EXPECT_TRUE(Same(draw->draws[1].destination, c.spot));
    EXPECT_EQ(draw->draws[2].texture, g.canvas);
    EXPECT_EQ(g.composedFace, c.face);
  }
}

TEST_F(TalkCastPortrait, ARefusedCompositionIsTriedAgain) {
  // A refused composition must not be recorded as done. The canvas is still drawn, which makes one
  // draw, and composedFace stays -1, so the next draw tries again and comes to three.
  Place("kettra", 0, 1);
  draw->refuseCompose = true;
  EXPECT_EQ(DrawPortrait(layer->BuildPortrait(0, CADVPoint(0, 0), false)).size(), 1u);
  EXPECT_EQ(Graphic(0).composedFace, -1);
  draw->refuseCompose = false;
  EXPECT_EQ(DrawPortrait(layer->BuildPortrait(0, CADVPoint(0, 0), false)).size(), 3u);
  EXPECT_EQ(Graphic(0).composedFace, 1);
}

TEST_F(TalkCastPortrait, ACanvasEmptiedByADeviceResetIsComposedAgain) {
  const stNewFormatCharaGraphicData& g = Graphic(0);
  Place("kettra", 0, 4);
  // This portrait is built for face 4 and kept through the whole test, while the character goes on
  // to face 1 on the same canvas.
  DrawObjectPtr before = layer->BuildPortrait(0, CADVPoint(0, 0), false);
  EXPECT_EQ(DrawPortrait(before).size(), 3u);
  // A cross-fade: the new face's portrait composes, the old one, still drawn, leaves the canvas alone.
  Place("kettra", 0, 1);
  DrawObjectPtr after = layer->BuildPortrait(0, CADVPoint(0, 0), false);
  EXPECT_EQ(DrawPortrait(after).size(), 3u);
  // If the old portrait put its own face back, the two would recompose the canvas in turn on each
  // frame of the fade.
  EXPECT_EQ(DrawPortrait(before).size(), 1u);
  EXPECT_EQ(g.composedFace, 1);

  // Marks the content of the canvas as gone while its handle stays the same, so composedFace alone
  // cannot tell that it must be filled again.
  draw->lost.insert(g.canvas);
  const auto draws = DrawPortrait(before);  // whichever portrait draws first restores the canvas
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_TRUE(Same(draws[1].source, CADVRect(130, 1, 128, 120)));  // face 1, the one the canvas showed
  EXPECT_EQ(DrawPortrait(after).size(), 1u);
  EXPECT_EQ(DrawPortrait(before).size(), 1u);
  // Faces 4 and 1, and the one restoration of face 1.
  EXPECT_EQ(draw->composed.size(), 3u);
}

TEST_F(TalkCastPortrait, NothingToShow) {
  // An empty position gives a null pointer, whereas a character with nothing to show gives a
  // NullDrawObject.
  EXPECT_EQ(layer->BuildPortrait(1, CADVPoint(0, 0), false), nullptr);  // nobody there
  struct stCase {
    const char* name;
    int face;
  };
  // The first face past the end, a negative face, a face past the end of an old sheet, and a name
  // without a record. kettra has faces 0 to 6 and velmit 0 to 4.
  const stCase cases[] = {{"kettra", 7}, {"kettra", -1}, {"velmit", 5}, {"ghost", 0}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.face));
    Place(c.name, 1, c.face);
    DrawObjectPtr portrait = layer->BuildPortrait(1, CADVPoint(0, 0), false);
    ASSERT_NE(portrait, nullptr);
    EXPECT_NE(dynamic_cast<NullDrawObject*>(portrait.get()), nullptr);
    EXPECT_TRUE(DrawPortrait(portrait).empty());
  }
  EXPECT_TRUE(draw->composed.empty());
  // FindCharaAt gives the record and not the placement, so it is null for an unregistered
  // character even though the position is occupied.
  EXPECT_EQ(layer->FindCharaAt(1), nullptr);  // the ghost stands there
}

TEST_F(TalkCastPortrait, APortraitKeepsItsCanvasAfterTheCharacterIsRegisteredAgain) {
  Place("kettra", 0, 1);
  // Saved before the second registration, after which Graphic(0) would give the canvas of the new
  // record.
  CTexture* canvas = Graphic(0).canvas;
  DrawObjectPtr portrait = layer->BuildPortrait(0, CADVPoint(0, 0), false);
  layer->RegisterChara("kettra", "K", "chara/k");
  auto released = [&](CTexture* t) { return std::count(draw->released.begin(), draw->released.end(), t); };
  // The record is replaced, but the portrait shares the old graphic and keeps its canvas alive.
  EXPECT_EQ(released(canvas), 0);
  const auto draws = DrawPortrait(portrait);  // still composes into its own canvas
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].target, canvas);
  portrait.reset();
  // The canvas is given back when its last holder goes, and exactly once.
  EXPECT_EQ(released(canvas), 1);
}

TEST_F(TalkCastPortrait, TheLayerGivesBackEveryImageAndCanvas) {
  draw->missing.insert("chara/x/missing.png");
  EXPECT_EQ(layer->FindImage("chara/x/missing.png"), nullptr);
  // A failed load is remembered like an image, and under the unified path, so the other spelling
  // finds it too.
  EXPECT_EQ(layer->FindImage("chara\\x\\missing.png"), nullptr);  // cached as none, not loaded again
  EXPECT_EQ(std::count(draw->loads.begin(), draw->loads.end(), "chara/x/missing.png"), 1);
  // These lookups are answered from the cache and give the handles that registration loaded: two
  // for each graphic of kettra and the one sheet of velmit. The missing image has no handle and is
  // not expected back.
  std::vector<CTexture*> expected{layer->FindImage("chara/k/k_template.png"), layer->FindImage("chara/k/k_face.png"),
                                  layer->FindImage("chara/k/kp_template.png"), layer->FindImage("chara/k/kp_face.png"),
                                  layer->FindImage("chara/v/v.png")};
  for (const auto& t : draw->targets) expected.push_back(t.texture);
  EXPECT_TRUE(draw->released.empty());
  layer.reset();
  // The order of release does not matter here, so both lists are sorted. Comparing whole lists
  // still catches a texture released twice or not at all.
  std::sort(expected.begin(), expected.end());
  std::sort(draw->released.begin(), draw->released.end());
  EXPECT_EQ(draw->released, expected);
}

// The generated sample characters register with the sizes their files give.
class TalkCastSample : public ::testing::Test {
 protected:
  void TearDown() override { VeskFile::Finalize(); }
};

TEST_F(TalkCastSample, SampleCharactersRegister) {
  ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str()));
  VeskFile::SetPackFile(1, "data", "data.bin");
  auto draw = std::make_shared<CRecordingDraw>();
  draw->fakeHandles = true;
  // The layer is a local, so it is gone before TearDown finalises the file system.
  CCastLayer layer(draw, std::make_shared<CFakeFont>());
  layer.RegisterChara("kettra", "ケトラ", "talk/chara/kettra");
  layer.RegisterChara("velmit", "ヴェルミ", "talk/chara/velmit");
  const stCharaRecord* k = layer.FindChara("kettra");
  const stCharaRecord* v = layer.FindChara("velmit");
  ASSERT_NE(k, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(k->displayName, "<tume>ケトラ</tume>");
  ASSERT_EQ(k->graphics.size(), 2u);
  // The first graphic holds five faces, 0 to 4, so the second begins at 5.
  EXPECT_EQ(k->graphics[1]->GetFirstFace(), 5);
  EXPECT_EQ(k->graphics[1]->GetFaceCount(), 2);
  EXPECT_FALSE(v->newFormat);
  ASSERT_EQ(draw->targets.size(), 2u);
  for (const auto& t : draw->targets) {
    EXPECT_EQ(t.width, 512);
    EXPECT_EQ(t.height, 512);
  }
  // A body and a face sheet for each of kettra's two graphics, and velmit's sheet: 2 x 2 + 1 = 5.
  EXPECT_EQ(draw->loads.size(), 5u);
}

}  // namespace
