/*
 * Queues window messages in order, merging only adjacent mouse moves: move, click, move stays
 * three.
 */
#include "platform/video/IVideoBackend.h"

void AppendWindowMessage(std::deque<stWindowMessage>& queue, const stWindowMessage& m) {
  if (m.msg == WM_MOUSEMOVE && !queue.empty() && queue.back().msg == WM_MOUSEMOVE) {
    queue.back() = m;
    return;
  }
  queue.push_back(m);
}
