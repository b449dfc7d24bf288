// The in-game scene makes its states from the state table: an entry replaced is the state the scene runs,
// an entry removed leaves its state out without holding up the others.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/stage/CIngameTask.h"
#include "src/stage/IngameStates.h"
#include "tests/src/stage/IngameTestSupport.h"

namespace {

class CProbeState : public CIngameStateBase {};

class IngameStateTableTest : public ingametest::IngameFixture {
 protected:
  void SetUp() override {
    IngameFixture::SetUp();
    saved_ = IngameStateEntries();
  }
  void TearDown() override {
    IngameStateEntries() = saved_;
    IngameFixture::TearDown();
  }
  IngameStateTable saved_{"saved"};
};

TEST_F(IngameStateTableTest, TheSceneMakesEachNamedStateThroughTheTable) {
  for (const char* name : kIngameStateNames) EXPECT_TRUE(IngameStateEntries().Has(name)) << name;
  IngameStateEntries().Register("CStateIngameEnding", IngameStateTable::Of<CProbeState>());
  IngameStateEntries().Register("CStateIngameTalk", nullptr);
  StartGame(1);
  Frame();
  CIngameStateManager* states = CIngameStateManager::GetInstance();
  EXPECT_TRUE(std::dynamic_pointer_cast<CProbeState>(states->FindState("CStateIngameEnding")));
  EXPECT_FALSE(states->FindState("CStateIngameTalk"));
  for (const char* name : kIngameStateNames) {
    EXPECT_EQ(static_cast<bool>(states->FindState(name)), std::string(name) != "CStateIngameTalk") << name;
  }
  EXPECT_EQ(StateName(), "CStateIngameLoad");
}

}  // namespace
