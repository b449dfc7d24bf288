/*
 * Runs a screen for picking one of three save slots, or for deleting or copying one, with input
 * from the first entry of the button states. Update first applies pending mode and step requests,
 * then runs one step of the current mode; the steps ask for the next one through requests. The
 * chosen slot or a cancel is left in flags that stand until Reset, which also makes the next
 * Update start afresh. Delete and copy change the save data in memory and then write the slot's
 * file, putting the old record back when that fails. Draw gathers picture pieces in a list, draws
 * them in that order and puts any failure text on top.
 */
#include "src/scenes/CSelectSaveManager.h"

#include <algorithm>
#include <cstring>

#include "engine/core/VeskLog.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSprite.h"
#include "src/shell/ButtonState.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SaveData.h"
#include "src/shell/SoundRequest.h"

namespace {

constexpr int32_t kSoundSlotChosen = 0;
constexpr int32_t kSlotRows = 3;  // rows 0..2 are the slots on screen
constexpr float kDepth = 32767.0f;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kFailureColour = 0xFFFF4040;

constexpr int32_t kFramesPerHour = 216000;
constexpr int32_t kFramesPerMinute = 3600;
constexpr int32_t kFramesPerSecond = 60;

const char* const kFailureLines[] = {
    "セーブデータを書き込めませんでした。",
    "スロットの内容は前のままです。",
};

uint16_t Pressed() { return ButtonStates()[0].pressed; }

}  // namespace

// Makes a cursor over 0..max inclusive, starting on 0 and moved by the first player alone. Three
// slots give a max of 2, and a two-way question gives 1.
void CSelectSaveManager::SetUpCursor(CChoiceCount& cursor, int32_t max, int32_t mode) {
  cursor.min = 0;
  cursor.max = max;
  cursor.step = 1;
  cursor.current = 0;
  cursor.players[0] = 0;
  cursor.playerCount = 1;
  cursor.mode = mode;
}

void CSelectSaveManager::Init() {
  row_ = 0;
  SetUpCursor(deleteCursor_, kSlotRows - 1, CChoiceCount::kVerticalWrap);
  SetUpCursor(copyFromCursor_, kSlotRows - 1, CChoiceCount::kVerticalWrap);
  SetUpCursor(copyToCursor_, kSlotRows - 1, CChoiceCount::kVerticalWrap);
  // Current and requested values start equal; otherwise the first Update would take the difference
  // for a change of mode or step.
  mode_ = requestedMode_ = kModeChoose;
  subState_ = requestedSubState_ = 0;
  modeFrames_ = subStateFrames_ = 0;
  decided_ = cancelled_ = false;
  writeError_ = 0;
}

// Clearing initialised_ defers the rest to the next Update, which calls Init and so returns the
// row, mode and steps to their start.
void CSelectSaveManager::Reset() {
  decided_ = false;
  cancelled_ = false;
  initialised_ = false;
}

void CSelectSaveManager::Update() {
  if (!initialised_) {
    Init();
    initialised_ = true;
  }
  // A step asked for in one frame begins in the next Update, so Draw still shows the old step in
  // the frame of the button press.
  if (requestedSubState_ != subState_) {
    subState_ = requestedSubState_;
    subStateFrames_ = 0;
  }
  // The mode is applied after the step because a new mode must begin at step 0: this drops any
  // step asked for in the same frame. Both frame counters restart and read 1 during the first
  // frame, as they are raised below.
  if (requestedMode_ != mode_) {
    mode_ = requestedMode_;
    subState_ = requestedSubState_ = 0;
    modeFrames_ = subStateFrames_ = 0;
  }
  ++modeFrames_;
  ++subStateFrames_;
  switch (mode_) {
    case kModeChoose:
      UpdateChoose();
      break;
    case kModeDelete:
      UpdateDelete();
      break;
    case kModeCopy:
      UpdateCopy();
      break;
    default:
      break;
  }
}

