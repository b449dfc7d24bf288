// The dormant point and line batches: capacities, rounding, line clipping, their facades.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/graphics/CLine2D.h"
#include "engine/graphics/CPoint2D.h"
#include "engine/graphics/VeskLine.h"
#include "engine/graphics/VeskPoint.h"
#include "tests/engine/graphics/Prim2DTestUtil.h"

class LinePoint : public C2DTest {};

// Capacity counts vertices, and an item is taken only if the total stays below it. With capacity 4
// the second line would bring the count to 4 and is refused; with capacity 5 both lines fit.
TEST_F(LinePoint, CapacitiesKeepTheLastPlaceFree) {
  const struct {
    bool lines;
    uint32_t capacity, items;
    uint32_t taken;
  } rows[] = {{false, 4, 4, 3}, {true, 4, 2, 1}, {true, 5, 2, 2}, {true, 5, 3, 2}};
  for (const auto& r : rows) {
    CPrimitive2DBase* b = nullptr;
    std::vector<stVertex2D> in(r.items * (r.lines ? 2 : 1), V(5, 5));
    bool pushed = true;
    size_t uploaded = 0;
    if (r.lines) {
      auto* l = Make<CLine2D>(r.capacity);
      uploaded = l->Run(in, 2, &pushed).size() / 2;
      b = l;
    } else {
      auto* p = Make<CPoint2D>(r.capacity);
      uploaded = p->Run(in, 1, &pushed).size();
      b = p;
    }
    EXPECT_EQ(uploaded, r.taken) << r.lines << " " << r.capacity;
    // The push reports failure as soon as one item is left out, though the earlier ones are still
    // uploaded.
    EXPECT_EQ(pushed, r.taken == r.items);
    // Four floats of position and a four-byte colour make 20 bytes; there are no texture
    // coordinates.
    EXPECT_EQ(b->GetVertexSize(), 20u);
    EXPECT_EQ(b->GetFvf(), 0x44u);
    b->Release();
  }
}

TEST_F(LinePoint, PointsRoundToWholeUnitsAndSkipWhatIsClipped) {
  auto* p = Make<CPoint2D>(16u);
  const stGpuRect rect{0, 0, 100, 100};
  p->SetClipRect(&rect);
  // truncate(v + 0.5): 10.6 -> 11, -1.6 -> -1 (towards zero); then the half-pixel shift.
  const std::vector<stVertex2D> v = p->Run({V(10.6f, 20.4f), V(-1.6f, 5), V(101, 5), V(50, 50)}, 1);
  ASSERT_EQ(v.size(), 2u) << "-1.5 and 100.5 lie outside";
  EXPECT_EQ(v[0].x, 10.5f);
  EXPECT_EQ(v[0].y, 19.5f);
  // Points dropped by the clip rectangle do not count as requested.
  EXPECT_EQ(p->GetRequestedVertexCount(), 2u);
  stVertex2D out;
  // Without a clip rectangle the second point's place can be seen: -1.6 + 0.5 = -1.1 is cut to -1,
  // then shifted to -1.5. Rounding down would give -2.5.
  CPoint2D::TransformPoint(st2DTransform(), V(-1.6f, 0), &out);
  EXPECT_EQ(out.x, -1.5f);
  p->Release();
}

