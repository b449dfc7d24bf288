/*
 * Moves posted input to its readers and copies presented pictures into memory. CreateWindow and
 * the posting methods fill the pending lists; PumpEvents empties them into the caller's queue and
 * into text_, from which TakeTextEvents hands the events out.
 */
#include "platform/video/headless/CHeadlessVideo.h"

#include <cstring>

bool CHeadlessVideo::CreateWindow(const stWindowDesc& desc) {
  desc_ = desc;
  window_ = true;
  windowed_ = desc.windowed;
  cursorVisible_ = desc.cursorVisible;
  title_ = desc.titleUtf8;
  titles_.push_back(title_);
  // Stays in pending_ until the next PumpEvents, behind messages posted earlier.
  pending_.push_back({WM_ACTIVATEAPP, 1, 0});
  return true;
}

void CHeadlessVideo::SetTitle(const std::string& utf8) {
  title_ = utf8;
  titles_.push_back(utf8);
}

void CHeadlessVideo::SetStyle(bool windowed, int clientWidth, int clientHeight) {
  windowed_ = windowed;
  desc_.clientWidth = clientWidth;
  desc_.clientHeight = clientHeight;
  ++styleChanges_;
}

void CHeadlessVideo::PumpEvents(std::deque<stWindowMessage>& queue) {
  ++pumps_;
  while (!pending_.empty()) {
    AppendWindowMessage(queue, pending_.front());
    pending_.pop_front();
  }
  for (auto& e : pendingText_) text_.push_back(std::move(e));
  pendingText_.clear();
}

bool CHeadlessVideo::IsCloseWaiting() {
  // Sees only messages not yet pumped and removes none.
  for (const stWindowMessage& m : pending_) {
    if (m.msg == WM_CLOSE) return true;
  }
  return false;
}

std::vector<stTextEvent> CHeadlessVideo::TakeTextEvents() {
  std::vector<stTextEvent> out;
  out.swap(text_);
  return out;
}

void CHeadlessVideo::Present(const uint32_t* argb, int width, int height, size_t pitchBytes) {
  // The width test comes before the cast, so a negative width never becomes a huge size_t. Width
  // 640 needs a pitch of at least 2560.
  if (!window_ || argb == nullptr || width <= 0 || height <= 0 || pitchBytes < static_cast<size_t>(width) * 4) return;
  ++presents_;
  frameWidth_ = width;
  frameHeight_ = height;
  frame_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const auto* src = reinterpret_cast<const unsigned char*>(argb);
  for (int y = 0; y < height; ++y) {
    // Copied row by row because the source pitch may exceed width * 4.
    std::memcpy(&frame_[static_cast<size_t>(y) * static_cast<size_t>(width)], src + static_cast<size_t>(y) * pitchBytes,
                static_cast<size_t>(width) * 4);
  }
}
