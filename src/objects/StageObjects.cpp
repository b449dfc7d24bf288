#include "src/objects/StageObjects.h"

#include "src/objects/CActObjGoal.h"
#include "src/objects/CActObjMapMoveDoor.h"
#include "src/stage/CActObjectFactory.h"

namespace StageObjects {

std::shared_ptr<CActBase> Create(int32_t id, float x, float y, int32_t mode, int32_t int1, int32_t int2, float speed,
                                 float float2, int32_t int3) {
  (void)float2;
  (void)int3;
  std::shared_ptr<CActObject> object;
  if (id == 270 || id == 271) {
    object = std::make_shared<CActObjGoal>();
  } else if (id == 260) {
    auto door = std::make_shared<CActObjMapMoveDoor>();
    door->SetTarget(int1, int2);
    object = door;
  } else {
    return nullptr;
  }
  object->SetKind(kActorObject);
  object->SetId(id);
  const float px = x + 20.0f, py = y + 20.0f;
  object->SetHomePosition(px, py);
  object->SetOldPosition(px, py);
  object->SetPosition(px, py);
  object->ReceiveFloat(speed);
  object->ReceiveInt(mode);
  object->Setup(nullptr);
  return object;
}

void InstallCreator() { CActObjectFactory::SetCreator(&Create); }

}  // namespace StageObjects
