#include "talk/BasicADVLayer.h"
#include "talk/DrawScriptApi.h"

void BasicADVLayer::RegisterScriptApi(lua_State* L) { RegisterDrawScriptApi(L); }
