// Indexed draws through the software device's vertex program: what the call refuses, that without a program
// it draws what the same vertices in index order draw, and the fog render state on the pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gpu/GpuVertexProgram.h"
#include "tests/platform/gpu/SoftTestUtil.h"

namespace {

struct stXyzVertex {  // Gpu::FvfXyz | FvfDiffuse
  float x, y, z;
  uint32_t color;
};

// A square over most of the target in clip space (identity transforms), two triangles of four vertices.
const stXyzVertex kSquare[4] = {{-0.75f, 0.75f, 0.5f, 0xFFFF8000u},
                                {0.75f, 0.75f, 0.5f, 0xFF00FF80u},
                                {0.75f, -0.75f, 0.5f, 0xFF8000FFu},
                                {-0.75f, -0.75f, 0.5f, 0xFFFFFFFFu}};
const uint16_t kIndices[6] = {0, 1, 2, 2, 3, 0};

TEST(SoftProgram, IndexedDrawsRefuseBadCallsAndDrawTheirVerticesInIndexOrder) {
  auto device = MakeSoftDevice();
  device->SetFVF(Gpu::FvfXyz | Gpu::FvfDiffuse);
  const uint32_t stride = sizeof(stXyzVertex);
  const uint16_t outside[6] = {0, 1, 2, 2, 4, 0};
  EXPECT_EQ(device->DrawIndexedPrimitiveUP(Gpu::PrimTriangleList, 0, 4, 2, outside, kSquare, stride), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->DrawIndexedPrimitiveUP(Gpu::PrimTriangleList, 1, 3, 2, kIndices, kSquare, stride), Gpu::ErrInvalidCall)
      << "index 0 lies below the first vertex";
  EXPECT_EQ(device->DrawIndexedPrimitiveUP(Gpu::PrimTriangleList, 0, 4, 2, nullptr, kSquare, stride), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->DrawIndexedPrimitiveUP(Gpu::PrimLineList, 0, 4, 1, kIndices, kSquare, stride), Gpu::ErrInvalidCall);
  EXPECT_EQ(device->DrawIndexedPrimitiveUP(Gpu::PrimTriangleList, 0, 70000, 2, kIndices, kSquare, stride),
            Gpu::ErrInvalidCall)
      << "more vertices than 16-bit indices reach";
  EXPECT_EQ(ReadBackBuffer(*device), std::vector<uint32_t>(64 * 64, 0xFF000000u)) << "nothing drawn";

  ASSERT_EQ(device->DrawIndexedPrimitiveUP(Gpu::PrimTriangleList, 0, 4, 2, kIndices, kSquare, stride), Gpu::Ok);
  const std::vector<uint32_t> indexed = ReadBackBuffer(*device);
  auto list = MakeSoftDevice();
  list->SetFVF(Gpu::FvfXyz | Gpu::FvfDiffuse);
  stXyzVertex expanded[6];
  for (int i = 0; i < 6; ++i) expanded[i] = kSquare[kIndices[i]];
  ASSERT_EQ(list->DrawPrimitiveUP(Gpu::PrimTriangleList, 2, expanded, stride), Gpu::Ok);
  EXPECT_EQ(indexed, ReadBackBuffer(*list));
}

TEST(SoftProgram, FogMovesPixelsTowardsTheFogColourByTheProgramsFactor) {
  struct stCase {
    float fogParameter[2];  // factor = clamp(depth * a + b)
    uint32_t want;
  };
  // The material colour (0.8, 0.4, 0.2) against the fog colour 0x2060A0: no fog, all fog, half and half.
  const stCase cases[] = {{{0.0f, 1.0f}, 0xFFCC6633u}, {{0.0f, 0.0f}, 0xFF2060A0u}, {{0.0f, 5.0f}, 0xFFCC6633u},
                          {{0.0f, 0.5f}, 0xFF76636Au}};
  for (const stCase& c : cases) {
    auto device = MakeSoftDevice();
    device->SetRenderState(Gpu::RsFogEnable, 1);
    device->SetRenderState(Gpu::RsFogColor, 0xFF2060A0u);
    device->SetTextureStageState(0, Gpu::TssColorOp, Gpu::TopSelectArg2);  // the vertex colour alone
    stGpuVertexProgram program;
    program.elements.position = 0;
    program.fogParameter[0] = c.fogParameter[0];
    program.fogParameter[1] = c.fogParameter[1];
    const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1.0f};
    std::memcpy(program.materialDiffuse, diffuse, sizeof diffuse);
    ASSERT_EQ(device->SetVertexProgram(&program), Gpu::Ok);
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(Gpu::PrimTriangleList, 0, 4, 2, kIndices, kSquare, sizeof(stXyzVertex)),
              Gpu::Ok);
    const std::vector<uint32_t> frame = ReadBackBuffer(*device);
    EXPECT_EQ(frame[32 * 64 + 32], c.want) << std::hex << frame[32 * 64 + 32];
    EXPECT_EQ(frame[2 * 64 + 2], 0xFF000000u) << "outside the square";
    // Without fog the same program gives the material colour.
    device->SetRenderState(Gpu::RsFogEnable, 0);
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(Gpu::PrimTriangleList, 0, 4, 2, kIndices, kSquare, sizeof(stXyzVertex)),
              Gpu::Ok);
    EXPECT_EQ(ReadBackBuffer(*device)[32 * 64 + 32], 0xFFCC6633u);
    ASSERT_EQ(device->SetVertexProgram(nullptr), Gpu::Ok);
  }
}

}  // namespace
