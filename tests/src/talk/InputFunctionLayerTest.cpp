// The 13 logical buttons over a scripted physical layer: state bytes per frame, repeat timing, bindings
// and links, and the network layer that only carries bytes written into it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "src/talk/InputFunctionLayer.h"

namespace {

// Devices are three sets the test fills: a number present in a set is held until the test removes
// it. Update changes no input and just counts, which shows how often the layer above polls.
class CScriptedPhysical : public IInputPhysicalLayer {
 public:
  bool AddPad(int) override { return true; }
  void RemovePad(int) override {}
  void ClearPads() override {}
  void SetDefaultPad(int) override {}
  void Update() override { ++updates; }
  // Answers for pad -1 alone, so a binding shows up only if the layer asks with that number.
  bool IsButtonDown(uint8_t button, int pad) override { return pad == -1 && buttons.count(button) != 0; }
  bool IsDirection(int direction, int pad) override { return pad == -1 && directions.count(direction) != 0; }
  bool IsKeyDown(uint8_t key) override { return keys.count(key) != 0; }
  bool PollPad(int) override { return true; }
  std::set<int> buttons, directions, keys;
  int updates = 0;
};

class InputLayer : public ::testing::Test {
 protected:
  // The states of `button` over frames where it is held while `held(frame)` (frames from 1).
  std::vector<uint8_t> Run(int button, int frames, bool (*held)(int)) {
    std::vector<uint8_t> out;
    for (int f = 1; f <= frames; ++f) {
      if (held(f)) {
        physical->keys.insert(kKey);
      } else {
        physical->keys.erase(kKey);
      }
      // The key set must be changed before this call and the state read after it; out[i] then
      // belongs to frame i + 1. The key stays as the last frame left it when Run returns.
      layer.Update();
      out.push_back(layer.GetState(button));
    }
    return out;
  }
  static constexpr uint8_t kKey = 0x2C;
  // Declared before layer because members are built in this order and layer takes this pointer.
  std::shared_ptr<CScriptedPhysical> physical = std::make_shared<CScriptedPhysical>();
  InputFunctionLayer layer{physical};
};

TEST_F(InputLayer, OneFramePressThenIdle) {
  EXPECT_EQ(layer.GetState(4), 0);  // nothing before the first update
  layer.AddKey(4, kKey);
  // 0x52 has bits 1, 4 and 6, 0x28 bits 3 and 5, 0x21 bits 0 and 5. The press and the release each
  // last one frame, then the idle byte stays.
  EXPECT_EQ(Run(4, 4, [](int f) { return f == 1; }), (std::vector<uint8_t>{0x52, 0x28, 0x21, 0x21}));
  EXPECT_EQ(physical->updates, 4);
}

TEST_F(InputLayer, HeldButtonRepeatsAfterTheDelayThenEveryInterval) {
  layer.AddKey(5, kKey);
  const std::vector<uint8_t> s = Run(5, 61, [](int) { return true; });
  std::vector<int> repeats;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] & 0x40) repeats.push_back(int(i) + 1);
    // Frame 1 carries the press byte 0x52, whose low bits are 0x12, so the held pattern 0x14 is
    // expected from the second frame on.
    if (i > 0) {
      EXPECT_EQ(s[i] & 0x3F, 0x14) << i;
    }
  }
  EXPECT_EQ(repeats, (std::vector<int>{1, 40, 50, 60}));
  // After 61 held frames the count is still at most 40, so it is set back at a repeat rather than
  // growing with the hold.
  EXPECT_LE(layer.GetButton(5).holdCount, 40);

  layer.SetRepeat(7, 5, 5);
  layer.AddKey(7, kKey);
  // The key is still down from the first run, but button 7 was not bound to it then, so its first
  // frame counts as a new press. The next repeat falls at delay plus interval, 5 + 5 = 10, and
  // then every 5 frames.
  const std::vector<uint8_t> fast = Run(7, 21, [](int) { return true; });
  repeats.clear();
  for (size_t i = 0; i < fast.size(); ++i) {
    if (fast[i] & 0x40) repeats.push_back(int(i) + 1);
  }
  EXPECT_EQ(repeats, (std::vector<int>{1, 10, 15, 20}));
}