// Rows below kSlotRows are the slots, moved through with up and down; the copy and delete buttons
// share the line beneath them, so there left and right swap the two and up returns to the last
// slot. The row moves before OK is looked at, so OK acts on the row reached in this frame.
void CSelectSaveManager::UpdateChoose() {
  // The host leaves on the next frames; until it calls Reset one answer stands.
  if (decided_ || cancelled_) return;
  const uint16_t pressed = Pressed();
  if (row_ < kSlotRows) {
    if (pressed & BUTTON_DOWN) {
      ++row_;
      RequestSound(kSoundCursor);
    }
    if (pressed & BUTTON_UP) {
      --row_;
      RequestSound(kSoundCursor);
    }
    // Up on the first slot stays there. There is no upper limit here because down from slot 2 is
    // meant to leave the slots for the buttons.
    row_ = std::max(row_, 0);
  } else {
    if (pressed & (BUTTON_LEFT | BUTTON_RIGHT)) {
      row_ = row_ == kRowCopy ? kRowDelete : kRowCopy;
      RequestSound(kSoundCursor);
    }
    if (pressed & BUTTON_UP) {
      row_ = kSlotRows - 1;
      RequestSound(kSoundCursor);
    }
  }
  if (pressed & BUTTON_OK) {
    if (row_ < kSlotRows) {
      RequestSound(kSoundSlotChosen);
      // row_ stays on the chosen slot, since the check at the top stops further input once this is
      // set.
      decided_ = true;
    } else {
      RequestSound(kSoundAccept);
      RequestMode(row_ == kRowCopy ? kModeCopy : kModeDelete);
    }
  } else if (pressed & BUTTON_CANCEL) {
    cancelled_ = true;
    RequestSound(kSoundBack);
  }
}

// Steps: 0 prepares the slot cursor, 1 picks the slot, 2 prepares the question, 3 asks it, 4 shows
// the result until OK. The even steps 0 and 2 last one frame and keep a cursor from being reset
// while it is in use.
void CSelectSaveManager::UpdateDelete() {
  const uint16_t pressed = Pressed();
  switch (subState_) {
    case 0:
      SetUpCursor(deleteCursor_, kSlotRows - 1, CChoiceCount::kVerticalWrap);
      RequestSubState(1);
      break;
    case 1:
      deleteCursor_.Update();
      if (pressed & BUTTON_OK) {
        RequestSound(kSoundAccept);
        RequestSubState(2);
      } else if (pressed & BUTTON_CANCEL) {
        RequestMode(kModeChoose);
        RequestSound(kSoundBack);
      }
      break;
    case 2:
      SetUpCursor(confirmCursor_, 1, CChoiceCount::kHorizontalClamp);
      RequestSubState(3);
      break;
    case 3:
      confirmCursor_.Update();
      // Entry 0 confirms. OK on entry 1 falls to the branch below and acts like cancel, going back
      // to step 1 rather than 0 so that the cursor stays on the same slot.
      if ((pressed & BUTTON_OK) && confirmCursor_.current == 0) {
        stSaveData& data = GetSaveData();
        const int32_t slot = deleteCursor_.current;
        // A full copy, taken before the reset, because WriteSlot needs the old record if the file
        // can't be written.
        const stSlotSave previous = data.slots[slot];
        ResetSlotSave(slot, data);
        WriteSlot(slot, previous);
        RequestSound(kSoundAccept);
        RequestSubState(4);
      } else if (pressed & (BUTTON_OK | BUTTON_CANCEL)) {
        RequestSound(kSoundBack);
        RequestSubState(1);
      }
      break;
    case 4:
      if (pressed & BUTTON_OK) {
        writeError_ = 0;
        RequestMode(kModeChoose);
        RequestSound(kSoundAccept);
      }
      break;
    default:
      break;
  }
}

// Steps: 0 and 1 pick the source, 2 and 3 the target, 4 and 5 ask for confirmation, 6 shows the
// result until OK. Refusing at the question returns to the source choice with its cursor kept; the
// target cursor starts again at slot 0 when step 2 is passed.
void CSelectSaveManager::UpdateCopy() {
  const uint16_t pressed = Pressed();
  switch (subState_) {
    case 0:
      SetUpCursor(copyFromCursor_, kSlotRows - 1, CChoiceCount::kVerticalWrap);
      RequestSubState(1);
      break;
    case 1:
      copyFromCursor_.Update();
      if (pressed & BUTTON_OK) {
        RequestSound(kSoundAccept);
        RequestSubState(2);
      } else if (pressed & BUTTON_CANCEL) {
        RequestMode(kModeChoose);
        RequestSound(kSoundBack);
      }
      break;
    case 2:
      SetUpCursor(copyToCursor_, kSlotRows - 1, CChoiceCount::kVerticalWrap);
      RequestSubState(3);
      break;
    case 3:
      copyToCursor_.Update();
      if (pressed & BUTTON_OK) {
        // Choosing the source as its own target is ignored without a sound. This also guarantees
        // that the memcpy in step 5 never gets overlapping records.
        if (copyToCursor_.current != copyFromCursor_.current) {
          RequestSound(kSoundAccept);
          RequestSubState(4);
        }
      } else if (pressed & BUTTON_CANCEL) {
        RequestMode(kModeChoose);
        RequestSound(kSoundBack);
      }
      break;
    case 4:
      SetUpCursor(confirmCursor_, 1, CChoiceCount::kHorizontalClamp);
      RequestSubState(5);
      break;
    case 5:
      confirmCursor_.Update();
      if ((pressed & BUTTON_OK) && confirmCursor_.current == 0) {
        stSaveData& data = GetSaveData();
        const int32_t to = copyToCursor_.current;
        const stSlotSave previous = data.slots[to];
        std::memcpy(&data.slots[to], &data.slots[copyFromCursor_.current], sizeof(stSlotSave));
        WriteSlot(to, previous);
        RequestSound(kSoundAccept);
        RequestSubState(6);
      } else if (pressed & (BUTTON_OK | BUTTON_CANCEL)) {
        RequestSound(kSoundBack);
        RequestSubState(1);
      }
      break;
    case 6:
      if (pressed & BUTTON_OK) {
        writeError_ = 0;
        RequestMode(kModeChoose);
        RequestSound(kSoundAccept);
      }
      break;
    default:
      break;
  }
}

