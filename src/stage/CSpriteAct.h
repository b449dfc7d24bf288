#pragma once
// Every actor's animation player: plays one entry of a fixed table of animation entries (static data of
// the owner class, not owned) and queues the current frame into the draw-request queue. The owner picks
// the entry, advances the time once a frame (Step), sets the screen position (world minus camera) and
// calls Draw.
#include <cstddef>
#include <cstdint>

// One animation entry, 48 bytes, laid out as the tables are stored.
#pragma pack(push, 1)
struct stAnimEntry {
  int16_t number;      // informational
  int16_t frameCount;  // n (signed)
  float sourceX;       // first frame on the sheet
  float sourceY;
  float duration;  // frames each frame is shown
  float pivotX;    // offset of the drawn position inside the frame
  float pivotY;
  float cellWidth;  // also the step from one frame to the next along x
  float cellHeight;
  float drawWidth;  // the drawn size when `sized` is set
  float drawHeight;
  int32_t depth;
  uint8_t loop;
  uint8_t sized;
  uint8_t reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(stAnimEntry) == 48, "an animation entry is 48 bytes");
static_assert(offsetof(stAnimEntry, frameCount) == 2 && offsetof(stAnimEntry, sourceX) == 4 &&
                  offsetof(stAnimEntry, duration) == 12 && offsetof(stAnimEntry, pivotX) == 16 &&
                  offsetof(stAnimEntry, cellWidth) == 24 && offsetof(stAnimEntry, drawWidth) == 32 &&
                  offsetof(stAnimEntry, depth) == 40 && offsetof(stAnimEntry, loop) == 44 &&
                  offsetof(stAnimEntry, sized) == 45 && offsetof(stAnimEntry, reserved) == 46,
              "animation entry layout");

class CSpriteAct {
 public:
  static constexpr int32_t kDefaultLayer = 5;

  CSpriteAct() = default;
  virtual ~CSpriteAct() = default;

  // t is the new time. Below the entry's end (frames x duration) it becomes the time; at or past it the
  // time goes back to 0 when the entry loops, else it stays (the last frame holds). Nothing without a
  // table or with an entry index outside the table; an entry whose duration is not above 0 is one held
  // frame.
  void Update(float t);
  // Queues the current frame at the screen position (minus the pivot) on the layer; the rotated form when
  // rotated. Nothing without a table, with an image below 0 or an entry index outside the table.
  void Draw();
  // The owner's step once a frame, after its own motion: Update(time + 1) when there is a table and an
  // image, then the spin added to the angle while rotated.
  void Step();
  // Start an entry from its first frame.
  void Play(int32_t entry) {
    entry_ = entry;
    Update(0.0f);
  }
  // The entry being played, or null (no table, index outside it).
  const stAnimEntry* CurrentEntry() const;

  void SetTable(const stAnimEntry* table, int32_t count) {
    table_ = table;
    count_ = count;
  }
  void SetEntry(int32_t entry) { entry_ = entry; }
  int32_t GetEntry() const { return entry_; }
  float GetTime() const { return time_; }
  void SetScreenPosition(float x, float y) {
    screenX_ = x;
    screenY_ = y;
  }
  float GetScreenX() const { return screenX_; }
  float GetScreenY() const { return screenY_; }
  void SetImage(int32_t image) { image_ = image; }
  int32_t GetImage() const { return image_; }
  int32_t GetCount() const { return count_; }
  void SetDepthOffset(int32_t offset) { depthOffset_ = offset; }
  void SetColour(uint32_t colour) { colour_ = colour; }
  uint32_t GetColour() const { return colour_; }
  void SetRotated(bool rotated) { rotated_ = rotated ? 1 : 0; }
  bool IsRotated() const { return rotated_ != 0; }
  void SetSpin(int32_t spin) { spin_ = spin; }
  int32_t GetSpin() const { return spin_; }
  void SetAngle(int32_t angle) { angle_ = angle; }
  int32_t GetAngle() const { return angle_; }
  void SetCentreOffset(float x, float y) {
    centreOffsetX_ = x;
    centreOffsetY_ = y;
  }
  void SetLayer(int32_t layer) { layer_ = layer; }
  int32_t GetLayer() const { return layer_; }

  // The frame number Draw shows: time / duration cut toward zero, within 0..n - 1 (0 for a bad duration).
  int32_t CurrentFrame() const;

 private:
  int32_t entry_ = 0;
  float time_ = 0.0f;
  float screenX_ = 0.0f;
  float screenY_ = 0.0f;
  const stAnimEntry* table_ = nullptr;
  int32_t image_ = -1;
  int32_t count_ = 0;
  int32_t depthOffset_ = 0;
  uint32_t colour_ = 0xFFFFFFFFu;
  uint8_t rotated_ = 0;
  int32_t spin_ = 0;
  int32_t angle_ = 0;
  float centreOffsetX_ = 0.0f;
  float centreOffsetY_ = 0.0f;
  int32_t layer_ = kDefaultLayer;
};
