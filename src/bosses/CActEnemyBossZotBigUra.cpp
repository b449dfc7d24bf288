/*
 * Plays three fixed attack scripts, one per fight. UpdateAttack hands kScript to the base's
 * RunScript, which runs a step's poses and then its actions each frame up to the step's end, and
 * returns from the last row to the first. The functions named in the rows belong to the base, and
 * this class holds no state of its own.
 */
#include "src/bosses/CActEnemyBossZotBigUra.h"

using Big = CActEnemyBossZotBigUra;

// The normal form's script with a stream and a wider fan in the first fight, a ring in the second, denser
// thunder, four fairies and the strike's rain in the last.
const Big::stStep CActEnemyBossZotBigUra::kFight1[] = {
    {{&Big::Sway}, {}, 140, false},
    {{&Big::Strain}, {}, 210, false},
    {{&Big::OpenPartC}, {&Big::BoltRow}, 140, false},
    {{&Big::Sway}, {&Big::FourLifts}, 100, false},
    {{&Big::OpenPartC}, {&Big::MouthStream}, 300, false},
    {{&Big::SettleParts, &Big::Strain}, {&Big::PartBWideFan}, 160, true},
    {{&Big::SettleParts}, {&Big::FairyPair}, 130, false},
};
// A step must outlast its last action frame, or that action never fires: MouthRing's volleys come
// on frames 70, 120 and 180 of 300, SideLifts' second cloud on 160 of 200.
const Big::stStep CActEnemyBossZotBigUra::kFight2[] = {
    {{&Big::Sway}, {}, 120, false},
    {{&Big::Strain}, {&Big::BlackFuzzPair}, 210, false},
    {{&Big::OpenPartC}, {&Big::Roar, &Big::Scattered20, &Big::LiftPairLow}, 260, false},
    {{&Big::OpenPartC}, {&Big::MouthRing}, 300, false},
    {{&Big::Sway, &Big::SettleParts}, {&Big::SideLifts}, 200, false},
    {{&Big::SettleParts}, {&Big::GreenFuzzPair}, 130, false},
    {{&Big::Strain}, {&Big::StreamFromPartB}, 210, true},
};
const Big::stStep CActEnemyBossZotBigUra::kFight3[] = {
    {{&Big::Sway}, {}, 140, false},
    {{&Big::Strain}, {&Big::FourFairies}, 210, false},
    {{&Big::OpenPartC}, {&Big::Roar, &Big::Swept18, &Big::LiftPairLow}, 240, false},
    {{&Big::Strain, &Big::SettleParts}, {}, 60, false},
    {{&Big::OpenPartsAC}, {}, 60, false},
    {{&Big::StrikeWithPartA, &Big::UpdatePartFrames}, {&Big::Thud, &Big::StrikeRain}, 190, false},
    {{&Big::SettleParts}, {&Big::BlackRabbitPair}, 170, false},
    {{&Big::Strain, &Big::SettleParts}, {}, 60, false},
    {{&Big::OpenPartB}, {&Big::PartBScatter}, 210, true},
};
// Entries follow fights 9, 11 and 13. Count needs the array bounds, which the header leaves open,
// so this must stay below the three definitions.
const Big::stScript CActEnemyBossZotBigUra::kScript = {{kFight1, kFight2, kFight3},
                                                       {Count(kFight1), Count(kFight2), Count(kFight3)}};

// Passing true turns on the throw at every third hit; kScript here is this class's own table,
// which hides the base's.
void CActEnemyBossZotBigUra::UpdateAttack() {
  BeginAttackFrame(true);
  RunScript(kScript);
  EndAttackFrame();
}
