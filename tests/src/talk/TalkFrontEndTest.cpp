// The game's talk window over a metric-only font and a recording draw layer: what each operation puts in
// the draw function layer, and what a frame then draws where, in which colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/VeskMusic.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CSoundEffectBank.h"
#include "src/talk/IMessageStructure.h"
#include "src/talk/InputFunctionLayer.h"
#include "src/talk/KovelinADV.h"
#include "src/talk/KovelinADVDrawLayer.h"
#include "tests/src/talk/TalkFakes.h"

namespace {

CTexture* FakeTexture(size_t i) {
  static char cells[64];
  return reinterpret_cast<CTexture*>(&cells[i % sizeof cells]);
}

// Hands out a distinct texture per load and per creation, and keeps what was released.
class CTextureDraw : public CRecordingDraw {
 public:
  CTexture* CreateTexture(int width, int height, uint32_t color) override {
    created.push_back({width, height, color});
    return FakeTexture(32 + created.size());
  }
  CTexture* LoadTexture(const char* path) override {
    loads.emplace_back(path);
    return FakeTexture(loads.size());
  }
  void ReleaseTexture(CTexture* texture) override { released.push_back(texture); }

  struct stCreated {
    int width, height;
    uint32_t color;
  };
  std::vector<stCreated> created;
  std::vector<std::string> loads;
  std::vector<CTexture*> released;
};

// The game's layer with a way to put a character on stage without scripts or files.
class CStagedADV : public KovelinADV {
 public:
  using KovelinADV::KovelinADV;
  void Stage(int position, const std::string& name, bool active) {
    auto graphic = std::make_shared<stOldFormatCharaGraphicData>();
    graphic->image = FakeTexture(20);
    graphic->width = 100;
    graphic->height = 200;
    graphic->centerX = 30;
    graphic->faceCount = 1;
    stCharaRecord record;
    record.name = name;
    record.displayName = name;
    record.graphics.push_back(graphic);
    record.newFormat = false;
    charas_[name] = record;
    stCharaPlacement placement;
    placement.position = position;
    placement.name = name;
    placement.active = active;
    placements_.push_back(placement);
  }
};

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kDim = 0xC8AAAAAAu;

class TalkFrontEndTest : public ::testing::Test {
 protected:
  TalkFrontEndTest()
      : draw(std::make_shared<CTextureDraw>()),
        font(std::make_shared<CFakeFont>()),
        adv(draw, font, std::make_shared<InputFunctionLayer>(nullptr)) {
    adv.SetStartScripts({});
    auto layer = std::make_unique<KovelinADVDrawLayer>(adv.GetDrawFunctionLayer(), &adv);
    front = layer.get();
    adv.CreateDrawLayer(std::move(layer));
  }

  // One frame: update (skip shows every message and effect at once), then draw.
  void Frame(bool skip = true) {
    draw->draws.clear();
    font->drawn.clear();
    adv.GetDrawFunctionLayer()->Update(skip);
    adv.Draw();
  }
  const CRecordingDraw::stDraw* DrawnAt(float x, float y) const {
    for (const auto& d : draw->draws) {
      if (d.destination.p.Px == x && d.destination.p.Py == y) return &d;
    }
    return nullptr;
  }
  // The characters drawn this frame, in drawing order.
  std::string Text() const {
    std::string s;
    for (const auto& c : font->drawn) s += c.text;
    return s;
  }
  const CFakeFont::stDrawn* CharAt(const std::string& c) const {
    for (const auto& d : font->drawn) {
      if (d.text == c) return &d;
    }
    return nullptr;
  }
  size_t Held() const { return adv.GetDrawFunctionLayer()->GetCount(); }
  // Whether the layer places characters at all (placements, registry, portrait builder).
  bool HasCast() {
    adv.Stage(3, "probe", false);
    const bool built = adv.FindCharaAt(3) != nullptr;
    adv.RemoveChara("probe");
    return built;
  }
  void AddHistory(int count, int voiceEvery = 0) {
    for (int i = 0; i < count; ++i) {
      stHistoryRecord r;
      r.displayName = "Name";
      r.text = "t" + std::to_string(i);
      r.voice = voiceEvery != 0 && i % voiceEvery == 0 ? 1 : -1;
      adv.AddHistory(r);
    }
  }