// Expects the changed record already in memory and the old one in `previous`. The error is kept in
// writeError_ so that the result step can tell success (0) from failure.
void CSelectSaveManager::WriteSlot(int32_t slot, const stSlotSave& previous) {
  stSaveData& data = GetSaveData();
  writeError_ = WriteSlotSave(slot, data);
  if (writeError_ == 0) return;
  // The file still holds the previous record; so must memory, or the list would show a change
  // that the next start of the game does not have.
  data.slots[slot] = previous;
  VeskLog::WriteError("save slot %d: the slot file was not written (error %d); the slot is unchanged",
                      static_cast<int>(slot), writeError_);
}

const char* CSelectSaveManager::FailureMessage() const {
  if (writeError_ == 0) return nullptr;
  // The write happens in the question's step, one frame before the result step begins. Checking
  // the step keeps the failure text from appearing over the question in that frame.
  const bool done = (mode_ == kModeDelete && subState_ == 4) || (mode_ == kModeCopy && subState_ == 6);
  return done ? kFailureLines[0] : nullptr;
}

// --- Drawing ---------------------------------------------------------------------------------

void CSelectSaveManager::Put(float srcX, float srcY, float width, float height, float x, float y) {
  quads_.push_back(stQuad{stRect2D{x, y, width, height}, stRect2D{srcX, srcY, width, height}});
}

// Draws a number in fixed columns 12 pixels wide, highest digit first. Without `force`, leading
// zeros are left out but keep their columns: 12 in three digits leaves the first blank and puts 1
// at x + 12 and 2 at x + 24. A value of 0 then draws nothing.
void CSelectSaveManager::DrawSlotNumber(int32_t digits, int32_t value, int32_t x, int32_t y, bool force) {
  digits = std::clamp(digits, 1, 9);  // 10^8 is the largest divisor an int32 holds
  value = std::max(value, 0);
  int32_t divisor = 1;
  for (int32_t k = 1; k < digits; ++k) divisor *= 10;
  bool seen = false;
  for (int32_t k = 0; k < digits; ++k) {
    // Digit pictures lie side by side in the image, so digit 3 is taken from x 853 + 36 = 889.
    const int32_t d = value / divisor % 10;
    if (d > 0) seen = true;
    if (force || seen) {
      Put(853.0f + 12.0f * d, 0.0f, 12.0f, 19.0f, static_cast<float>(x + 12 * k), static_cast<float>(y));
    }
    divisor /= 10;
  }
}

void CSelectSaveManager::DrawSlots() {
  const stSaveData& data = GetSaveData();
  for (int32_t i = 0; i < kSlotRows; ++i) {
    const stSlotSave& slot = data.slots[i];
    const float top = 130.0f * i;
    Put(405, 74, 322, 106, 107, 112 + top);
    // The selected slot's label is left out here, as Draw puts a highlighted one in its place. In
    // delete and copy mode row_ is on a button, so all three plain labels appear.
    if (i != row_) Put(405, 179.0f + 28.0f * i, 95, 28, 117, 105 + top);

    const int32_t w = slot.mapWorld;
    // The world names lie in separate parts of the image: 0 has its own place, 1 to 5 start at y
    // 275 to 403, and 6 to 9 at y 339 to 435 in another column. Other values draw no name.
    if (w == 0) {
      Put(583, 403, 178, 32, 216, 138 + top);
    } else if (w >= 1 && w <= 5) {
      Put(405, 243.0f + 32.0f * w, 178, 32, 216, 138 + top);
    } else if (w >= 6 && w <= 9) {
      Put(939, 147.0f + 32.0f * w, 178, 32, 216, 138 + top);
    }

    // The whole time, as h:mm:ss: zeros left out would leave blanks between the panel's colons.
    const int32_t frames = std::max(slot.playFrames, 0);
    // 223500 frames give 1 hour, 3725 seconds in all, of which 62 % 60 = 2 are minutes and 3725 %
    // 60 = 5 seconds: 1:02:05.
    const int32_t hours = frames / kFramesPerHour;
    const int32_t minutes = frames / kFramesPerMinute % 60;
    const int32_t seconds = frames / kFramesPerSecond % 60;
    const int32_t y = 180 + 131 * i;
    // Unforced, 0 hours would draw nothing, so a single 0 is forced into the last of the three
    // hour columns, 24 pixels in.
    if (hours == 0) {
      DrawSlotNumber(1, 0, 253 + 24, y, true);
    } else {
      DrawSlotNumber(3, hours, 253, y, false);
    }
    DrawSlotNumber(2, minutes, 308, y, true);
    DrawSlotNumber(2, seconds, 349, y, true);
  }
}

