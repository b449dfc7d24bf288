/*
 * Sends state requests through a port, so callers need not know the manager; the forwarder checks
 * that the manager exists each time a request arrives.
 */
#include "src/stage/IngameStateRequest.h"

#include "src/stage/CIngameTask.h"

namespace {

class CIngameStateForwarder : public IIngameStateRequests {
 public:
  void Request(const char* name) override {
    if (CIngameStateManager::HasInstance()) CIngameStateManager::GetInstance()->ChangeState(name, 0.0f);
  }
};

}  // namespace

void RequestIngameState(const char* name) {
  if (name) GamePorts::IngameStates().Request(name);
}

std::shared_ptr<IIngameStateRequests> MakeIngameStateForwarder() { return std::make_shared<CIngameStateForwarder>(); }
