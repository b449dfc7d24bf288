// Draw objects over their frames (effects set, added, baked), the draw function layer's order, and the
// message reveal's timing.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "src/talk/ADVAllocator.h"
#include "src/talk/DrawFunctionLayer.h"
#include "src/talk/StringDrawObject.h"
#include "tests/src/talk/TalkFakes.h"

namespace {

// Checks the frame bookkeeping around effects: Update derives an object's work values from its
// base values, and timed effects are baked into the base once the end frame is reached. The layer
// tests put probes into a DrawFunctionLayer, whose Update and Draw reach the probes' own Update
// and DrawSelf, so call counts and the recorded ids show what was stepped and drawn. The reveal
// tests build a message through Make and follow its countdown and its children's alpha. The last
// test takes objects from the allocator's pools before and after a purge.
class CProbe : public NullDrawObject {
 public:
  explicit CProbe(int id, std::vector<int>* order = nullptr) : id_(id), order_(order) {}
  // The order vector is borrowed and may be null; when given, it has to outlive the drawing.
  void DrawSelf(IDrawPhysicalLayer&, IFontPhysicalLayer&, const stDrawWork&) override {
    if (order_) order_->push_back(id_);
  }
  void Update(bool skip) override {
    ++updates;
    IDrawObject::Update(skip);
  }
  int updates = 0;

