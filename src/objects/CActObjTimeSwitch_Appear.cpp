/*
 * Supplies the shared time switch with countdown A, the block id 147 and its own idle and running
 * pictures.
 */
#include "src/objects/CActObjTimeSwitch_Appear.h"

namespace {

const stAnimEntry kSwitch[2] = {
    {0, 1, 1001, 201, 1, 28, 42, 56, 61, 56, 61, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 1058, 201, 1, 28, 42, 56, 61, 56, 61, CActObject::kDepth, 1, 0, {0, 0}},
};

}  // namespace

CActObjTimeSwitch_Appear::CActObjTimeSwitch_Appear() : CActObjTimeSwitch(kTimerAppear, kBlockId, kSwitch) {}
