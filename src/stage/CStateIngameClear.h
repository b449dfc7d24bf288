#pragma once
// Placeholder of the stage-clear state: it hands over to the release state at once, back to the stage select.
#include <string>

#include "src/shell/IBaseState.h"

class CStateIngameClear : public IBaseState {
 public:
  void OnEnter(const std::string&) override {}
  void Update() override;
  void OnLeave(const std::string&) override {}
  void OnSuspend(const std::string&) override {}
  void OnResume(const std::string&) override {}
  void Draw() override {}
};