  std::shared_ptr<CTextureDraw> draw;
  std::shared_ptr<CFakeFont> font;
  CStagedADV adv;
  KovelinADVDrawLayer* front = nullptr;
};

TEST_F(TalkFrontEndTest, LoadsItsPicturesAndReleasesWhatItMade) {
  ASSERT_EQ(draw->created.size(), 1u);
  EXPECT_EQ(draw->created[0].width, 800);
  EXPECT_EQ(draw->created[0].height, 600);
  EXPECT_EQ(draw->created[0].color, kWhite);
  // The window is made but waits for ShowWindow.
  EXPECT_EQ(Held(), 0u);
  front->ShowWindow();
  Frame();
  ASSERT_EQ(draw->draws.size(), 1u);
  const auto& window = draw->draws[0];
  EXPECT_EQ(window.texture, adv.FindImage("talk/talksystem.png"));
  EXPECT_EQ(window.destination.p.Px, 135);
  EXPECT_EQ(window.destination.p.Py, 451);
  EXPECT_EQ(window.source.p.Py, 38);
  EXPECT_EQ(window.source.Sx, 751);
  EXPECT_EQ(window.source.Sy, 115);
  EXPECT_EQ(window.color, kWhite);

  CTexture* white = FakeTexture(33);
  front->OpenHistory();
  Frame();
  const auto* overlay = DrawnAt(0, 0);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->texture, white);
  EXPECT_EQ(overlay->color, 0xAA000000u);
  EXPECT_EQ(overlay->source.Sx, 1024);
  EXPECT_EQ(overlay->source.Sy, 576);

  EXPECT_TRUE(draw->released.empty());
  {
    CStagedADV other(draw, font, std::make_shared<InputFunctionLayer>(nullptr));
    other.SetStartScripts({});
    other.CreateDrawLayer(std::make_unique<KovelinADVDrawLayer>(other.GetDrawFunctionLayer(), &other));
  }
  // The other layer's white texture goes with it, and so do the pictures its image cache loaded; this
  // layer's white texture stays.
  ASSERT_EQ(draw->released.size(), 8u);
  EXPECT_NE(std::find(draw->released.begin(), draw->released.end(), FakeTexture(34)), draw->released.end());
  EXPECT_EQ(std::find(draw->released.begin(), draw->released.end(), white), draw->released.end());

  // A draw layer replaced while the backlog is open: its texture goes, and so does the overlay using it.
  auto next = std::make_unique<KovelinADVDrawLayer>(adv.GetDrawFunctionLayer(), &adv);
  front = next.get();
  adv.CreateDrawLayer(std::move(next));
  EXPECT_EQ(draw->released.back(), white);
  Frame();
  EXPECT_EQ(DrawnAt(0, 0), nullptr);
}

TEST_F(TalkFrontEndTest, HidingTakesTheWindowGroupOnlyAndOneUnhideUndoesAllHides) {
  front->ShowWindow();
  front->ShowMessage(0, "M", 0, 0);
  front->ActivateChara(0);  // the plate, with or without a name
  front->ShowSelectMessage({"A", "B"});
  AddHistory(1);
  front->DrawBG(0);
  Frame();
  ASSERT_NE(DrawnAt(135, 451), nullptr);  // window
  ASSERT_NE(DrawnAt(147, 406), nullptr);  // plate of position 0
  ASSERT_NE(CharAt("M"), nullptr);

  front->HideWindow();
  front->HideWindow();
  front->OpenHistory();
  front->DrawHistory();
  Frame();
  EXPECT_EQ(DrawnAt(135, 451), nullptr);
  EXPECT_EQ(DrawnAt(147, 406), nullptr);
  EXPECT_EQ(CharAt("M"), nullptr);
  EXPECT_NE(DrawnAt(144, 147), nullptr);  // choice frames
  EXPECT_NE(CharAt("A"), nullptr);
  EXPECT_NE(CharAt("t"), nullptr);  // backlog text
  EXPECT_EQ(draw->draws.size(), 4u) << "background, overlay, two choice frames";

  // Closing the backlog leaves a hidden window hidden.
  front->CloseHistory();
  Frame();
  EXPECT_EQ(DrawnAt(135, 451), nullptr);
  EXPECT_EQ(CharAt("M"), nullptr);

  front->UnhideWindow();
  Frame();
  EXPECT_NE(DrawnAt(135, 451), nullptr);
  EXPECT_NE(DrawnAt(147, 406), nullptr);
  EXPECT_NE(CharAt("M"), nullptr);
}

