#include "src/stage/players/PlayerCharacters.h"

#include "src/stage/CActPlayerFactory.h"
#include "src/stage/players/CActPlayerHuxen.h"
#include "src/stage/players/CActPlayerKettra.h"
#include "src/stage/players/CActPlayerOrvie.h"
#include "src/stage/players/CActPlayerPemlow.h"

namespace PlayerCharacters {

namespace {
template <class T>
std::shared_ptr<CActPlayer> Make() {
  return std::make_shared<T>();
}

struct stMaker {
  int32_t kind;
  std::shared_ptr<CActPlayer> (*make)();
};

constexpr stMaker kMakers[] = {
    {kCharacterKettra, &Make<CActPlayerKettra>},
    {kCharacterOrvie, &Make<CActPlayerOrvie>},
    {kCharacterHuxen, &Make<CActPlayerHuxen>},
    {kCharacterPemlow, &Make<CActPlayerPemlow>},
};
}  // namespace

std::shared_ptr<CActPlayer> Create(int32_t kind, float x, float y, int32_t player, int32_t colourVariant) {
  std::shared_ptr<CActPlayer> made;
  for (const stMaker& maker : kMakers) {
    if (maker.kind == kind) made = maker.make();
  }
  if (!made) return nullptr;
  made->SetKind(kActorPlayer);
  made->SetId(kind);
  made->SetColourVariant(colourVariant);
  made->SetHomePosition(x, y);
  made->SetOldPosition(x, y);
  made->SetPosition(x, y);
  int32_t index = player;
  made->Setup(&index);
  made->ResetPosition();
  return made;
}

void Register() { CActPlayerFactory::SetCreator(&Create); }

}  // namespace PlayerCharacters
