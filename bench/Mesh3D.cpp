// A lit, textured mesh of 10,000 triangles drawn at 1024 x 576 through its effect on the software device,
// on one thread: frames per second, and the share of the frame the vertex stage takes (its time measured by
// running the effect's vertex program over the mesh's vertices alone, as a draw runs it once per vertex).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/3d/CModel.h"
#include "engine/3d/VeskCamera.h"
#include "engine/3d/VeskKeyFrame.h"
#include "engine/3d/VeskLight.h"
#include "engine/3d/VeskShaderFx.h"
#include "engine/graphics/CTexture.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/graphics/VeskTexture.h"
#include "platform/gpu/soft/SoftVertexProgram.h"
#include "platform/gpu/soft/SoftWorkers.h"
#include "tests/engine/3d/SphereModel.h"

namespace {

using Clock = std::chrono::steady_clock;

// Makes a board of 16-pixel squares. The result is null if creation fails, and the caller releases
// it.
CTexture* Checker() {
  CTexture* t = VeskTexture::Create(256, 256, 12);
  void* bits = nullptr;
  int pitch = 0;
  if (t && VeskTexture::Lock(t, &bits, &pitch, nullptr, nullptr, nullptr)) {
    for (int y = 0; y < 256; ++y) {
      // Rows are found through the pitch, which is in bytes and may exceed 256 * 4.
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(y) * pitch);
      // The parity of the two square indices picks the colour: x = 20, y = 40 gives 1 + 2 = 3,
      // odd, so 0xFFE0C080.
      for (int x = 0; x < 256; ++x) row[x] = ((x / 16 + y / 16) & 1) ? 0xFFE0C080u : 0xFF4070B0u;
    }
    VeskTexture::Unlock(t, true);
  }
  return t;
}

void Lights() {
  VeskLight::GetTable()->ambient = {0.12f, 0.12f, 0.16f, 1.0f};
  kvtest::SampleLights(4);
}

void BM_LitTexturedMesh(benchmark::State& state) {
  // The calls run in order and stop at the first failure, which skips the benchmark.
  if (!Vesk3D::Initialize() || !Vesk3D::CreateDevice(nullptr, true) || !VeskTexture::Initialize() ||
      !VeskCamera::Initialize() || !VeskKeyFrame::Initialize() || !VeskLight::Initialize() ||
      !VeskModelEx::Initialize()) {
    state.SkipWithError("no device");
    return;
  }
  // One thread keeps the frame time comparable with the vertex stage, which is timed on this
  // thread alone.
  SoftWorkers::SetThreads(1);
  Vesk3D::SetDefaultState();
  const int camera = VeskCamera::Create();
  // 1.0471976 is pi / 3, or 60 degrees; the last argument matches the 1024 x 576 picture.
  VeskCamera::SetProjection(camera, 1.0471976f, 1.0f, 100.0f, 1024.0f / 576.0f);
  VeskCamera::SetView(camera, CVector3(0, 0, -10), CVector3(0, 0, 0), CVector3(0, 1, 0));
  VeskCamera::Apply(camera);
  Vesk3D::SetRenderState(Gpu::RsCullMode, Gpu::CullCcw);
  Lights();
  const std::string text = kvtest::SphereModelText(100, 50, 4.0f);
  CModel* model = VeskModelEx::GetManager()->CreateFromMemory(text.data(), uint32_t(text.size()), 1, 1, 0, 0);
  CTexture* texture = Checker();
  if (!model || !texture) {
    state.SkipWithError("no model");
    return;
  }
  model->SetTexture(0, texture, -1, -1);
  model->CreateEffects(2, -1);  // four lights, plain coordinates
  CMatrix world;
  world.RotationY(0.4f);
  model->UpdatePose(0, 0, 1);
  model->UpdateWorld(world);

  uint32_t triangles = 0;
  // The untimed first frame and the timed ones share this body, and `triangles` keeps what the
  // latest Rendering call returned.
  auto frame = [&] {
    Vesk3D::BeginScene();
    Vesk3D::Clear(1, 0xFF203040u, 1.0f, 0, nullptr);
    triangles = model->Rendering();
    Vesk3D::EndScene();
  };
  // A draw has to come before the vertex program is fetched below. It also keeps first-use costs
  // out of the timed loop.
  frame();

  // The vertex stage alone: the program of the last draw over every vertex the draw ran it on.
  CBaseMesh* mesh = model->GetMeshAt(0);
  stGpuVertexProgram program;
  double stageSeconds = 0.0;
  // Without a program the stage time stays 0, and so do both vertex counters.
  if (mesh->GetEffect()->GetVertexProgram(&program)) {
    // Byte offsets of the elements within one 76-byte vertex record; they must agree with the
    // stride used in the loop below.
    program.elements = {0, 12, 24, 36, 48, 60, 64, 68};
    const uint8_t* records = reinterpret_cast<const uint8_t*>(mesh->GetVertexBuffer()->GetRecords());
    const uint32_t count = mesh->GetVertexBuffer()->GetVertexCount();
    constexpr int kRuns = 50;
    float sink = 0.0f;
    const Clock::time_point start = Clock::now();
    for (int run = 0; run < kRuns; ++run) {
      for (uint32_t v = 0; v < count; ++v) {
        stGpuVertexOutput out;
        SoftVertexProgram::Run(program, records + size_t(v) * 76, &out);
        // Summing one output of every run, and marking the sum as used afterwards, keeps the
        // compiler from removing the calls.
        sink += out.color[0];
      }
    }
    // Divided by the number of runs, this is the time of one pass over the mesh, the amount of
    // vertex work in one frame.
    stageSeconds = std::chrono::duration<double>(Clock::now() - start).count() / kRuns;
    benchmark::DoNotOptimize(sink);
  }

  double frameSeconds = 0.0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    frame();
    // Frames are also timed by hand because the share below needs seconds per frame inside this
    // function.
    frameSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  frameSeconds /= double(state.iterations());
  state.counters["triangles"] = triangles;
  state.counters["fps"] = frameSeconds > 0.0 ? 1.0 / frameSeconds : 0.0;
  state.counters["vertex_stage_ms"] = stageSeconds * 1000.0;
  // An estimate, since the stage was timed apart from the frames: 2 ms of stage against an 8 ms
  // frame gives 0.25.
  state.counters["vertex_share"] = frameSeconds > 0.0 ? stageSeconds / frameSeconds : 0.0;

  // The model goes before the texture set on it, both go before their modules are finalized, and
  // the device layer is closed last.
  model->Release();
  VeskTexture::Release(texture);
  VeskModelEx::Finalize();
  VeskShaderFx::Finalize();
  VeskKeyFrame::Finalize();
  VeskCamera::Finalize();
  VeskTexture::Finalize();
  Vesk3D::Finalize();
  SoftWorkers::SetThreads(0);
}
BENCHMARK(BM_LitTexturedMesh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
