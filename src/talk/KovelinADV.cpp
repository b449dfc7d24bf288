#include "src/talk/KovelinADV.h"

#include <type_traits>

#include "src/shell/CBGMManager.h"
#include "src/shell/CSoundEffectBank.h"

// Every script number is a kind the manager takes as it stands; there is nothing to narrow or refuse.
static_assert(std::is_same_v<BgmKind, int>, "a music number must pass to the manager unchanged");

KovelinADV::~KovelinADV() = default;

void KovelinADV::OnChangeBGM(int music) { CBGMManager::GetInstance()->Play(music); }

void KovelinADV::OnPlaySE(int sound) {
  // Checked here rather than left to the bank, which would log every stray number a script sends.
  if (sound < 0 || sound >= kSoundEffectCount) return;
  CSoundEffectBank::GetInstance()->Request(sound);
}