// The newest backlog entry is the message on screen: the window group is not drawn under the open backlog,
// so the plate's name and the message's lines do not stand twice.
TEST_F(TalkFrontEndTest, OpenBacklogTakesTheWindowGroupAwayUntilItCloses) {
  front->ShowWindow();
  front->ShowMessage(0, "M", 0, 0);
  front->ActivateChara(0);
  AddHistory(1);
  front->OpenHistory();
  front->DrawHistory();
  Frame();
  EXPECT_EQ(DrawnAt(135, 451), nullptr);  // window
  EXPECT_EQ(DrawnAt(147, 406), nullptr);  // plate
  EXPECT_EQ(CharAt("M"), nullptr);
  EXPECT_NE(DrawnAt(0, 0), nullptr);  // overlay
  EXPECT_NE(CharAt("t"), nullptr);    // backlog text

  front->CloseHistory();
  Frame();
  EXPECT_NE(DrawnAt(135, 451), nullptr);
  EXPECT_NE(DrawnAt(147, 406), nullptr);
  EXPECT_NE(CharAt("M"), nullptr);

  // Opened twice, closed once (the talk layer never does, but the window must not stay away).
  front->OpenHistory();
  front->OpenHistory();
  front->CloseHistory();
  Frame();
  EXPECT_NE(DrawnAt(135, 451), nullptr);
}

TEST_F(TalkFrontEndTest, MessageStartsItsFirstLineAt480AndReplacesThePreviousOne) {
  EXPECT_EQ(front->GetRevealCountdown(), 0);
  front->ShowMessage(2, "AB", 5, 0);
  auto first = front->GetMessageObject();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPos().Py, 480 - 13);
  EXPECT_EQ(front->GetRevealCountdown(), first->GetRevealCountdown());
  EXPECT_GT(front->GetRevealCountdown(), 0);
  Frame();
  const auto* a = CharAt("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->x, 160);
  EXPECT_EQ(a->y, 480);

  // A minimum reveal holds the message that long.
  front->ShowMessage(0, "C", 0, 500);
  EXPECT_TRUE(first->IsDeleted());
  EXPECT_GE(front->GetRevealCountdown(), 499);
  Frame();
  EXPECT_EQ(Text(), "C");
  EXPECT_FALSE(adv.GetDrawFunctionLayer()->Holds(first));
  EXPECT_EQ(front->GetRevealCountdown(), 0) << "shown at once by the skip, out of auto mode";

  EXPECT_THROW(front->ShowMessage(0, "<rubi:x", 0, 0), CMarkupError);
  EXPECT_EQ(front->GetRevealCountdown(), 0);
}

TEST_F(TalkFrontEndTest, ChoicesFollowTheGapTable) {
  struct stCase {
    std::vector<std::string> texts;
    std::vector<float> centres;
  };
  const stCase cases[] = {
      {{"A"}, {208}},
      {{"A", "B"}, {169, 246}},
      {{"A", "B", "C"}, {138, 208, 278}},
      {{"A", "B", "C", "D"}, {103, 173, 243, 313}},
      {{}, {}},
      {{"A", "B", "C", "D", "E"}, {}},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.texts.size());
    front->Reset();
    front->ShowSelectMessage(c.texts);
    Frame();
    ASSERT_EQ(draw->draws.size(), c.centres.size());
    ASSERT_EQ(front->GetChoiceCount(), c.centres.size());
    for (size_t i = 0; i < c.centres.size(); ++i) {
      const auto& frame = draw->draws[i];
      EXPECT_EQ(frame.texture, adv.FindImage("talk/select_frame.png"));
      EXPECT_EQ(frame.destination.p.Px, 144);
      EXPECT_EQ(frame.destination.p.Py, c.centres[i] - 22);
      EXPECT_EQ(frame.source.Sx, 512);
      EXPECT_EQ(frame.source.Sy, 44);
      EXPECT_EQ(frame.color, kDim);
      // One character 13 wide and 26 + 13 high, centred on (400, y): its string starts at y - 19.5 - 13 + 4,
      // the character one ruby line lower.
      const auto* text = CharAt(c.texts[i]);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->x, 393.5f);
      EXPECT_EQ(text->y, c.centres[i] - 15.5f);
      EXPECT_EQ(text->color, kDim);
    }
  }
}

