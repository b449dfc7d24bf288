/*
 * Exposes the draw types to Lua, value types first: CADVRect has a CADVPoint property, and the
 * loop methods of DrawEffect take another DrawEffect. Scripts build points, rectangles and effects
 * themselves, then hand effects to draw objects through SetDrawEffect or AddDrawEffect. The
 * strings here are the names scripts use, so renaming one breaks them even though the C++ still
 * compiles.
 */
#include "src/talk/DrawScriptApi.h"

#include "src/talk/ADVTypes.h"
#include "src/talk/DrawEffect.h"
#include "src/talk/IDrawObject.h"
#include "src/talk/LuaBinding.h"

void RegisterDrawScriptApi(lua_State* L) {
  LuaEnum(L, "eDir", {{"left", 1}, {"right", 0}});
  LuaClass<CADVPoint>(L, "CADVPoint")
      .Constructor<>()
      .Constructor<float, float>()
      .Method("set", &CADVPoint::set)
      .Property("Px", &CADVPoint::Px)
      .Property("Py", &CADVPoint::Py);
  LuaClass<CADVRect>(L, "CADVRect")
      .Constructor<>()
      .Constructor<float, float, float, float>()
      .Method("set", &CADVRect::set)
      .Property("p", &CADVRect::p)
      .Property("Sx", &CADVRect::Sx)
      .Property("Sy", &CADVRect::Sy);
  // Without an argument no list exists until the first effect; with a number the timed list is
  // made at once.
  LuaClass<DrawEffect>(L, "DrawEffect")
      .Constructor<>()
      .Constructor<uint32_t>()
      .Method("move", &DrawEffect::move)
      .Method("movePersistent", &DrawEffect::movePersistent)
      .Method("alpha", &DrawEffect::alpha)
      .Method("alphaPersistent", &DrawEffect::alphaPersistent)
      .Method("color", &DrawEffect::color)
      .Method("colorPersistent", &DrawEffect::colorPersistent)
      .Method("loop", &DrawEffect::loop)
      .Method("loopPersistent", &DrawEffect::loopPersistent);
  // No constructor is registered, nor are Update, DrawSelf and GetWork, which DrawFunctionLayer
  // calls.
  LuaClass<IDrawObject>(L, "IDrawObject")
      .Method("ClearEffect", &IDrawObject::ClearEffect)
      .Method("SetDrawEffect", &IDrawObject::SetDrawEffect)
      .Method("AddDrawEffect", &IDrawObject::AddDrawEffect)
      .Method("SetFinal", &IDrawObject::SetFinal)
      .Method("SetDelete", &IDrawObject::SetDelete)
      .Method("GetCount", &IDrawObject::GetCount)
      .Method("GetAlpha", &IDrawObject::GetAlpha)
      .Method("SetAlpha", &IDrawObject::SetAlpha)
      .Method("GetColor", &IDrawObject::GetColor)
      .Method("SetColor", &IDrawObject::SetColor);
  // Names IDrawObject as its base, so it comes after it.
  LuaClass<ImageDrawObject, IDrawObject>(L, "ImageDrawObject").Method("SetSrcRect", &ImageDrawObject::SetSrcRect);
}
