/*
 * Queues a frame of play in a fixed order, and DrawPlayView also flushes it. Backgrounds are drawn
 * in any case, while camera, actors, effects and display are skipped when their managers do not
 * exist.
 */
#include "src/stage/DrawPlayView.h"

#include "src/stage/CActManager.h"
#include "src/stage/CBgManager.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIndiManager.h"

void QueuePlayView(bool withDisplay) {
  CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
  if (CCameraObject::HasInstance()) {
    const CCameraObject* camera = CCameraObject::GetInstance();
    // A camera that was never placed has no view; the target is then shown one to one.
    if (camera->GetViewWidth() > 0.0f && camera->GetViewHeight() > 0.0f) {
      queue->SetCompositeSource(camera->GetViewWidth(), camera->GetViewHeight());
    }
  }
  // The draw pass is static state of the effect manager: set before the first draw and cleared
  // after the last, or creations would stay refused.
  CEffectManager::SetDrawPass(true);
  CBgManager::GetInstance()->Draw();
  if (CActManager::HasInstance()) CActManager::GetInstance()->Draw();
  if (CEffectManager::HasInstance()) CEffectManager::GetInstance()->Draw();
  if (withDisplay && CIndiManager::HasInstance()) CIndiManager::GetInstance()->Draw();
  CEffectManager::SetDrawPass(false);
}

void DrawPlayView(bool withDisplay) {
  QueuePlayView(withDisplay);
  CDrawRequestQueue::GetInstance()->Flush();
}
