// Effect texts as read by CShader (effect files come from the data folders). The first two bytes also
// pick a feature mask whose generated text must always read. Properties: a refused text leaves no
// technique; an accepted one has a technique, begins and ends, takes every declared number parameter at its
// full length and nothing longer, and gives a vertex program that runs on any vertex bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/3d/CShader.h"
#include "platform/gpu/GpuVertexProgram.h"
#include "platform/gpu/soft/SoftVertexProgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 2) {
    const uint32_t features = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    CShader generated;
    if (!generated.CreateFromFeatures(features, 1 + data[0] % 4, 1 + data[1] % 64, nullptr)) std::abort();
  }
  CShader s;
  if (!s.CreateFromMemory(reinterpret_cast<const char*>(data), uint32_t(size))) {
    if (!s.GetTechniques().empty()) std::abort();
    return 0;
  }
  uint32_t passes = 0;
  if (s.GetTechniques().empty() || !s.Begin(&passes, 0) || !s.End()) std::abort();
  const std::string text = s.GetSource();
  for (const auto& name : {"mTransform", "Alpha", "Colors", "x"}) {
    const stFxParameter* p = s.FindParameter(name);
    if (!p || p->width == 0) continue;
    std::vector<float> values(p->values.size() + 1, 1.0f);
    if (!s.SetFloatArray(name, values.data(), uint32_t(p->values.size()))) std::abort();
    if (s.SetFloatArray(name, values.data(), uint32_t(values.size()))) std::abort();
  }
  stGpuVertexProgram program;
  if (!s.GetVertexProgram(&program)) std::abort();
  program.elements = {0, 12, 24, 36, 48, 60, 64, 68};
  uint8_t vertex[76] = {};
  for (size_t i = 0; i < sizeof vertex && i < size; ++i) vertex[i] = data[size - 1 - i];
  stGpuVertexOutput out;
  SoftVertexProgram::Run(program, vertex, &out);
  return 0;
}
