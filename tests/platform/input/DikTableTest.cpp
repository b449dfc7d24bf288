/*
 * Checks the two lookups between SDL scancodes and DirectInput key codes, first against a list of
 * known pairs and then against each other. Zero stands for no key in both directions. Neither test
 * starts SDL, as the lookups are plain functions.
 */
#include "platform/input/sdl/DikTable.h"

#include <SDL_keyboard.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

TEST(DikTable, KeysOfTheKeyMapAndTheNetworkScreens) {
  struct {
    SDL_Scancode scancode;
    uint8_t dik;
  } rows[] = {
      {SDL_SCANCODE_UP, 200},      {SDL_SCANCODE_DOWN, 208},    {SDL_SCANCODE_LEFT, 203},
      {SDL_SCANCODE_RIGHT, 205},   {SDL_SCANCODE_Z, 44},        {SDL_SCANCODE_X, 45},
      {SDL_SCANCODE_C, 46},        {SDL_SCANCODE_V, 47},        {SDL_SCANCODE_A, 30},
      {SDL_SCANCODE_RETURN, 28},   {SDL_SCANCODE_LCTRL, 29},    {SDL_SCANCODE_LALT, 56},
      {SDL_SCANCODE_SPACE, 57},    {SDL_SCANCODE_RCTRL, 157},   {SDL_SCANCODE_KP_DIVIDE, 181},
      {SDL_SCANCODE_RALT, 184},    {SDL_SCANCODE_HOME, 199},    {SDL_SCANCODE_PAGEUP, 201},
      {SDL_SCANCODE_END, 207},     {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},
      {SDL_SCANCODE_DELETE, 211},  {SDL_SCANCODE_ESCAPE, 1},    {SDL_SCANCODE_1, 2},
      {SDL_SCANCODE_0, 11},        {SDL_SCANCODE_F1, 59},       {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_KP_0, 82},    {SDL_SCANCODE_LSHIFT, 42},
      {SDL_SCANCODE_RSHIFT, 54},   {SDL_SCANCODE_INTERNATIONAL3, 125}, {SDL_SCANCODE_UNKNOWN, 0},
      {SDL_SCANCODE_F24, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(SdlScancodeToDik(r.scancode), r.dik) << SDL_GetScancodeName(r.scancode);
  // The argument is a plain number, so values just below and just past SDL's range must answer 0
  // too.
  EXPECT_EQ(SdlScancodeToDik(-1), 0);
  EXPECT_EQ(SdlScancodeToDik(SDL_NUM_SCANCODES), 0);
}

TEST(DikTable, EveryCodeLeadsBackToAScancodeThatGivesIt) {
  int mapped = 0;
  for (int dik = 1; dik < 256; ++dik) {
    const int sc = DikToSdlScancode(static_cast<uint8_t>(dik));
    // Codes without a scancode are skipped, so the count after the loop is what keeps an empty
    // table from passing.
    if (sc == 0) continue;
    ++mapped;
    EXPECT_EQ(SdlScancodeToDik(sc), dik);
  }
  EXPECT_GT(mapped, 120);
  EXPECT_EQ(DikToSdlScancode(0), 0);
}
