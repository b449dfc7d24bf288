/*
 * Runs the input system against a provider held in memory, so raw device bytes and the values
 * reported to the game can be compared without hardware. A test writes raw state into the fake,
 * calls Update, then reads the converted result through the getters. The fixture and the system
 * under test share one fake, so what a test changes there is picked up at the next Update. The
 * last test takes the same path through the static facade, with a provider that plays a script.
 */
#include "engine/input/CInputSystem.h"

#include <gtest/gtest.h>

#include "engine/input/VeskInput.h"
#include "platform/input/scripted/CScriptedInputProvider.h"

namespace {

// A provider whose devices report exactly what the test sets, and fail when told to.
class CFakeProvider : public IInputProvider {
 public:
  // The tests write state, range and fail, and the device made for this entry reads them back
  // through its index. The acquires count goes the other way, from the device to the test.
  struct stPad {
    stRawJoystickState state;
    stAxisRange range;
    bool fail = false;
    int acquires = 0;
  };
  bool initOk = true;
  bool haveKeyboard = true;
  bool keyboardFails = false;
  int keyboardAcquires = 0;
  uint8_t keys[kKeyCount] = {};
  // Handed out by the next successful GetEvents and then dropped, so one set of events reaches one
  // read.
  std::vector<stKeyEvent> events;
  std::vector<stPad> pads;

  bool Initialize() override { return initOk; }
  std::unique_ptr<IKeyboardDevice> CreateKeyboard() override {
    // The device gets a bare pointer to this provider and reads its fields on every call, so it
    // must not outlive the provider.
    return haveKeyboard ? std::make_unique<CKeyboard>(this) : nullptr;
  }
  int JoystickSlotCount() override { return kMaxJoysticks; }
  std::vector<std::unique_ptr<IJoystickDevice>> EnumerateJoysticks(int max) override {
    std::vector<std::unique_ptr<IJoystickDevice>> v;
    // A device carries its index, not the address of its entry, so device i stays tied to pads[i]
    // even if the vector moves its storage. Pads added after this call have no device.
    for (size_t i = 0; i < pads.size() && static_cast<int>(i) < max; ++i) v.push_back(std::make_unique<CPad>(this, i));
    return v;
  }
  bool GetMouse(stMouseState* out) override {
    *out = mouse;
    return true;
  }
  stMouseState mouse;

 private:
  class CKeyboard : public IKeyboardDevice {
   public:
    explicit CKeyboard(CFakeProvider* p) : p_(p) {}
    // Counts the attempt and then yields true through the comma operator. Acquiring never fails
    // here; a lost keyboard is simulated by the reads returning false.
    bool Acquire() override { return ++p_->keyboardAcquires, true; }
    void Unacquire() override {}
    int KeyCount() const override { return kKeyCount; }
    bool GetState(uint8_t state[kKeyCount]) override {
      if (p_->keyboardFails) return false;
      std::copy(p_->keys, p_->keys + kKeyCount, state);
      return true;
    }
    bool GetEvents(stKeyEvent* out, int max, int* count) override {
      // Returns before count is written or the queue is touched, so events set during a failure
      // wait for a later read that succeeds.
      if (p_->keyboardFails) return false;
      *count = std::min<int>(max, static_cast<int>(p_->events.size()));
      std::copy(p_->events.begin(), p_->events.begin() + *count, out);
      // Empties the whole queue, including events beyond max that were not copied out.
      p_->events.clear();
      return true;
    }

