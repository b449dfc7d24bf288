#pragma once
// The save-slot screen the title hosts before a local game: choose one of the three slots, or copy
// a slot onto another, or delete one, each behind a yes/no question. Only player 1's buttons count.
//
// It works on the slot records in memory (GetSaveData) and never reads a slot file: a copy or a
// delete writes the changed slot's file at once. When that write fails the record in memory goes
// back to what it was (the file on disk is still the previous one) and the player is told.
//
// The host calls Update and Draw once a frame while the screen is up, reads IsDecided, IsCancelled
// and GetSelectedSlot, and calls Reset on leaving so the next visit starts on row 0 of the list.
#include <cstdint>
#include <vector>

#include "engine/graphics/Vertex2D.h"
#include "src/shell/CChoiceCount.h"

struct stSlotSave;

class CSelectSaveManager {
 public:
  enum eMode : int32_t {
    kModeChoose = 0,
    kModeDelete = 1,
    kModeCopy = 2,
  };
  static constexpr int32_t kRowCopy = 3;
  static constexpr int32_t kRowDelete = 4;
  static constexpr int kImageSlot = 7;  // "img/system/save.png"
  static constexpr int kMessageFontSlot = 2;

  // One square of the screen's image: where it goes and the image pixels it shows.
  struct stQuad {
    stRect2D destination;
    stRect2D source;
  };

  CSelectSaveManager() = default;
  virtual ~CSelectSaveManager() = default;

  // One frame of player 1's input; runs Init first on the first call after construction or Reset.
  virtual void Update();
  // Row 0 of the list, the cursors on slot 0, no answer yet.
  virtual void Init();
  // Clears the answer; the next Update starts afresh. The host calls it on leaving the screen.
  virtual void Reset();
  // Once a frame after Update, between the frame's begin and end of drawing.
  virtual void Draw();
  // A slot was chosen (then GetSelectedSlot is 0..2), or the player backed out. Either stays set
  // until Reset.
  virtual bool IsDecided() const { return decided_; }
  virtual bool IsCancelled() const { return cancelled_; }
  virtual int32_t GetSelectedSlot() const { return row_; }

  // The squares of the last Draw, in drawing order (tests look at the screen through these).
  const std::vector<stQuad>& Quads() const { return quads_; }
  // The first line of the text shown about a failed write (Shift-JIS), or null while none is shown.
  const char* FailureMessage() const;
  // The errno of the last copy or delete write, 0 when it succeeded or none was made.
  int LastWriteError() const { return writeError_; }

  int32_t Row() const { return row_; }
  int32_t Mode() const { return mode_; }
  int32_t SubState() const { return subState_; }
  int32_t DeleteCursor() const { return deleteCursor_.current; }
  int32_t CopyFromCursor() const { return copyFromCursor_.current; }
  int32_t CopyToCursor() const { return copyToCursor_.current; }
  int32_t ConfirmCursor() const { return confirmCursor_.current; }

 protected:
  // The digit painter: `digits` positions of `value` at (x, y), right-aligned. Leading zeros are
  // drawn only with `force`; a zero value without it draws nothing.
  void DrawSlotNumber(int32_t digits, int32_t value, int32_t x, int32_t y, bool force);

 private:
  void UpdateChoose();
  void UpdateDelete();
  void UpdateCopy();
  void RequestMode(int32_t mode) { requestedMode_ = mode; }
  void RequestSubState(int32_t subState) { requestedSubState_ = subState; }
  // Writes the slot's file; on failure puts `previous` back in memory and remembers the error.
  void WriteSlot(int32_t slot, const stSlotSave& previous);

  void Put(float srcX, float srcY, float width, float height, float x, float y);
  void DrawSlots();
  void DrawButtons();
  void DrawQuestion(float boxSourceY);
  void DrawDone(float messageSourceY);

  static void SetUpCursor(CChoiceCount& cursor, int32_t max, int32_t mode);

  int32_t row_ = 0;
  CChoiceCount deleteCursor_;
  CChoiceCount copyFromCursor_;
  CChoiceCount copyToCursor_;
  CChoiceCount confirmCursor_;
  int32_t mode_ = kModeChoose;
  int32_t requestedMode_ = kModeChoose;
  int32_t requestedSubState_ = 0;
  int32_t subState_ = 0;
  int32_t modeFrames_ = 0;
  int32_t subStateFrames_ = 0;
  bool initialised_ = false;
  bool decided_ = false;
  bool cancelled_ = false;
  int writeError_ = 0;
  std::vector<stQuad> quads_;
};