TEST_F(TalkFrontEndTest, HighlightColoursOneChoiceAndANewListReplacesTheOld) {
  front->ShowSelectMessage({"A", "B"});
  front->HighlightSelect(1);
  front->HighlightSelect(2);
  front->UnhighlightSelect(-1);
  Frame();
  EXPECT_EQ(DrawnAt(144, 147)->color, kDim);
  EXPECT_EQ(DrawnAt(144, 224)->color, kWhite);
  EXPECT_EQ(CharAt("A")->color, kDim);
  EXPECT_EQ(CharAt("B")->color, kWhite);
  front->UnhighlightSelect(1);
  front->ResetSelect();
  Frame();
  EXPECT_EQ(DrawnAt(144, 224)->color, kDim);

  // The second question of a scene: its choice 0 is the new "C", and the old texts are gone.
  front->ShowSelectMessage({"C"});
  front->HighlightSelect(0);
  Frame();
  EXPECT_EQ(front->GetChoiceCount(), 1u);
  EXPECT_EQ(Text(), "C");
  EXPECT_EQ(draw->draws.size(), 1u) << "one frame";
  EXPECT_EQ(CharAt("C")->color, kWhite);

  // Broken markup fails the list where it stands: the choices before it stay.
  EXPECT_THROW(front->ShowSelectMessage({"D", "<rubi:x", "F"}), CMarkupError);
  Frame();
  EXPECT_EQ(front->GetChoiceCount(), 1u);
  EXPECT_EQ(Text(), "D");
}

TEST_F(TalkFrontEndTest, HistoryScrollStopsAtThreeFromTheOldest) {
  struct stCase {
    int records;
    int deepest;
  };
  for (const stCase c : {stCase{0, 0}, stCase{1, 0}, stCase{3, 0}, stCase{4, 1}, stCase{20, 17}}) {
    SCOPED_TRACE(c.records);
    adv.ClearHistory();
    AddHistory(c.records);
    front->OpenHistory();
    for (int i = 0; i < 30; ++i) front->ScrollHistory(false);
    EXPECT_EQ(front->GetScrollPosition(), c.deepest);
    for (int i = 0; i < 30; ++i) front->ScrollHistory(true);
    EXPECT_EQ(front->GetScrollPosition(), 0);
    front->CloseHistory();
  }
}

TEST_F(TalkFrontEndTest, HistoryShowsThreeEntriesNewestLowest) {
  AddHistory(5, 2);  // t0 .. t4, t4 newest; t0, t2, t4 have a voice
  front->OpenHistory();
  front->DrawHistory();
  Frame();
  // Records 0 (t4, newest), 1 (t3), 2 (t2), bottom up.
  const float nameYs[] = {400, 203, 26};
  const char* texts[] = {"4", "3", "2"};
  const uint32_t colours[] = {0xFF00FF00u, kWhite, kWhite};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const auto* digit = CharAt(texts[k]);
    ASSERT_NE(digit, nullptr);
    EXPECT_EQ(digit->x, 120 + 13);
    EXPECT_EQ(digit->y, nameYs[k] + 40 + 13);
    EXPECT_EQ(digit->color, colours[k]);
  }
  // "Name" is 52 wide: the speaker icon of a voiced record stands at 232.
  const auto* icon = DrawnAt(232, 413);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->texture, adv.FindImage("talk/speaker.png"));
  EXPECT_EQ(icon->source.Sx, 30);
  EXPECT_NE(DrawnAt(232, 413 - 374), nullptr);
  EXPECT_EQ(DrawnAt(232, 413 - 197), nullptr);
  EXPECT_EQ(draw->draws.size(), 3u) << "overlay and two icons";

  front->ScrollHistory(false);
  front->ScrollHistory(false);
  front->DrawHistory();
  Frame();
  EXPECT_EQ(Text().find('4'), std::string::npos);
  const auto* oldest = CharAt("0");
  ASSERT_NE(oldest, nullptr);
  EXPECT_EQ(oldest->y, 26 + 40 + 13);
  EXPECT_EQ(oldest->color, 0xFFFF0000u);

  front->CloseHistory();
  Frame();
  EXPECT_TRUE(draw->draws.empty());
  EXPECT_TRUE(font->drawn.empty());
  EXPECT_EQ(Held(), 0u);
}

