// The composition root: which ports the game wires, and the content port over the built parts.
#include "src/app/GameWiring.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/app/CGameContent.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CStageInfo.h"
#include "tests/engine/file/FileTestUtil.h"

namespace {

class GameWiringTest : public ::testing::Test {
 protected:
  void SetUp() override { GamePorts::Reset(); }
  void TearDown() override {
    GamePorts::Reset();
    CIngameConstant::DestroyInstance();
    CStageInfoManager::DestroyInstance();
  }
};

// The list the game logs at start-up: exactly the subsystems not built yet. A part that gets built is
// wired in InstallPorts and leaves this list.
TEST_F(GameWiringTest, OnlyTheUnbuiltSubsystemsStayUnwired) {
  WireGame();
  EXPECT_EQ(GamePorts::Unwired(),
            (std::vector<std::string>{"talk manager", "network play", "port mapping"}));
}

TEST_F(GameWiringTest, ContentMakesClearsAndDropsTheRunState) {
  CGameContent content;
  content.CreateRunState();
  CIngameConstant::GetInstance()->frameEvent = 1;
  CIngameConstant::GetInstance()->playMode = 1;
  content.ClearFrameEvents();
  EXPECT_EQ(CIngameConstant::GetInstance()->frameEvent, 0);
  EXPECT_EQ(CIngameConstant::GetInstance()->playMode, 1);
  content.DeleteRunState();
  EXPECT_EQ(CIngameConstant::GetInstance()->playMode, 0) << "made anew";
}

// The catalogue is filled from the bound data at start-up and destroyed at shut-down.
TEST_F(GameWiringTest, ContentLoadsAndReleasesTheStageCatalogue) {
  CGameContent content;
  ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
  VeskFile::SetPackFile(1, "data", "data.bin");
  content.LoadStageCatalogue();
  VeskFile::Finalize();
  ASSERT_NE(CStageInfoManager::GetInstance()->Find(1, 1), nullptr);
  // One stage for every text source the sample is built from.
  size_t sources = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(KV_SOURCE_DIR) / "tools" / "stages")) {
    sources += entry.path().extension() == ".txt";
  }
  EXPECT_EQ(CStageInfoManager::GetInstance()->Size(), sources);
  content.ReleaseStageCatalogue();
  EXPECT_EQ(CStageInfoManager::GetInstance()->Size(), 0u);  // a fresh, empty catalogue
}

}  // namespace
