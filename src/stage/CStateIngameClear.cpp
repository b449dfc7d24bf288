#include "src/stage/CStateIngameClear.h"

#include "src/stage/CIngameConstant.h"
#include "src/stage/CIngameTask.h"

void CStateIngameClear::Update() {
  CIngameConstant::GetInstance()->releaseDecision = CIngameConstant::kReleaseStageSelect;
  CIngameStateManager::GetInstance()->ChangeState("CStateIngameRelease", 0.0f);
}
