/*
 * Checks how the shared scene request ticks and paints its fades and covers, and what the shell's
 * exception carries. A test starts a request, UpdateSceneRequest advances it, and DrawSceneRequest
 * hands a quad to a painter that stores it in a static list, where the test reads alpha, cell and
 * geometry. The request and the painter are global, so the fixture resets both around each test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "src/shell/CSceneRequest.h"
#include "src/shell/Exception.h"
#include "tests/src/shell/RecordingPorts.h"

namespace {

// RecordQuad is a free function with no fixture to write to, so the quads go into one static list.
// Its contents outlive a test, which is why SetUp clears it.
std::vector<stFadeQuad>& Painted() {
  static std::vector<stFadeQuad> painted;
  return painted;
}

void RecordQuad(const stFadeQuad& quad) {
  Painted().push_back(quad);
}

class SceneRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteSceneRequest();
    Painted().clear();
    GamePorts::SetFadePainter(std::make_shared<porttest::CCallingFadePainter>(&RecordQuad));
  }
  void TearDown() override {
    GamePorts::SetFadePainter(nullptr);
    DeleteSceneRequest();
  }

  // One frame as the frame loop runs it: tick, (scenes), paint. Returns the painted alpha, or -1.
  int Frame() {
    UpdateSceneRequest();
    return PaintedAlpha();
  }
  int PaintedAlpha() {
    // Quads from earlier paints are dropped first, so an empty list means this call painted
    // nothing. That gives -1, distinct from a painted quad with alpha 0.
    Painted().clear();
    DrawSceneRequest(*GetSceneRequest());
    if (Painted().empty()) return -1;
    EXPECT_EQ(Painted().size(), 1u);
    return static_cast<int>(Painted().back().color >> 24);
  }
};

TEST_F(SceneRequestTest, RecordStartsZeroed) {
  const CSceneRequest& r = *GetSceneRequest();
  EXPECT_EQ(r.kind, CSceneRequest::kNone);
  EXPECT_EQ(r.variant, 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_FALSE(r.done);
  EXPECT_FALSE(r.finishedThisFrame);
  EXPECT_EQ(GetSceneRequest(), &r);
}

TEST_F(SceneRequestTest, AlphaSequences) {
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<int> alphas;  // the start frame (drawn with count 0), then the following frames
    int doneAtFrame;          // index into alphas of the frame whose tick set done
  };
  // Each tick moves alpha by 32, held to 0..255: fade out gives 224 at count 7 and 255 at count 8
  // (256 held), fade in gives 0 at count 8 (-1 held). A finished fade out keeps painting, while a
  // finished fade in paints nothing from the next frame on.
  const Case cases[] = {
      {"fade out", CSceneRequest::kFadeOut, {0, 32, 64, 96, 128, 160, 192, 224, 255, 255, 255}, 8},
      {"fade in", CSceneRequest::kFadeIn, {255, 223, 191, 159, 127, 95, 63, 31, 0, -1, -1}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Repeats the fixture's reset so that the second fade does not inherit the first one's
    // finished request.
    SetUp();
    // A scene starts the fade during its update: the frame's tick has already run.
    GetSceneRequest()->Start(c.kind, 0);
    std::vector<int> alphas{PaintedAlpha()};
    for (size_t i = 1; i < c.alphas.size(); ++i) {
      alphas.push_back(Frame());
      const CSceneRequest& r = *GetSceneRequest();
      EXPECT_EQ(r.done, static_cast<int>(i) >= c.doneAtFrame) << "frame " << i;
      // done stays set from frame 8 on, but finishedThisFrame is true on that one frame only.
      EXPECT_EQ(r.finishedThisFrame, static_cast<int>(i) == c.doneAtFrame) << "frame " << i;
    }
    EXPECT_EQ(alphas, c.alphas);
  }
}

TEST_F(SceneRequestTest, CoverIsOpaqueAndDoneOnEveryTick) {
  GetSceneRequest()->Start(CSceneRequest::kCover, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Frame(), 255);
    EXPECT_TRUE(GetSceneRequest()->done);
    EXPECT_TRUE(GetSceneRequest()->finishedThisFrame);
  }
}

TEST_F(SceneRequestTest, NoneDrawsNothingAndNeverFinishes) {
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Frame(), -1);
  EXPECT_FALSE(GetSceneRequest()->done);
  EXPECT_EQ(GetSceneRequest()->count, 0);
}

TEST_F(SceneRequestTest, SwitchingKindWithoutRestartKeepsDone) {
  GetSceneRequest()->Start(CSceneRequest::kFadeOut, 0);
  for (int i = 0; i < 8; ++i) Frame();
  ASSERT_TRUE(GetSceneRequest()->done);
  GetSceneRequest()->kind = CSceneRequest::kFadeIn;
  // A fade in paints nothing once done is set, and the flag also holds the count at 8.
  EXPECT_EQ(Frame(), -1);
  EXPECT_EQ(GetSceneRequest()->count, 8);
  GetSceneRequest()->Start(CSceneRequest::kFadeIn, 0);  // a proper restart runs again
  EXPECT_EQ(Frame(), 223);
}

TEST_F(SceneRequestTest, CellsByPainterAndVariant) {
  struct Case {
    int32_t kind;
    int32_t variant;
    int32_t srcX, srcY, size;
  };
  const Case cases[] = {
      {CSceneRequest::kCover, 0, 0, 0, 32},    {CSceneRequest::kCover, 1, 500, 500, 32},
      {CSceneRequest::kFadeOut, 0, 32, 32, 32}, {CSceneRequest::kFadeOut, 1, 500, 500, 32},
      {CSceneRequest::kFadeIn, 0, 32, 32, 32},  {CSceneRequest::kFadeIn, 1, 500, 500, 32},
      {CSceneRequest::kFadeOut, 2, 0, 0, 0},    {CSceneRequest::kCover, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " variant " << c.variant);
    Painted().clear();
    // This request is never ticked, so fade out paints at count 0: a quad with alpha 0 still
    // reaches the painter. Unknown variants (2, -1) paint too, with an empty cell.
    CSceneRequest r;
    r.Start(c.kind, c.variant);
    DrawSceneRequest(r);
    ASSERT_EQ(Painted().size(), 1u);
    const stFadeQuad& q = Painted()[0];
    EXPECT_EQ(q.srcX, c.srcX);
    EXPECT_EQ(q.srcY, c.srcY);
    EXPECT_EQ(q.srcWidth, c.size);
    EXPECT_EQ(q.srcHeight, c.size);
    EXPECT_EQ(q.color & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.width, 1024.0f);
    EXPECT_EQ(q.height, 576.0f);
    EXPECT_EQ(q.depth, 32767.0f);
  }
}

TEST_F(SceneRequestTest, CountsWrittenOutOfRangeKeepTheAlphaInRange) {
  CSceneRequest r;
  r.kind = CSceneRequest::kFadeOut;
  r.count = -5;
  EXPECT_EQ(SceneRequestFadeOutQuad(r)->color >> 24, 0u);
  r.count = 0x7FFFFFFF;
  EXPECT_EQ(SceneRequestFadeOutQuad(r)->color >> 24, 255u);
  r.kind = CSceneRequest::kFadeIn;
  r.count = -5;
  EXPECT_EQ(SceneRequestFadeInQuad(r)->color >> 24, 255u);
  GetSceneRequest()->Start(CSceneRequest::kFadeIn, 0);
  GetSceneRequest()->count = 0x7FFFFFFF;
  // The count is already the largest int32_t, so this tick must finish the fade without wrapping
  // to a negative count.
  UpdateSceneRequest();
  EXPECT_TRUE(GetSceneRequest()->done);
}

TEST_F(SceneRequestTest, NoPainterDrawsNothing) {
  GamePorts::SetFadePainter(nullptr);
  GetSceneRequest()->Start(CSceneRequest::kCover, 0);
  DrawSceneRequest(*GetSceneRequest());
  EXPECT_TRUE(Painted().empty());
}

TEST(ExceptionTest, CarriesAWideMessageAndACode) {
  try {
    throw Exception(u"接続できません", Exception::kHttpRequestFailed);
  } catch (Exception e) {
    EXPECT_EQ(e.message, u"接続できません");
    EXPECT_EQ(e.code, 5);
  }
}

}  // namespace