// ClipLine works on vertices that are already transformed, so no half-pixel shift appears in the
// expected values. It returns 2 vertices or 0.
TEST_F(LinePoint, LineClipping) {
  auto* l = Make<CLine2D>(16u);
  const stGpuRect rect{0, 0, 100, 100};
  l->SetClipRect(&rect);
  const struct {
    const char* name;
    stVertex2D a, b;
    uint32_t want;
    float ax, ay, bx, by;
  } rows[] = {
      {"inside", V(10, 10), V(90, 90), 2, 10, 10, 90, 90},
      {"beyond the right edge", V(50, 50, 0, 0xFF000000u), V(150, 50, 0, 0xFFFFFFFFu), 2, 50, 50, 100, 50},
      {"both left", V(-5, 10), V(-1, 90), 0, 0, 0, 0, 0},
      {"across the corner", V(-50, 50), V(50, -50), 2, 0, 0, 0, 0},
      {"the left edge leaves a zero-length line", V(-10, 0), V(0, 10), 2, 0, 10, 0, 10},
      // The left edge leaves (0, -10) to (0, -10), wholly above the top edge, whose crossing would divide
      // by the zero difference of their y: the line is dropped instead.
      {"zero-length piece beyond a later edge", V(-10, 10), V(0, -10), 0, 0, 0, 0, 0},
      {"piece beyond a later edge", V(-10, 10), V(10, -30), 0, 0, 0, 0, 0},
      {"zero length inside", V(5, 5), V(5, 5), 2, 5, 5, 5, 5},
  };
  // The edges are applied one after another, each to what the last one left. For (-10, 10) to (10,
  // -30) the left edge gives (0, -10) to (10, -30), which lies wholly above the top edge and is
  // dropped.
  for (const auto& r : rows) {
    const stVertex2D in[2] = {r.a, r.b};
    stVertex2D out[2];
    ASSERT_EQ(l->ClipLine(in, out), r.want) << r.name;
    // A dropped line has no ends to compare; the zeros in its row are only fillers.
    if (r.want == 0) continue;
    EXPECT_FALSE(std::isnan(out[0].x) || std::isnan(out[1].y)) << r.name;
    EXPECT_FLOAT_EQ(out[0].x, r.ax) << r.name;
    EXPECT_FLOAT_EQ(out[0].y, r.ay) << r.name;
    EXPECT_FLOAT_EQ(out[1].x, r.bx) << r.name;
    EXPECT_FLOAT_EQ(out[1].y, r.by) << r.name;
  }
  // The end moved onto the edge carries the interpolated colour.
  const stVertex2D in[2] = {rows[1].a, rows[1].b};
  stVertex2D out[2];
  l->ClipLine(in, out);
  // The crossing lies at (100 - 50) / (150 - 50) = 0.5, and 127.5 is cut to 127, or 0x7F, in each
  // colour channel. Alpha is 0xFF at both ends and stays so.
  EXPECT_EQ(out[1].color, 0xFF7F7F7Fu);
  l->Release();
}

TEST_F(LinePoint, RenderingAsPointAndLineLists) {
  auto* p = Make<CPoint2D>(8u);
  auto* l = Make<CLine2D>(8u);
  p->Run({V(1, 1), V(2, 2)}, 1);
  l->Run({V(1, 1), V(5, 5), V(2, 2), V(6, 6)}, 2);
  // Filling the batches comes first, so that only the calls made by Rendering are counted.
  device_->ClearCalls();
  p->Rendering();
  l->Rendering();
  EXPECT_EQ(device_->Count("DrawPrimitive 1 0 2"), 1);  // point list of 2
  // The last number counts primitives, not vertices: four vertices make two lines.
  EXPECT_EQ(device_->Count("DrawPrimitive 2 0 2"), 1);  // line list of 2
  EXPECT_EQ(device_->Count("SetStreamSource 0 0 20"), 2);
  p->Release();
  l->Release();
}

TEST_F(LinePoint, FacadesPassTheSettingsOn) {
  ASSERT_TRUE(VeskPoint::Initialize());
  ASSERT_TRUE(VeskLine::Initialize());
  CLine2D* l = VeskLine::GetManager()->Create(8);
  CPoint2D* p = VeskPoint::GetManager()->Create(8);
  ASSERT_NE(l, nullptr);
  ASSERT_NE(p, nullptr);
  stGpuRect rect{0, 0, 64, 32};
  // The batches exist already, so this shows that a setting reaches them through their managers.
  Vesk3D::SetClipRect2D(true, &rect);
  Vesk3D::SetScale2D(true, 1, 2, 3);
  EXPECT_TRUE(l->IsClipping());
  // The rectangle given to Vesk3D excludes its right edge, while the batch keeps the last column
  // inside: 64 becomes 63.
  EXPECT_EQ(p->GetClipRect().right, 63);
  EXPECT_TRUE(p->GetTransform().scale);
  EXPECT_EQ(l->GetTransform().scaleFactor, 3);
  // The reset must leave the batch with a vertex buffer, without the test calling the batch
  // itself.
  Vesk3D::ResetDevice(true);
  EXPECT_TRUE(l->HasVertexBuffer());
  VeskLine::Finalize();
  VeskPoint::Finalize();
  EXPECT_EQ(VeskLine::GetManager(), nullptr);
}
