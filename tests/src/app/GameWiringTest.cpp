// The composition root: which ports the game wires, and the content port over the built parts.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/app/CGameContent.h"
#include "src/app/GameWiring.h"
#include "src/scenes/StageSelectMap.h"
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

// The list the game logs at start-up: every subsystem is built, so none stays on its null object.
TEST_F(GameWiringTest, EverySubsystemIsWired) {
  WireGame();
  EXPECT_EQ(GamePorts::Unwired(), std::vector<std::string>{});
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

// The map and the catalogue agree: every stage node of the sample map plays a stage the catalogue holds, and
// every stage of the catalogue is reached from a node (a stage text with no node is data nobody can play).
TEST_F(GameWiringTest, EveryMapStageHasItsStageAndEveryStageItsNode) {
  CGameContent content;
  ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
  VeskFile::SetPackFile(1, "data", "data.bin");
  content.LoadStageCatalogue();
  std::string error;
  ASSERT_TRUE(LoadStageSelectMap(&error)) << error;
  VeskFile::Finalize();
  std::set<std::pair<int32_t, int32_t>> nodes;
  for (int32_t w = 1; w <= StageSelectWorldCount(); ++w) {
    for (const StageSelectNodePtr& node : GetWorldNodes(w)) {
      if (node->Kind() != kNodeStage) continue;
      nodes.insert({node->world, node->stage});
      EXPECT_NE(CStageInfoManager::GetInstance()->Find(node->world, node->stage), nullptr)
          << "stage " << node->world << "-" << node->stage << " has a node but no stage";
    }
  }
  for (int32_t w = 1; w <= 9; ++w) {
    for (int32_t s = 0; s <= 9; ++s) {
      if (CStageInfoManager::GetInstance()->Find(w, s) == nullptr) continue;
      EXPECT_EQ(nodes.count({w, s}), 1u) << "stage " << w << "-" << s << " has no node on the map";
    }
  }
  content.ReleaseStageCatalogue();
  DestroyStageSelectMap();
}

}  // namespace