TEST_F(InputLayer, HoldCountWrapsPastAByte) {
  layer.SetRepeat(6, 250, 10);
  layer.AddKey(6, kKey);
  const std::vector<uint8_t> s = Run(6, 260, [](int) { return true; });
  std::vector<int> repeats;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] & 0x40) repeats.push_back(int(i) + 1);
  }
  // Delay plus interval is 260, which a byte cannot reach: the count goes from 255 to 0 in frame
  // 256 and to 1 in frame 257, where it repeats as on a first frame.
  EXPECT_EQ(repeats, (std::vector<int>{1, 257}));
}

TEST_F(InputLayer, BindingsLinksAndDirections) {
  layer.AddPadButton(4, 2);
  layer.AddKey(0, 0xC8);
  layer.AddLink(11, 0);
  layer.AddPadButton(0, 2);  // never consulted for buttons 0 to 3
  struct stCase {
    const char* what;
    std::set<int> buttons, directions, keys;
    std::vector<int> down;
  };
  const std::vector<stCase> cases = {
      {"nothing", {}, {}, {}, {}},
      {"pad button 2", {2}, {}, {}, {4}},
      {"up key: button 0 and its link", {}, {}, {0xC8}, {0, 11}},
      {"pad up: button 0 and its link", {}, {0}, {}, {0, 11}},
      {"pad right and left", {}, {2, 3}, {}, {2, 3}},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Pad directions reach buttons 0 to 3 by equal number without a binding, and the link brings
    // button 11 down whenever button 0 is, whether a key or the pad caused it.
    physical->buttons = c.buttons;
    physical->directions = c.directions;
    physical->keys = c.keys;
    layer.Update();
    std::vector<int> down;
    for (int b = 0; b < InputFunctionLayer::kButtonCount; ++b) {
      if (layer.CheckState(b, InputFunctionLayer::STATE_DOWN)) down.push_back(b);
    }
    EXPECT_EQ(down, c.down);
  }
  for (int bit = 8; bit < 32; ++bit) EXPECT_FALSE(layer.CheckState(0, bit)) << bit;
  EXPECT_FALSE(layer.CheckState(13, 0));
  EXPECT_EQ(layer.GetState(-1), 0);
  layer.ClearKeys();
  layer.ClearLinks();
  layer.ClearPadButtons();
  // The inputs that brought buttons 11 and 4 down in the table are held again, so only the cleared
  // bindings and links can keep them up.
  physical->keys = {0xC8};
  physical->buttons = {2};
  layer.Update();
  EXPECT_FALSE(layer.CheckState(11, InputFunctionLayer::STATE_DOWN));
  EXPECT_FALSE(layer.CheckState(4, InputFunctionLayer::STATE_DOWN));
}

TEST_F(InputLayer, ZeroIntervalIsTakenAsOne) {
  layer.SetRepeat(8, 2, 0);
  EXPECT_EQ(layer.GetButton(8).repeatInterval, 1);
  layer.AddKey(8, kKey);
  const std::vector<uint8_t> s = Run(8, 5, [](int) { return true; });
  // Index 3 is frame 4. With delay 2 and interval 1 the repeats fall on frames 3, 4 and 5.
  EXPECT_EQ(s[3] & 0x40, 0x40);
}

TEST(NetworkInputLayer, CarriesOnlyTheBytesWrittenIntoIt) {
  auto physical = std::make_shared<CScriptedPhysical>();
  NetworkInputFunctionLayer layer(physical);
  layer.AddKey(4, 1);
  layer.AddPadButton(4, 1);
  layer.AddLink(11, 0);
  physical->keys = {1};
  const uint8_t states[13] = {0x21, 0x21, 0x21, 0x21, 0x52, 0x21, 0x21, 0x14, 0x21, 0x21, 0x21, 0x21, 0x28};
  layer.SetStates(states);
  layer.Update();
  // A second update must not age the bytes: button 4 still reads 0x52 instead of moving on to
  // held, although its bound key is down.
  layer.Update();
  EXPECT_EQ(physical->updates, 0);
  for (int b = 0; b < 13; ++b) EXPECT_EQ(layer.GetState(b), states[b]) << b;
  EXPECT_TRUE(layer.CheckState(4, InputFunctionLayer::STATE_PRESSED));
  EXPECT_TRUE(layer.CheckState(7, InputFunctionLayer::STATE_HELD));
}

}  // namespace
