// X model files as the model loader reads them, text and binary: the reader either refuses the bytes or
// gives a tree; the loader builds a model from every tree it is given (bad counts and indices skip the mesh
// or key block) without reading outside its input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/3d/CModel.h"
#include "engine/3d/VeskKeyFrame.h"
#include "engine/3d/XFileParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    VeskKeyFrame::SetConfiguredCount(4096);
    return VeskKeyFrame::Initialize();
  }();
  (void)started;
  stXDocument doc;
  std::string error;
  const bool parsed = XFile::Parse(data, size, &doc, &error);
  if (!parsed && error.empty()) std::abort();
  CModelLoader* loader = new CModelLoader();
  const bool loaded = loader->LoadFromMemory(data, uint32_t(size), 1, 1, nullptr);
  if (loaded != parsed) std::abort();
  CModel* model = nullptr;
  if (loaded) {
    if (!loader->GetModel(&model)) std::abort();
    for (int t = 0; t < 3; ++t) {
      model->UpdatePose(float(t * 40), float(t * 40), t);
      model->UpdateWorld(CMatrix(CMatrix::eIdentity));
    }
    for (int i = 0; i < model->GetMeshCount(); ++i) {
      CBaseMesh* m = model->GetMeshAt(i);
      if (!m->GetVertexBuffer() || !m->GetIndex()) std::abort();
      for (uint32_t k = 0; k < m->GetIndex()->GetIndexCount(); ++k) {
        if (m->GetIndex()->GetIndices()[k] >= m->GetVertexBuffer()->GetVertexCount()) std::abort();
      }
    }
    model->Release();
  }
  loader->Release();
  return 0;
}