   private:
    CFakeProvider* p_;
  };
  class CPad : public IJoystickDevice {
   public:
    CPad(CFakeProvider* p, size_t i) : p_(p), i_(i) {}
    const stJoystickInfo& Info() const override { return info_; }
    bool GetAxisRange(int axis, stAxisRange* out) const override {
      // Axes without a range make the system fall back to its own defaults, which the state test
      // checks through Z.
      if (axis > 1) return false;  // X and Y only
      *out = p_->pads[i_].range;
      return true;
    }
    bool Acquire() override { return ++p_->pads[i_].acquires, true; }
    void Unacquire() override {}
    bool Poll() override { return true; }
    bool GetState(stRawJoystickState* out) override {
      // Leaves out unwritten, so neutral values after a failure have to come from the input system
      // and not from the fake.
      if (p_->pads[i_].fail) return false;
      *out = p_->pads[i_].state;
      return true;
    }

   private:
    CFakeProvider* p_;
    size_t i_;
    stJoystickInfo info_;
  };
};

// Builds a buffered event; a release is a data value with the pressed bit clear, here simply 0.
stKeyEvent Key(uint8_t code, bool press) {
  stKeyEvent e;
  e.code = code;
  e.data = press ? kKeyDataPressed : 0;
  return e;
}

class InputTest : public ::testing::Test {
 protected:
  // Pads exist before Initialize because that is when the system finds its devices: the joystick
  // count is already right afterwards without an Update.
  void Start(int pads) {
    fake = std::make_shared<CFakeProvider>();
    fake->pads.resize(pads);
    input.SetProvider(fake);
    ASSERT_TRUE(input.Initialize());
  }
  // Returns a copy, so a later Update does not alter it. Only for attached slots, since an empty
  // one fails the expectation.
  stJoystickData Pad(int i) {
    stJoystickData d;
    EXPECT_TRUE(input.GetJoystickData(i, &d));
    return d;
  }
  std::shared_ptr<CFakeProvider> fake;
  CInputSystem input;
};

}  // namespace

// Each row works out (raw - centre) * 65535 / half, cut towards zero, held to +-65535, and set to
// 0 when its size is below 3276. For raw 32767 + 1639 that is 1639 * 65535 / 32768 = 3277.9, so
// 3277; with 1638 it is 3275.9, cut to 3275 and read as 0. A half range of zero or less gives 0
// without dividing.
TEST(InputAxis, ScalingRows) {
  struct {
    int32_t raw, centre, half, expected;
  } rows[] = {
      {0, 32767, 32768, -65533},  // a 0..65,535 device: its extremes
      {65535, 32767, 32768, 65535},
      {32767, 32767, 32768, 0},
      {32767 + 1638, 32767, 32768, 0},  // centre off by 5 percent: still in the dead zone
      {32767 - 1638, 32767, 32768, 0},
      {32767 + 1639, 32767, 32768, 3277},
      {3275, 0, 65535, 0},  // dead zone edges: -3,276 < v < 3,276 reads 0
      {3276, 0, 65535, 3276},
      {-3275, 0, 65535, 0},
      {-3276, 0, 65535, -3276},
      {-32768, 0, 32767, -65535},  // SDL's range: -65,537 is held to the scale
      {32767, 0, 32767, 65535},
      {-32766, 0, 32767, -65532},  // 65,532.99997: exact arithmetic truncates, single precision rounds up
      {32766, 0, 32767, 65532},
      {INT32_MIN, 0, INT32_MAX, -65535},  // the widest range: no overflow
      {INT32_MAX, 0, INT32_MAX, 65535},
      {INT32_MAX, INT32_MIN, 1, 65535},
      {INT32_MIN, INT32_MAX, 1, -65535},
      {12345, 0, 0, 0},  // a device range of one value
      {12345, 0, -5, 0},
  };
  for (const auto& r : rows)
    EXPECT_EQ(CInputSystem::ScaleAxis(r.raw, r.centre, r.half), r.expected)
        << r.raw << " " << r.centre << " " << r.half;
}

