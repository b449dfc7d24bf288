#pragma once
// The engine-wide light table (four lights and a global ambient colour) and the parameter block that
// effects read once a draw. Nothing changes the table after Initialize; tests write it through GetTable.
#include <cstdint>

struct stLightColor {
  float r, g, b, a;
};
struct stLightVector {
  float x, y, z;
};

// One light in the device's light layout.
struct stLight {
  uint32_t type;  // 1 point, 2 spot, 3 directional
  stLightColor diffuse, specular, ambient;
  stLightVector position, direction;
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

constexpr uint32_t kLightDirectional = 3;

struct stLightTable {
  stLightColor ambient;  // "LightAmbient"
  uint8_t enabled[4];
  stLight lights[4];
};

struct stLightFloat4 {
  float x, y, z, w;
};

// What an effect's light parameters are filled from. A disabled light leaves zeros in its fields.
struct stLightShaderParameter {
  int32_t use[4];
  int32_t directional[4];
  float attenuation[4];
  stLightFloat4 position[4];
  stLightFloat4 direction[4];
  stLightFloat4 color[4];
  stLightFloat4 specular;  // light 0's, whether enabled or not
  stLightFloat4 ambient;
};

namespace VeskLight {
// The defaults: all lights off; each record zeroed, then ambient (1, 1, 1, 0), range 100, attenuations 0.1.
bool Initialize();
bool IsStarted();
void FillShaderParameter(stLightShaderParameter* out);
stLightTable* GetTable();
}  // namespace VeskLight
