#pragma once
// The part of the script API that the draw objects and effects provide: eDir, CADVPoint, CADVRect,
// DrawEffect, IDrawObject and ImageDrawObject, in that order. The talk layer registers ADV and the global
// g_ADVObject after them.
#include <lua.hpp>

void RegisterDrawScriptApi(lua_State* L);
