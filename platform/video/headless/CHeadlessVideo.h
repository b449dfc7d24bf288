/*
 * Holds the state of an imaginary window in plain members: the overrides write it and the getters
 * read it back. Messages go from PostEvent through pending_ to the queue given to PumpEvents. Text
 * takes one step more, from pendingText_ to text_, and leaves through TakeTextEvents.
 */
#pragma once
// The video backend without a window: everything succeeds and is recorded, events come only from what a
// test (or a scripted driver) posts, and presented pictures are kept so that they can be read back.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/video/IVideoBackend.h"

class CHeadlessVideo : public IVideoBackend {
 public:
  bool Open() override { return true; }
  bool HasDisplay() const override { return false; }

  bool CreateWindow(const stWindowDesc& desc) override;
  // Clears only the flag. The description, titles, counters, last frame and pending messages
  // survive, while Present ignores pictures until CreateWindow runs again.
  void DestroyWindow() override { window_ = false; }
  bool HasWindow() const override { return window_; }

  void SetTitle(const std::string& utf8) override;
  void SetStyle(bool windowed, int clientWidth, int clientHeight) override;
  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }
  void ClipCursor(bool on) override { cursorClipped_ = on; }

  void PumpEvents(std::deque<stWindowMessage>& queue) override;
  std::vector<stTextEvent> TakeTextEvents() override;
  bool IsCloseWaiting() override;

  void SetSystemAwake(bool on) override { systemAwake_ = on; }
  void KeepDisplayAwake() override { ++keepAwakeCount_; }

  void Present(const uint32_t* argb, int width, int height, size_t pitchBytes) override;
  bool ShowMessageBox(uint32_t, const std::string&, const std::string&, int64_t) override { return false; }

  // Scripting: events delivered by the next PumpEvents.
  void PostEvent(const stWindowMessage& m) { pending_.push_back(m); }
  // TakeTextEvents does not return the event until a PumpEvents has run in between.
  void PostTextEvent(const stTextEvent& e) { pendingText_.push_back(e); }

  // What was done.
  const stWindowDesc& Desc() const { return desc_; }
  bool Windowed() const { return windowed_; }
  const std::string& Title() const { return title_; }
  const std::vector<std::string>& TitleHistory() const { return titles_; }
  int StyleChanges() const { return styleChanges_; }
  bool CursorVisible() const { return cursorVisible_; }
  bool CursorClipped() const { return cursorClipped_; }
  bool SystemAwake() const { return systemAwake_; }
  int KeepAwakeCount() const { return keepAwakeCount_; }
  int PumpCount() const { return pumps_; }
  int PresentCount() const { return presents_; }
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }
  const std::vector<uint32_t>& LastFrame() const { return frame_; }  // width x height, no padding

 private:
  bool window_ = false;
  // Set by CreateWindow; SetStyle then updates only the client size, so the current mode and title
  // are in windowed_ and title_.
  stWindowDesc desc_;
  bool windowed_ = true;
  std::string title_;
  // Oldest first, starting with the title of the first window unless SetTitle came earlier; a
  // repeated title is added again.
  std::vector<std::string> titles_;
  int styleChanges_ = 0;
  bool cursorVisible_ = true;
  bool cursorClipped_ = false;
  bool systemAwake_ = false;
  int keepAwakeCount_ = 0;
  int pumps_ = 0;
  int presents_ = 0;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  // The pixel at (x, y) is at y * frameWidth_ + x: with width 320, (5, 2) is element 645.
  std::vector<uint32_t> frame_;
  std::deque<stWindowMessage> pending_;
  std::vector<stTextEvent> pendingText_;
  std::vector<stTextEvent> text_;
};
