/*
 * Feeds SDL with made-up input and reads it back: key events pushed onto its queue for the
 * keyboard, a virtual joystick for the pads. The keyboard test talks to the provider directly,
 * while the joystick test goes through CInputSystem and checks the scaled axes, dead zone and hat
 * angles that come out. SDL's queue is shared by the whole process, so the order of pushing,
 * reading and flushing matters.
 */
#include "platform/input/sdl/CSdlInputProvider.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/input/CInputSystem.h"

namespace {

void PushKey(SDL_Scancode sc, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
  // on.
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

}  // namespace

// Keys arrive through SDL's event queue, whoever pumps it; repeats are not transitions.
TEST(SdlInputProvider, KeyboardFollowsQueuedKeyEvents) {
  CSdlInputProvider provider;
  ASSERT_TRUE(provider.Initialize());
  auto keyboard = provider.CreateKeyboard();
  ASSERT_TRUE(keyboard);
  ASSERT_TRUE(keyboard->Acquire());
  PushKey(SDL_SCANCODE_Z, true);
  PushKey(SDL_SCANCODE_Z, true, true);
  PushKey(SDL_SCANCODE_UP, true);
  PushKey(SDL_SCANCODE_Z, false);
  PushKey(SDL_SCANCODE_F24, true);  // no DirectInput code: ignored
  uint8_t state[kKeyCount];
  // Reading the state takes in the queued events, yet leaves their transitions to be fetched by
  // GetEvents below.
  ASSERT_TRUE(keyboard->GetState(state));
  EXPECT_EQ(state[200], kKeyDataPressed);
  EXPECT_EQ(state[44], 0);
  stKeyEvent ev[kKeyBufferSize];
  int n = 0;
  ASSERT_TRUE(keyboard->GetEvents(ev, kKeyBufferSize, &n));
  // Five pushes leave three transitions: Z down, UP down, Z up. The repeat and F24 give none.
  ASSERT_EQ(n, 3);
  EXPECT_EQ(ev[0].code, 44);
  EXPECT_EQ(ev[0].data, kKeyDataPressed);
  EXPECT_EQ(ev[1].code, 200);
  EXPECT_EQ(ev[2].code, 44);
  EXPECT_EQ(ev[2].data, 0);
  ASSERT_TRUE(keyboard->GetEvents(ev, kKeyBufferSize, &n));
  EXPECT_EQ(n, 0);

  // At most 32 transitions wait between two reads.
  for (int i = 0; i < 20; ++i) {
    PushKey(SDL_SCANCODE_X, true);
    PushKey(SDL_SCANCODE_X, false);
  }
  ASSERT_TRUE(keyboard->GetEvents(ev, kKeyBufferSize, &n));
  EXPECT_EQ(n, kKeyBufferSize);
  keyboard->Unacquire();
  EXPECT_FALSE(keyboard->GetState(state));
  // Takes away events still in SDL's queue, which could otherwise reach a later test that reads
  // it.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  keyboard.reset();
  provider.Finalize();
}

// A pad made by SDL itself, read through the engine's input service: joystick subsystem only, no video.
TEST(SdlInputProvider, VirtualJoystickThroughTheInputService) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  // The pad has 6 axes, 16 buttons and one hat. The number returned is a device index, used to
  // open the pad and later to detach it.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 16, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  SDL_JoystickSetVirtualAxis(pad, 0, -32768);
  SDL_JoystickSetVirtualAxis(pad, 1, 1000);  // inside the dead zone
  SDL_JoystickSetVirtualAxis(pad, 3, 32767);
  SDL_JoystickSetVirtualButton(pad, 3, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTDOWN);
  {
    // The enclosing block destroys the input service before the joystick subsystem is quit.
    CInputSystem input;
    input.SetProvider(std::make_shared<CSdlInputProvider>());
    ASSERT_TRUE(input.Initialize());
    ASSERT_EQ(input.GetJoystickCount(), 1);
    input.Update();
    stJoystickData d;
    ASSERT_TRUE(input.GetJoystickData(0, &d));
    // Both ends of SDL's uneven range, -32768 and 32767, come out as a full 65535 in their
    // direction.
    EXPECT_EQ(d.axes[JOYSTICK_AXIS_X], -65535);
    EXPECT_EQ(d.axes[JOYSTICK_AXIS_Y], 0);
    EXPECT_EQ(d.axes[JOYSTICK_AXIS_RX], 65535);
    EXPECT_EQ(d.buttons[3], 1);
    EXPECT_EQ(d.buttons[2], 0);
    // Hats are degrees clockwise from up, so right and down is 90 + 45 = 135.
    EXPECT_EQ(d.hats[0], 135);
    EXPECT_FALSE(input.GetJoystickData(1, &d));

    const struct {
      Uint8 hat;
      int32_t degrees;
    } hats[] = {{SDL_HAT_UP, 0},     {SDL_HAT_RIGHTUP, 45},   {SDL_HAT_RIGHT, 90}, {SDL_HAT_RIGHTDOWN, 135},
                {SDL_HAT_DOWN, 180}, {SDL_HAT_LEFTDOWN, 225}, {SDL_HAT_LEFT, 270}, {SDL_HAT_LEFTUP, 315}};
    for (const auto& h : hats) {
      SDL_JoystickSetVirtualHat(pad, 0, h.hat);
      input.Update();
      ASSERT_TRUE(input.GetJoystickData(0, &d));
      EXPECT_EQ(d.hats[0], h.degrees) << int(h.hat);
    }
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_CENTERED);
    SDL_JoystickSetVirtualButton(pad, 3, SDL_RELEASED);
    input.Update();
    ASSERT_TRUE(input.GetJoystickData(0, &d));
    EXPECT_EQ(d.hats[0], -1);
    EXPECT_EQ(d.buttons[3], 0);

    // Pulled out: neutral, still a device slot.
    SDL_JoystickClose(pad);
    pad = nullptr;
    // X was still fully left, so its 0 below comes from the detaching; the hat had been centred
    // already.
    SDL_JoystickDetachVirtual(index);
    input.Update();
    ASSERT_TRUE(input.GetJoystickData(0, &d));
    EXPECT_EQ(d.axes[JOYSTICK_AXIS_X], 0);
    EXPECT_EQ(d.hats[0], -1);
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
