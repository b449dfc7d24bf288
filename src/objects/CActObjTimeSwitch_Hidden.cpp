/*
 * Supplies the shared time switch with countdown B, the block id 149 and its own idle and running
 * pictures.
 */
#include "src/objects/CActObjTimeSwitch_Hidden.h"

namespace {

const stAnimEntry kSwitch[2] = {
    {0, 1, 1114, 201, 1, 28, 42, 56, 62, 56, 62, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 1171, 201, 1, 28, 42, 56, 62, 56, 62, CActObject::kDepth, 1, 0, {0, 0}},
};

}  // namespace

CActObjTimeSwitch_Hidden::CActObjTimeSwitch_Hidden() : CActObjTimeSwitch(kTimerHidden, kBlockId, kSwitch) {}
