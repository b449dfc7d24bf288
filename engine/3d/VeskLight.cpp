/*
 * Keeps one static light table and copies the parts that effects use into a flat parameter block.
 * Initialize writes the defaults, GetTable hands out the table itself, and FillShaderParameter
 * reads whatever stands in it when called.
 */
#include "engine/3d/VeskLight.h"

#include <cstring>

namespace {
stLightTable g_table;
bool g_started = false;

stLightFloat4 Float4(const stLightVector& v) { return {v.x, v.y, v.z, 1.0f}; }
stLightFloat4 Float4(const stLightColor& c) { return {c.r, c.g, c.b, c.a}; }
}  // namespace

namespace VeskLight {

bool Initialize() {
  std::memset(&g_table, 0, sizeof(g_table));
  for (stLight& l : g_table.lights) {
    l.ambient = {1.0f, 1.0f, 1.0f, 0.0f};
    l.range = 100.0f;
    l.attenuation0 = l.attenuation1 = l.attenuation2 = 0.1f;
  }
  g_started = true;
  return true;
}

bool IsStarted() { return g_started; }

stLightTable* GetTable() { return &g_table; }

void FillShaderParameter(stLightShaderParameter* out) {
  std::memset(out, 0, sizeof(*out));
  for (int i = 0; i < 4; ++i) {
    out->use[i] = g_table.enabled[i];
    // The flag is already written; the other fields keep the zeros of the memset.
    if (!g_table.enabled[i]) continue;
    const stLight& l = g_table.lights[i];
    out->directional[i] = l.type == kLightDirectional ? 1 : 0;
    // Of the three attenuation factors, attenuation1 alone is passed on.
    out->attenuation[i] = l.attenuation1;
    out->position[i] = Float4(l.position);
    out->direction[i] = Float4(l.direction);
    out->color[i] = Float4(l.diffuse);
  }
  out->specular = Float4(g_table.lights[0].specular);
  out->ambient = Float4(g_table.ambient);
}

}  // namespace VeskLight
