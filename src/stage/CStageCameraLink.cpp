/*
 * Passes the two camera calls on to functions held in one static pair that Set replaces as a
 * whole. A call made while its slot is empty is dropped, not kept for a later Set.
 */
#include "src/stage/CStageCameraLink.h"

#include <utility>

namespace {
struct stLinks {
  CStageCameraLink::AddFollowedFn addFollowed;
  CStageCameraLink::SetScrollPointFn setScrollPoint;
};
stLinks& Links() {
  static stLinks links;
  return links;
}
}  // namespace

void CStageCameraLink::Set(AddFollowedFn addFollowed, SetScrollPointFn setScrollPoint) {
  Links().addFollowed = std::move(addFollowed);
  Links().setScrollPoint = std::move(setScrollPoint);
}

void CStageCameraLink::AddFollowed(const std::shared_ptr<CActPlayer>& player) {
  if (Links().addFollowed) Links().addFollowed(player);
}

void CStageCameraLink::SetScrollPoint(float x, float y) {
  if (Links().setScrollPoint) Links().setScrollPoint(x, y);
}