TEST_F(InputTest, JoystickStateIsScaledConvertedAndCopied) {
  Start(1);
  stRawJoystickState& s = fake->pads[0].state;
  s.axes[0] = 0;
  s.axes[1] = 65535;
  s.axes[2] = 40000;  // Z has no range from the device: centre 0, half range 65,535
  s.sliders[1] = 777;
  s.hats[0] = 4500;
  // A low word of all ones means a centred hat and becomes -1. It must be told apart from 0, which
  // is a real direction. Other values are hundredths of a degree: 4500 / 100 = 45.
  s.hats[1] = 0x0000FFFF;
  s.hats[2] = 35900;
  s.hats[3] = 0;
  s.buttons[0] = 0x80;
  // 0x7F has every bit set but the top one, and the top bit alone decides whether a button is
  // down.
  s.buttons[1] = 0x7F;
  s.buttons[46] = 0xFF;
  s.buttons[47] = 0x80;
  input.Update();
  const stJoystickData d = Pad(0);
  EXPECT_EQ(d.axes[JOYSTICK_AXIS_X], -65533);
  EXPECT_EQ(d.axes[JOYSTICK_AXIS_Y], 65535);
  EXPECT_EQ(d.axes[JOYSTICK_AXIS_Z], 40000);
  EXPECT_EQ(d.sliders[1], 777);
  EXPECT_EQ(d.hats[0], 45);
  EXPECT_EQ(d.hats[1], -1);
  EXPECT_EQ(d.hats[2], 359);
  EXPECT_EQ(d.hats[3], 0);
  EXPECT_EQ(d.buttons[0], 1);
  EXPECT_EQ(d.buttons[1], 0);
  EXPECT_EQ(d.buttons[46], 1);
  EXPECT_EQ(d.buttons[47], 0x80);  // the last one stays as read
}

TEST_F(InputTest, OneFailedPadReadsNeutralAndTheOthersKeepTheirState) {
  Start(3);
  for (auto& p : fake->pads) {
    p.state.axes[0] = 65535;
    p.state.hats[0] = 9000;
    p.state.buttons[2] = 0x80;
  }
  // Gives all three pads a non-neutral state first; without it the zeros expected from the failed
  // pad could be values that were never filled in.
  input.Update();
  fake->pads[1].fail = true;
  const int acquiresBefore = fake->pads[1].acquires;
  input.Update();
  for (int i : {0, 2}) {
    EXPECT_EQ(Pad(i).axes[0], 65535) << i;
    EXPECT_EQ(Pad(i).hats[0], 90) << i;
    EXPECT_EQ(Pad(i).buttons[2], 1) << i;
  }
  const stJoystickData failed = Pad(1);
  EXPECT_EQ(failed.axes[0], 0);
  EXPECT_EQ(failed.hats[0], -1);
  EXPECT_EQ(failed.buttons[2], 0);
  // One failed read leads to exactly one more acquire in that Update. The difference is compared
  // because acquires made earlier are counted too.
  EXPECT_EQ(fake->pads[1].acquires, acquiresBefore + 1);
  fake->pads[1].fail = false;
  input.Update();
  EXPECT_EQ(Pad(1).axes[0], 65535);
}

TEST_F(InputTest, OnlyAttachedSlotsReportADevice) {
  Start(2);
  stJoystickData d;
  // Slot 2 is the first one after the two attached pads. Indices outside the table, such as -1,
  // must give false as well and not be used to index it.
  EXPECT_FALSE(input.GetJoystickData(2, &d));
  EXPECT_FALSE(input.GetJoystickData(15, &d));
  EXPECT_FALSE(input.GetJoystickData(16, &d));
  EXPECT_FALSE(input.GetJoystickData(-1, &d));
  EXPECT_EQ(input.GetJoystickCount(), 2);

  CInputSystem none;
  none.SetProvider(std::make_shared<CFakeProvider>());
  ASSERT_TRUE(none.Initialize());
  none.Update();
  for (int i = 0; i < kMaxJoysticks; ++i) EXPECT_FALSE(none.GetJoystickData(i, &d)) << i;
}