// The highlight goes between two pieces laid on the same spot, over the first and under the
// second, so the order of these calls matters.
void CSelectSaveManager::DrawButtons() {
  Put(405, 435, 491, 58, 106, 498);
  if (row_ == kRowCopy) Put(727, 200, 244, 63, 104, 496);
  if (row_ == kRowDelete) Put(727, 200, 244, 63, 355, 496);
  Put(405, 493, 491, 58, 106, 498);
}

void CSelectSaveManager::DrawQuestion(float boxSourceY) {
  Put(0, boxSourceY, 520, 205, 459, 168);
  // The marker stands at x 521 for entry 0 and 712 for entry 1.
  Put(727, 261, 182, 62, 521.0f + 191.0f * confirmCursor_.current, 287);
}

void CSelectSaveManager::DrawDone(float messageSourceY) {
  // A failed write has no picture of its own: the text is drawn instead (see Draw).
  if (FailureMessage() == nullptr) Put(520, messageSourceY, 444, 115, 498, 212);
}

void CSelectSaveManager::Draw() {
  quads_.clear();
  Put(0, 0, 405, 576, 69, 0);
  float headingX = 405, headingY = 0;
  if (mode_ == kModeCopy) {
    headingX = 997;
    // Copy has two headings: one while the source is picked (steps 0 and 1) and one from the
    // target choice on.
    headingY = subState_ < 2 ? 0 : 73;
  } else if (mode_ == kModeDelete) {
    headingX = 997;
    headingY = 146;
  }
  Put(headingX, headingY, 448, 73, 44, 10);
  DrawSlots();
  DrawButtons();

  if (mode_ == kModeChoose && row_ >= 0 && row_ < kSlotRows) {
    Put(727, 73, 236, 63, 53, 86.0f + 130.0f * row_);
    Put(500, 180.0f + 32.0f * row_, 113, 32, 117, 100.0f + 130.0f * row_);
  } else if (mode_ == kModeDelete) {
    Put(727, 137, 236, 63, 53, 86.0f + 130.0f * deleteCursor_.current);
    if (subState_ == 2 || subState_ == 3) DrawQuestion(576);
    if (subState_ == 4) DrawDone(576);
  } else if (mode_ == kModeCopy) {
    Put(727, 73, 236, 63, 53, 86.0f + 130.0f * copyFromCursor_.current);
    // The target's frame appears from step 2, where its cursor has just been set up; before that
    // its position would be left over from an earlier copy.
    if (subState_ >= 2) Put(727, 137, 236, 63, 53, 86.0f + 130.0f * copyToCursor_.current);
    if (subState_ == 4 || subState_ == 5) DrawQuestion(781);
    if (subState_ == 6) DrawDone(691);
  }

  if (stImageSlot* image = GetImageSlot(kImageSlot)) {
    BeginImageSlot(kImageSlot);
    for (const stQuad& q : quads_) VeskSprite::DrawSquare(image->sprite, q.destination, kDepth, &q.source, kWhite, 1);
    EndImageSlot(kImageSlot);
    RenderImageSlot(kImageSlot);
  }

  // Drawn after the image slot has been rendered, so the text lies over the panels. FailureMessage
  // serves only as the condition here; both lines are drawn, at y 230 and 262.
  if (FailureMessage() != nullptr) {
    if (CFontSprite2D* font = GetFontSlot(kMessageFontSlot)) {
      VeskFontSprite::Begin(font, 0);
      int y = 230;
      for (const char* line : kFailureLines) {
        VeskFontSprite::DrawString(font, line, 498, y, kDepth, kFailureColour);
        y += 32;
      }
      VeskFontSprite::End(font);
      VeskFontSprite::Rendering(font);
    }
  }
}