TEST_F(TalkFrontEndTest, BacklogLeavesOutAnEntryItCannotLayOut) {
  AddHistory(3);
  stHistoryRecord broken;
  broken.displayName = "Name";
  broken.text = "<rubi:x";
  adv.AddHistory(broken);
  front->OpenHistory();
  EXPECT_NO_THROW(front->DrawHistory());
  Frame();
  // The newest entry's place (name line at 400) stays empty; the two older ones show.
  for (const auto& c : font->drawn) EXPECT_LT(c.y, 400) << c.text;
  EXPECT_NE(CharAt("2"), nullptr);
  EXPECT_NE(CharAt("1"), nullptr);
}

TEST_F(TalkFrontEndTest, BackgroundsStackBehindEverything) {
  front->ShowWindow();
  front->DrawBG(1);
  front->DrawBG(2);
  front->DrawBG(4);
  front->DrawBG(-1);
  Frame();
  ASSERT_EQ(draw->draws.size(), 3u);
  EXPECT_EQ(draw->draws[0].texture, adv.FindImage("talk/bg/ed01.png"));
  EXPECT_EQ(draw->draws[1].texture, adv.FindImage("talk/bg/ed02.png"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(draw->draws[size_t(i)].destination.p.Px, 0);
    EXPECT_EQ(draw->draws[size_t(i)].source.Sx, 1024);
    EXPECT_EQ(draw->draws[size_t(i)].source.Sy, 576);
  }
  EXPECT_EQ(draw->draws[2].destination.p.Px, 135) << "the window in front";
}

TEST_F(TalkFrontEndTest, ResetClearsItsOwnKeysOnly) {
  front->ShowWindow();
  front->ShowMessage(0, "M", 0, 0);
  front->ShowSelectMessage({"A"});
  front->OpenHistory();
  front->DrawBG(0);
  front->HideWindow();
  auto outside = std::make_shared<NullDrawObject>();
  adv.GetDrawFunctionLayer()->Add(12, outside);
  const DrawObjectPtr oldWindow = front->GetWindowObject();
  front->Reset();
  EXPECT_EQ(Held(), 1u);
  EXPECT_TRUE(adv.GetDrawFunctionLayer()->Holds(outside));
  EXPECT_EQ(front->GetRevealCountdown(), 0);
  EXPECT_EQ(front->GetChoiceCount(), 0u);
  EXPECT_NE(front->GetWindowObject(), oldWindow);
  front->ShowWindow();
  Frame();
  EXPECT_NE(DrawnAt(135, 451), nullptr) << "unhidden by the reset";
}

TEST_F(TalkFrontEndTest, PositionsAndAnEmptyStage) {
  for (int n : {-1, 0, 1, 2, 3, 4}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(front->IsValidPosition(n), n >= 0 && n <= 3);
    EXPECT_EQ(front->IsRightPosition(n), n >= 2);
  }
  // Nobody stands anywhere: no portrait, and the plate comes and goes with the speaker.
  front->PutChara(1, true);
  EXPECT_EQ(front->GetCharaDrawObject(1), nullptr);
  EXPECT_TRUE(front->HasNamePlate());
  Frame();
  EXPECT_NE(DrawnAt(400 - 93, 406), nullptr);
  // A second plate without the first being removed: one plate, and it goes with one removal.
  front->ActivateChara(0);
  Frame();
  EXPECT_EQ(DrawnAt(400 - 93, 406), nullptr);
  EXPECT_NE(DrawnAt(240 - 93, 406), nullptr);
  front->PutChara(2, false);
  front->PutChara(7, true);
  front->ActivateChara(9);
  front->DeleteChara(-3);
  EXPECT_FALSE(front->HasNamePlate());
  Frame();
  EXPECT_TRUE(draw->draws.empty());
  EXPECT_EQ(front->GetCharaDrawObject(4), nullptr);
}

TEST_F(TalkFrontEndTest, PortraitsEnterFromTheirSideAndDimWhenInactive) {
  ASSERT_TRUE(HasCast()) << "the layer places no character";
  adv.Stage(0, "L", true);
  adv.Stage(2, "R", false);
  front->PutChara(0, true);
  front->PutChara(2, false);
  const DrawObjectPtr left = front->GetCharaDrawObject(0);
  const DrawObjectPtr right = front->GetCharaDrawObject(2);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  // Old format, anchored at the centre x on the left and at width - centre x on the right.
  EXPECT_EQ(left->GetPos().Px, 240 - 30);
  EXPECT_EQ(right->GetPos().Px, 620 - 70);
  EXPECT_EQ(left->GetPos().Py, 576 - 200);

  adv.GetDrawFunctionLayer()->Update(false);
  EXPECT_LT(left->GetWork().x, left->GetPos().Px);
  EXPECT_GT(right->GetWork().x, right->GetPos().Px);
  EXPECT_LT(left->GetWork().color >> 24, 0x80u);
  for (int i = 0; i < 10; ++i) adv.GetDrawFunctionLayer()->Update(false);
  EXPECT_EQ(left->GetWork().x, left->GetPos().Px);
  EXPECT_EQ(left->GetWork().color, kWhite);
  EXPECT_EQ(right->GetWork().color, 0xFFAAAAAAu);

  // Inactive (key 7) behind active (key 5); the speaker's plate carries the name.
  Frame();
  ASSERT_EQ(draw->draws.size(), 3u);
  EXPECT_EQ(draw->draws[0].destination.p.Px, 550);
  EXPECT_EQ(draw->draws[1].destination.p.Px, 210);
  EXPECT_EQ(draw->draws[2].destination.p.Px, 147);
  const auto* name = CharAt("L");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->x, 240 - 6);

  front->InactivateChara(0);
  front->ActivateChara(2);
  Frame();
  EXPECT_EQ(left->GetBase().color, 0xFFAAAAAAu);
  EXPECT_EQ(right->GetBase().color, kWhite);
  ASSERT_EQ(draw->draws.size(), 3u);
  EXPECT_EQ(draw->draws[0].destination.p.Px, 210);
  EXPECT_EQ(draw->draws[1].destination.p.Px, 550);
  EXPECT_EQ(draw->draws[2].destination.p.Px, 620 - 93);

  front->DeleteChara(2);
  EXPECT_TRUE(right->IsDeleted());
  EXPECT_EQ(front->GetCharaDrawObject(2), nullptr);
  Frame();
  ASSERT_EQ(draw->draws.size(), 1u);
  EXPECT_EQ(draw->draws[0].destination.p.Px, 210);
}

