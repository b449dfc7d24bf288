/*
 * Holds the one shared manager, which is built on first request and built anew if asked for after
 * DestroyInstance. AddLayer configures a layer completely before it joins the task list, since the
 * layer picks its image slot from its kind on its first update and does not choose again later.
 */
#include "src/stage/CBgManager.h"

#include "engine/core/VeskLog.h"
#include "src/stage/CBgBase.h"

namespace {
std::unique_ptr<CBgManager>& Instance() {
  static std::unique_ptr<CBgManager> instance;
  return instance;
}
}  // namespace

CBgManager* CBgManager::GetInstance() {
  if (!Instance()) Instance() = std::make_unique<CBgManager>();
  return Instance().get();
}

void CBgManager::DestroyInstance() { Instance().reset(); }

std::shared_ptr<CBgBase> CBgManager::AddLayer(int32_t kind, float scrollX, float scrollY, float imageWidth,
                                              float imageHeight, float anchorX, float anchorY) {
  if (kind != CBgBase::kFarKind && kind != CBgBase::kNearKind) {
    VeskLog::WriteError("CBgManager: background kind %d has no image slot; the layer is not added", kind);
    return nullptr;
  }
  auto layer = std::make_shared<CBgBase>();
  layer->SetKind(kind);
  layer->SetScroll(scrollX, scrollY);
  layer->SetImageSize(imageWidth, imageHeight);
  layer->SetAnchor(anchorX, anchorY);
  AddTask(layer);
  return layer;
}