 private:
  int id_;
  std::vector<int>* order_;
};

TEST(DrawObject, StartsWhiteAtZeroAndFinishesAtItsEndFrame) {
  NullDrawObject o;
  EXPECT_EQ(o.GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(o.GetPos().Px, 0);
  DrawEffect e;
  e.move(0, 4, 8, 4, 0);
  // Starts at frame 2 and takes two frames, so the fourth update (frame 3) has the full -100: 255
  // - 100 = 155 = 0x9B.
  e.alpha(2, 2, -100, 0);
  o.SetDrawEffect(e);
  EXPECT_EQ(o.GetEndFrame(), 4);
  const std::vector<float> xs = {2, 4, 6, 8};
  for (float x : xs) {
    o.Update(false);
    EXPECT_EQ(o.GetWork().x, x);
  }
  EXPECT_EQ(o.GetWork().color, 0x9BFFFFFFu);
  EXPECT_EQ(o.GetBase().x, 0);  // not baked yet
  o.Update(false);              // counter 4 = end frame: baked
  EXPECT_EQ(o.GetBase().x, 8);
  EXPECT_EQ(o.GetBase().y, 4);
  EXPECT_EQ(o.GetColor(), 0x9BFFFFFFu);
  o.Update(false);
  // Once baked, the move must not be applied again on top of the new base, or x would be 16.
  EXPECT_EQ(o.GetWork().x, 8);
  EXPECT_EQ(o.GetCount(), 6);
}

TEST(DrawObject, SetFinalBakesEffectsNotYetStarted) {
  NullDrawObject o;
  DrawEffect e;
  e.move(100, 10, 30, 0, 0);
  e.movePersistent(0, 1, 1, 0, 0);
  o.SetDrawEffect(e);
  // Only sets up the finish; the baking is seen after the next Update, although the move would not
  // start before frame 100.
  o.SetFinal();
  o.Update(false);
  EXPECT_EQ(o.GetBase().x, 30);
  EXPECT_EQ(o.GetWork().x, 31);  // plus the persistent effect, never baked
  o.Update(false);
  EXPECT_EQ(o.GetWork().x, 32);
}

TEST(DrawObject, SharedEffectSeesLaterAppendsButKeepsItsEndFrame) {
  NullDrawObject o;
  DrawEffect e;
  e.move(0, 2, 2, 0, 0);
  o.SetDrawEffect(e);
  // Appended through e after the object took it: the object sees the new move through the shared
  // list, but its end frame was worked out earlier and stays 2.
  e.move(0, 10, 0, 10, 0);
  EXPECT_EQ(o.GetEndFrame(), 2);
  o.Update(false);
  EXPECT_EQ(o.GetWork().y, 1);
  // Adding even an empty effect works the end frame out again, which now finds the longer move.
  o.AddDrawEffect(DrawEffect());
  EXPECT_EQ(o.GetEndFrame(), 10);
}

TEST(DrawObject, AddingAnEffectToItselfDoublesIt) {
  NullDrawObject o;
  DrawEffect e;
  e.move(0, 0, 5, 0, 0);
  o.SetDrawEffect(e);
  // Source and target are the same list here, so appending must not walk a list that grows under
  // it. Two moves of length 0 then give 5 + 5 = 10 at once.
  o.AddDrawEffect(e);  // the object's list is e's list
  EXPECT_EQ(e.GetTimed()->size(), 2u);
  o.Update(false);
  EXPECT_EQ(o.GetWork().x, 10);
}

TEST(DrawObject, AlphaAndColourSetters) {
  NullDrawObject o;
  o.SetAlpha(0x40);
  EXPECT_EQ(o.GetColor(), 0x40FFFFFFu);
  EXPECT_EQ(o.GetAlpha(), 0x40);
  struct stCase {
    const char* text;
    bool ok;
    uint32_t color;
  };
  // The prefix picks the base: 0x is hexadecimal and a leading 0 is octal, so 010 is 8. Values
  // past 32 bits, a minus sign, trailing letters and a null pointer are refused.
  for (const stCase& c : std::vector<stCase>{{"0xFF00FF00", true, 0xFF00FF00u}, {"16", true, 16u},
                                             {"010", true, 8u}, {"4294967295", true, 0xFFFFFFFFu},
                                             {"4294967296", false, 0}, {"0x1FFFFFFFF", false, 0}, {"-1", false, 0},
                                             {"12ab", false, 0}, {"", false, 0}, {nullptr, false, 0}}) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    NullDrawObject p;
    if (c.ok) {
      p.SetColor(c.text);
      EXPECT_EQ(p.GetColor(), c.color);
    } else {
      EXPECT_THROW(p.SetColor(c.text), std::invalid_argument);
      // A refused text leaves the colour as it was, here the starting white.
      EXPECT_EQ(p.GetColor(), 0xFFFFFFFFu);
    }
  }
}

TEST(DrawFunctionLayer, HighestKeyFirstEqualKeysInOrderOfAdding) {
  std::vector<int> order;
  auto draw = std::make_shared<CRecordingDraw>();
  auto font = std::make_shared<CFakeFont>();
  DrawFunctionLayer layer(draw, font);
  auto a = std::make_shared<CProbe>(1, &order), b = std::make_shared<CProbe>(2, &order),
       c = std::make_shared<CProbe>(3, &order), d = std::make_shared<CProbe>(4, &order);
  layer.Add(1, a);
  layer.Add(11, b);
  layer.Add(1, c);
  layer.Add(5, d);
  layer.Add(20, a);  // already held: keeps key 1
  layer.Update(false);
  layer.Draw();
  // Keys 11, 5, 1, 1: probes 1 and 3 share key 1 and keep the order in which they were added.
  EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3}));
  EXPECT_EQ(font->begins, 4);
  EXPECT_EQ(a->updates, 1);

  order.clear();
  layer.Place(a, 11);  // moves behind b's key, after b
  layer.HideKey(5);
  // Hiding is a state, not a count: the single ShowKey below undoes both calls.
  layer.HideKey(5);
  // Only marks the object; the layer drops it during its next Update, so the count falls to 3.
  c->SetDelete();
  layer.Update(false);
  layer.Draw();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(d->updates, 2);  // hidden keys still update
  EXPECT_EQ(layer.GetCount(), 3u);
  EXPECT_FALSE(layer.Holds(c));

  order.clear();
  layer.ShowKey(5);
  // Takes out both b and a, since a was moved to key 11. The Draw that follows shows this needs no
  // Update.
  layer.RemoveKey(11);
  layer.Draw();
  EXPECT_EQ(order, (std::vector<int>{4}));
}

// The message reveal: one ordinary character and two full stops, 2 frames a character, 20 after
// punctuation, 60 of auto trail.
class Reveal : public ::testing::Test {
 protected:
  void SetUp() override {
    param.framesPerChar = 2;
    param.punctuationWait = 20;
    param.autoTrail = 60;
    param.rubyFontSize = 13;
  }
  // Timing comes from param, so a test that changes a field does so before calling this.
  std::shared_ptr<SentStringDrawObject> Make(const char* text, int minimum = 0) {
    auto s = MakeADV<SentStringDrawObject>(CADVPoint(100, 200), &param);
    s->Layout(font, 0xFFFFFFFFu, minimum, ParseMessage(text));
    return s;
  }
  // The frame on which each child becomes fully visible.
  static int Visible(const SentStringDrawObject& s, size_t child, int frames) {
    for (int t = 0; t < frames; ++t) {
      auto copy = s.GetChildren()[child];
      copy->ApplyEffects(t);
      if ((copy->GetWork().color >> 24) == 0xFF) return t;
    }
    return -1;
  }
  stTextParam param;
  CFakeFont font;
};