TEST_F(InputTest, KeyTableFollowsTheTopBitAndClearsOnFailure) {
  Start(0);
  fake->keys[44] = 0x80;
  fake->keys[45] = 0x7F;
  fake->keys[200] = 0xFF;
  input.Update();
  EXPECT_TRUE(input.IsKeyDown(44));
  EXPECT_FALSE(input.IsKeyDown(45));
  EXPECT_TRUE(input.IsKeyDown(200));
  // 256 is one past the largest code a uint8_t can hold; out-of-range codes read as not down.
  EXPECT_FALSE(input.IsKeyDown(256));
  EXPECT_FALSE(input.IsKeyDown(-1));
  // keys[44] still holds 0x80, so the key can read as up only because the failed read cleared the
  // table. Otherwise a key held when the keyboard is lost would stay down.
  fake->keyboardFails = true;
  const int acquires = fake->keyboardAcquires;
  input.Update();
  EXPECT_FALSE(input.IsKeyDown(44));
  EXPECT_GT(fake->keyboardAcquires, acquires);
}

// GetKeyBuffer takes one event per call. A press returns true with its code, a release returns
// false with code 0, and an empty buffer returns false and leaves the code alone. A loop that runs
// while it returns true therefore stops at a release, and the next call carries on with the event
// after it.
TEST_F(InputTest, KeyBufferStopsAtEachReleaseAndKeepsTheRest) {
  Start(0);
  // A press and a release of one key in a frame, then more.
  fake->events = {Key(30, true), Key(30, false), Key(44, true), Key(45, true), Key(44, false)};
  input.Update();
  uint8_t code = 99;
  EXPECT_TRUE(input.GetKeyBuffer(&code));
  EXPECT_EQ(code, 30);
  EXPECT_FALSE(input.GetKeyBuffer(&code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(input.GetKeyBuffer(&code));
  EXPECT_EQ(code, 44);
  EXPECT_TRUE(input.GetKeyBuffer(&code));
  EXPECT_EQ(code, 45);
  EXPECT_FALSE(input.GetKeyBuffer(&code));
  EXPECT_EQ(code, 0);
  // Set to a value no event here carries, to tell an untouched variable from one written with 0.
  code = 99;
  EXPECT_FALSE(input.GetKeyBuffer(&code));  // exhausted: code unchanged
  EXPECT_EQ(code, 99);
  input.Update();  // a new frame starts empty
  EXPECT_FALSE(input.GetKeyBuffer(&code));
  // A press of key code 0 is reported as no key.
  fake->events = {Key(0, true)};
  input.Update();
  EXPECT_FALSE(input.GetKeyBuffer(&code));
  EXPECT_EQ(code, 0);
}

TEST(InputStart, FailsOnlyWithoutABackend) {
  auto fake = std::make_shared<CFakeProvider>();
  fake->initOk = false;
  CInputSystem input;
  input.SetProvider(fake);
  EXPECT_FALSE(input.Initialize());

  // A missing keyboard is no reason to fail the start: Initialize succeeds, and key queries answer
  // as if nothing were pressed.
  auto noKeyboard = std::make_shared<CFakeProvider>();
  noKeyboard->haveKeyboard = false;
  CInputSystem input2;
  input2.SetProvider(noKeyboard);
  ASSERT_TRUE(input2.Initialize());
  input2.Update();
  uint8_t code = 7;
  EXPECT_FALSE(input2.IsKeyDown(0));
  EXPECT_FALSE(input2.GetKeyBuffer(&code));
}

TEST_F(InputTest, MouseButtonsWheelAndDoubleClicks) {
  Start(0);
  fake->mouse.buttons = 1;
  fake->mouse.x = 10;
  // Wheel amounts add up until Update publishes them: 120 - 240 = -120.
  input.AddWheel(120);
  input.AddWheel(-240);
  input.SetDoubleClickRight();
  input.Update();
  // A button reads 2 on the update where it goes down, 3 while it stays down and 1 on the update
  // where it is let go.
  EXPECT_EQ(input.GetMouse().buttons[0], 2);
  EXPECT_EQ(input.GetMouse().doubleClick[1], 1);
  EXPECT_EQ(input.GetMouse().wheel, -120);
  // Movement is the difference between the positions of two updates: 25 - 10 = 15.
  fake->mouse.x = 25;
  input.Update();
  EXPECT_EQ(input.GetMouse().buttons[0], 3);
  // A double click lasts for one update and must be gone at the next.
  EXPECT_EQ(input.GetMouse().doubleClick[1], 0);
  EXPECT_EQ(input.GetMouse().moveX, 15);
  fake->mouse.buttons = 0;
  input.Update();
  EXPECT_EQ(input.GetMouse().buttons[0], 1);
}

TEST_F(InputTest, LogicalButtonLayerIsIdleUntilGivenACount) {
  Start(1);
  fake->pads[0].state.axes[0] = 32767;  // X centred, Y at the top of a 0..65,535 range
  fake->pads[0].state.buttons[5] = 0x80;
  input.Update();
  input.UpdateJoystickState();
  EXPECT_EQ(input.GetJoystickButtonState(0), nullptr);

  input.SetJoystickStateParams({1, 10, 5, false});
  // Maps logical entry 2 to physical button 5. Entries start at bit 4, above the direction bits,
  // so this one is 0x10 << 2 = 0x40, and with up (bit 0) current becomes 0x41.
  input.EditJoystickButtonState(0)->buttonAssign[2] = 5;
  input.UpdateJoystickState();
  const stJoystickButtonState* s = input.GetJoystickButtonState(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->current, 1u | (0x10u << 2));  // up, and entry 2
  EXPECT_EQ(s->pressed, s->current);
  // The raw state has not changed, so the same bits move from pressed to held. The pointer fetched
  // earlier is read again, which relies on the state being updated in place.
  input.UpdateJoystickState();
  EXPECT_EQ(s->held, s->current);
  EXPECT_EQ(s->pressed, 0u);
}

TEST(InputScripted, HeadlessRunReadsTheScript) {
  CInputScript script;
  std::string error;
  ASSERT_TRUE(CInputScript::Parse("0:\n2: key=44 pad1=0,6 pad1.x=-32768 pad1.hat=270\n4:\n", &script, &error))
      << error;
  VeskInput::SetProvider(std::make_shared<CScriptedInputProvider>(script));
  ASSERT_TRUE(VeskInput::Initialize());
  stJoystickData d;
  // A script line stays in force until the next one: frame 2 sets the inputs, frame 3 keeps them
  // and the empty line at 4 lets go.
  for (int frame = 0; frame < 5; ++frame) {
    VeskInput::Update();
    const bool held = frame == 2 || frame == 3;
    EXPECT_EQ(VeskInput::IsKeyDown(44), held) << frame;
    ASSERT_TRUE(VeskInput::GetJoystickData(1, &d));
    EXPECT_EQ(d.buttons[6], held ? 1 : 0) << frame;
    EXPECT_EQ(d.axes[JOYSTICK_AXIS_X], held ? -65535 : 0) << frame;
    EXPECT_EQ(d.hats[0], held ? 270 : -1) << frame;
    uint8_t code = 0;
    // Only frame 2 brings a press event. Frame 3 merely holds the key, and the release at frame 4
    // also returns false.
    EXPECT_EQ(VeskInput::GetKeyBuffer(&code), frame == 2) << frame;
  }
  // The script names pad 1 alone, yet slot 0 is attached too, so that pad numbers match slot
  // numbers.
  EXPECT_TRUE(VeskInput::GetJoystickData(0, &d));
  EXPECT_FALSE(VeskInput::GetJoystickData(2, &d));
  // The facade is static, so its scripted provider would otherwise carry over into later tests in
  // the same process.
  VeskInput::ResetInstance();
}
