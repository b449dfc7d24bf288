#pragma once
// The stage builder's two calls into the camera: follow a player, and the scroll point a placement of
// kind 282 gives. The camera registers both when it exists; until then they do nothing.
#include <functional>
#include <memory>

class CActPlayer;

class CStageCameraLink {
 public:
  using AddFollowedFn = std::function<void(const std::shared_ptr<CActPlayer>& player)>;
  using SetScrollPointFn = std::function<void(float x, float y)>;

  // Empty functions unregister.
  static void Set(AddFollowedFn addFollowed, SetScrollPointFn setScrollPoint);
  static void AddFollowed(const std::shared_ptr<CActPlayer>& player);
  static void SetScrollPoint(float x, float y);
};