TEST_F(Reveal, PunctuationRunWaitsOnlyAfterItsLastMark) {
  auto s = Make("あ。。");
  ASSERT_EQ(s->GetChildren().size(), 3u);
  EXPECT_EQ(Visible(*s, 0, 100), 2);
  EXPECT_EQ(Visible(*s, 1, 100), 4);
  EXPECT_EQ(Visible(*s, 2, 100), 6);
  // Three characters at 2 frames each plus the trail of 60. The last mark shows at frame 6, so no
  // wait of 20 falls between the two marks.
  EXPECT_EQ(s->GetCountdown(), 66);
  // The minimum raises a shorter countdown: 80 replaces 66.
  EXPECT_EQ(Make("あ。。", 80)->GetCountdown(), 80);

  std::vector<int> seen;
  for (int i = 0; i < 8; ++i) {
    s->Update(false);
    seen.push_back(s->GetCountdown());
  }
  // Without auto mode the trail is not waited out: after the six reveal frames the countdown drops
  // from 60 straight to 0.
  EXPECT_EQ(seen, (std::vector<int>{65, 64, 63, 62, 61, 60, 0, 0}));
}

TEST_F(Reveal, AutoModeCountsDownToZero) {
  param.autoMode = true;
  auto s = Make("あ。。");
  // 66 is the whole countdown for this text, 3 * 2 + 60, with the trail included.
  for (int i = 0; i < 66; ++i) s->Update(false);
  EXPECT_EQ(s->GetCountdown(), 0);
  EXPECT_EQ(s->GetRevealCountdown(), 0);
}

TEST_F(Reveal, SkipShowsEverythingOnTheNextUpdate) {
  auto s = Make("あいう");
  // One skipping update is enough, though the third character would normally need until frame 6.
  s->Update(true);
  EXPECT_EQ(s->GetCountdown(), 0);
  for (const DrawObjectPtr& c : s->GetChildren()) EXPECT_EQ(c->GetWork().color >> 24, 0xFFu);
}

TEST_F(Reveal, SetAlphaOnARevealedCharacterIsOverriddenByTheAppearance) {
  auto s = Make("あ");
  s->GetChildren()[0]->SetAlpha(0x10);
  // Three updates step frames 0, 1 and 2, and the first character is fully visible at frame 2.
  s->Update(false);
  s->Update(false);
  s->Update(false);
  EXPECT_EQ(s->GetChildren()[0]->GetWork().color >> 24, 0xFFu);
}

TEST_F(Reveal, CompositeForwardsPositionAndColour) {
  auto s = Make("ab");
  const float x0 = s->GetChildren()[0]->GetPos().Px;
  s->SetPos(110, 190);
  EXPECT_EQ(s->GetChildren()[0]->GetPos().Px, x0 + 10);
  // The text sits 13 below the message's own y, the ruby font size set in SetUp; the move from 200
  // to 190 shifts it by -10.
  EXPECT_EQ(s->GetChildren()[1]->GetPos().Py, 200 + 13 - 10);
  s->SetColorARGB(0x80112233);
  EXPECT_EQ(s->GetChildren()[1]->GetColor(), 0x80112233u);
}

}  // namespace

namespace {

TEST(ADVAllocator, PooledObjectsComeBackAfterAPurge) {
  {
    auto a = MakeADV<NullDrawObject>();
    auto b = MakeADV<NullDrawObject>();
    EXPECT_NE(a.get(), b.get());
    a.reset();
    // May reuse the slot a gave back, but must never share the one b still holds.
    auto c = MakeADV<NullDrawObject>();
    EXPECT_NE(c.get(), b.get());
  }
  // The inner scope has ended, so no object from this test is alive when the pools are emptied.
  PurgeADVPools();
  auto d = MakeADV<NullDrawObject>();
  d->SetAlpha(1);
  EXPECT_EQ(d->GetAlpha(), 1);
}

}  // namespace