// ---- music and sounds ----

bool SilentInit() { return true; }
IMusicPlayer* NoPlayer(const char*, int) { return nullptr; }
IMusicPlayer* NoChain(const char* const*, int, int) { return nullptr; }
void NoCommit() {}
void NoRoot(int, const char*, const char*) {}
void NoEnd() {}
const stMusicModuleExports* SilentModule() {
  static const stMusicModuleExports module{&SilentInit, &NoPlayer, &NoChain, &NoCommit, &NoRoot, &NoEnd};
  return &module;
}

class TalkSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CSoundEffectBank::DestroyInstance();
    CBGMManager::DestroyInstance();
    CBGMManager::SetModuleLoader(&SilentModule);
  }
  void TearDown() override {
    CBGMManager::DestroyInstance();
    CBGMManager::SetModuleLoader(nullptr);
    CSoundEffectBank::DestroyInstance();
  }
  KovelinADV adv{std::make_shared<CRecordingDraw>(), std::make_shared<CFakeFont>(),
                 std::make_shared<InputFunctionLayer>(nullptr)};
};

TEST_F(TalkSoundTest, SoundsOfTheBankAreRequestedAndOthersIgnored) {
  for (int n : {0, 60, 61, -1, 1000}) adv.OnPlaySE(n);
  const CSoundEffectBank& bank = *CSoundEffectBank::GetInstance();
  for (int id = 0; id < kSoundEffectCount; ++id) {
    EXPECT_EQ(bank.GetRequest(id), id == 0 || id == 60 ? 1 : 0) << id;
  }
}

TEST_F(TalkSoundTest, MusicGoesToTheManager) {
  adv.OnChangeBGM(31);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 31);
  adv.OnChangeBGM(-1);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), -1);
}

}  // namespace
