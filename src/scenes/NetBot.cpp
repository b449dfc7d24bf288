#include "src/scenes/NetBot.h"

#include "src/scenes/CNetWorkEntryTask.h"
#include "src/scenes/CTitleTask.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CMainTaskManager.h"

namespace {

// A button is pressed once every this many frames: menus see a fresh press, never a held one.
constexpr uint32_t kPressEvery = 8;

template <class T>
T* SceneTask(SceneId scene) {
  CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
  if (tasks->GetCurrentScene() != scene) return nullptr;
  return dynamic_cast<T*>(tasks->GetSceneTask(scene));
}

}  // namespace

uint16_t CMenuBot::ButtonsDown() {
  ++tick_;
  if (tick_ % kPressEvery != 0) return 0;
  const SceneId scene = CMainTaskManager::CreateInstance()->GetCurrentScene();
  if (scene == SceneId::Title) return Title();
  if (scene == SceneId::NetWorkEntry) return Entry();
  return 0;
}

uint16_t CMenuBot::Title() {
  const CTitleTask* title = SceneTask<CTitleTask>(SceneId::Title);
  if (entered_ || !title || title->GetState() != CTitleTask::kStateMenu) return 0;
  return title->GetSelected() == CTitleTask::kEntryNetwork ? BUTTON_OK : BUTTON_DOWN;
}

uint16_t CMenuBot::Entry() {
  const CNetWorkEntryTask* entry = SceneTask<CNetWorkEntryTask>(SceneId::NetWorkEntry);
  if (!entry) return 0;
  entered_ = true;
  if (entry->Screen() != entry->RequestedScreen()) return 0;
  const int32_t phase = entry->Phase();
  switch (entry->Screen()) {
    case CNetWorkEntryTask::kScreenMenu: {
      if (phase != 1) return 0;
      const int32_t want = host_ ? 0 : 1;
      return entry->Cursor().current == want ? BUTTON_OK : BUTTON_DOWN;
    }
    case CNetWorkEntryTask::kScreenHost:
      // The form submits with the stored room texts; an error panel is dismissed.
      return phase == 2 || phase == 4 ? BUTTON_OK : 0;
    case CNetWorkEntryTask::kScreenJoin: {
      if (phase == 8) return BUTTON_OK;
      if (phase != 3) return 0;
      // The first room that can be joined without a password; none listed yet: back, and list again.
      int32_t target = -1;
      const auto& rows = entry->Rows();
      for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].valid && rows[i].joinable == 0 && !rows[i].password) {
          target = static_cast<int32_t>(i);
          break;
        }
      }
      if (target < 0) return entry->PhaseFrames() > 60 ? BUTTON_CANCEL : 0;
      return entry->Cursor().current == target ? BUTTON_OK : BUTTON_DOWN;
    }
    default:
      return 0;
  }
}
