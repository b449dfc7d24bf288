#pragma once
// The alternate floating minion (enemy id 110), beside the alternate Yorra (id 107): it sways sideways as it
// roams, dashes and swoops, a hover can knock it out, it gets up from a dash straight into the hover, and
// after a swoop's knock-out it gets up without a word to the boss, which keeps resting on its last report.
#include "src/bosses/CActEnemyZakoVelmit.h"

class CActEnemyZakoVelmitUra : public CActEnemyZakoVelmit {
 public:
  static const stVelmitKind kKind;

  CActEnemyZakoVelmitUra() : CActEnemyZakoVelmit(kKind) {}

  // The base's reset, then the full hit points and the pose by the speed.
  void ResetPosition() override;
};
