#pragma once
// What network play asks of the stage select's map. The scene stands above network play, so network play
// reaches it through this interface, which the scene's task implements.
#include <cstdint>

class INetworkStageSelect {
 public:
  virtual ~INetworkStageSelect() = default;
  // The map waits for a choice: no other screen, no walk under way.
  virtual bool IsWaitingOnMap() const = 0;
  // Walks the cursor to the open stage `stage` of `world` and chooses it, as player 1 would; false, changing
  // nothing, when the map is busy or the world has no such open stage.
  virtual bool ChooseStage(int32_t world, int32_t stage) = 0;
};
