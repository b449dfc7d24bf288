// Button evaluation fed by the engine's input service (scripted devices): the whole path from
// held keys and pad buttons to each player's edge sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/VeskInput.h"
#include "platform/input/scripted/CInputScript.h"
#include "platform/input/scripted/CScriptedInputProvider.h"
#include "src/shell/ButtonState.h"
#include "src/shell/EngineInputDevices.h"
#include "src/shell/KeyMap.h"

namespace {

class EngineInputDevicesTest : public ::testing::Test {
 protected:
  void Start(const char* script) {
    CInputScript parsed;
    std::string error;
    ASSERT_TRUE(CInputScript::Parse(script, &parsed, &error)) << error;
    VeskInput::ResetInstance();
    VeskInput::SetProvider(std::make_shared<CScriptedInputProvider>(parsed));
    ASSERT_TRUE(VeskInput::Initialize());
    SetDefaultKeyMap();
    ResetButtonStates();
    SetInputDevices(&EngineInputDevices());
  }
  void TearDown() override {
    SetInputDevices(nullptr);
    VeskInput::ResetInstance();
  }
  // One frame: the engine polls its devices, then the game evaluates the buttons.
  const stButtonState& Frame(int player = 0) {
    VeskInput::Update();
    UpdateButtonStates();
    return ButtonStates()[player];
  }
};

TEST_F(EngineInputDevicesTest, HeldKeysBecomeEdgesOfPlayerOne) {
  // 44 is Z (OK and special by default), 200 the up arrow.
  Start("pads: 0\n0:\n1: key=44\n3: key=44,200\n4:\n");
  EXPECT_EQ(Frame().pressed, 0);
  EXPECT_EQ(Frame().pressed, BUTTON_OK | BUTTON_SPECIAL);
  const stButtonState held = Frame();
  EXPECT_EQ(held.held, BUTTON_OK | BUTTON_SPECIAL);
  EXPECT_EQ(held.pressed, 0);
  EXPECT_EQ(Frame().pressed, BUTTON_UP);
  EXPECT_EQ(Frame().released, BUTTON_OK | BUTTON_SPECIAL | BUTTON_UP);
}

TEST_F(EngineInputDevicesTest, PadButtonsAndStickReachAPadPlayer) {
  Start("pads: 1\n0:\n1: pad0=1 pad0.x=-32768\n");
  KeyMaps()[1].useKeyboard = 0;
  KeyMaps()[1].padNo = 0;
  Frame(1);
  const stButtonState s = Frame(1);
  // Pad button 1 is cancel and jump by default; a full left stick is left.
  EXPECT_EQ(s.pressed, BUTTON_CANCEL | BUTTON_JUMP | BUTTON_LEFT);
}

}  // namespace
