/*
 * Builds the model text from a grid of points on the unit sphere. The vertex and face writers run
 * twice, once for the mesh and once for its normals, so both use the same indices. SampleLights
 * writes into the global light table, so VeskLight has to be initialised before it is called.
 */
#pragma once
// A sphere as model-file text (one frame, one mesh with outward normals, coordinates and one material), for
// the shading scenes and the mesh benchmark. `slices` x `stacks` quads, two triangles each (those at the
// poles have no area). Also the light rig both light it with.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/3d/VeskLight.h"

namespace kvtest {

// `stretch` scales the positions' axes (the normals stay the sphere's).
inline std::string SphereModelText(int slices, int stacks, float radius, const char* diffuse = "1.0;1.0;1.0;1.0;",
                                   const float stretch[3] = nullptr) {
  std::string s = "xof 0302txt 0032\nFrame Ball {\n Mesh BallMesh {\n";
  char line[160];
  // One column and one row more than the quads: the last column repeats the first in place but has
  // u = 1 instead of 0, which closes the texture seam. 24 by 12 gives 25 * 13 = 325 vertices.
  const int columns = slices + 1, rows = stacks + 1;
  auto point = [&](int i, int j, float* p) {
    const float theta = 3.1415927f * float(i) / float(stacks), phi = 6.2831853f * float(j) / float(slices);
    p[0] = std::sin(theta) * std::cos(phi);
    p[1] = std::cos(theta);
    p[2] = std::sin(theta) * std::sin(phi);
  };
  auto vertices = [&](float scale) {
    std::snprintf(line, sizeof line, "  %d;\n", rows * columns);
    std::string out = line;
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < columns; ++j) {
        float p[3];
        point(i, j, p);
        const bool last = i == rows - 1 && j == columns - 1;
        // The normals are asked for with scale 1, which is how the stretch is kept off them; a
        // stretched sphere therefore needs a radius other than 1.
        for (int k = 0; k < 3 && stretch && scale != 1.0f; ++k) p[k] *= stretch[k];
        std::snprintf(line, sizeof line, "  %.6f;%.6f;%.6f;%s\n", double(p[0] * scale), double(p[1] * scale),
                      double(p[2] * scale), last ? ";" : ",");
        out += line;
      }
    }
    return out;
  };
  auto faces = [&]() {
    std::snprintf(line, sizeof line, "  %d;\n", 2 * slices * stacks);
    std::string out = line;
    for (int i = 0; i < stacks; ++i) {
      for (int j = 0; j < slices; ++j) {
        // b is the next point along the row, c and d lie one row below. With 25 columns the first
        // quad is 0, 1, 25 and 1, 26, 25, both wound the same way.
        const int a = i * columns + j, b = a + 1, c = a + columns, d = c + 1;
        const bool last = i == stacks - 1 && j == slices - 1;
        std::snprintf(line, sizeof line, "  3;%d,%d,%d;,\n  3;%d,%d,%d;%s\n", a, b, c, b, d, c, last ? ";" : ",");
        out += line;
      }
    }
    return out;
  };
  s += vertices(radius) + faces();
  s += "  MeshNormals {\n" + vertices(1.0f) + faces() + "  }\n";
  std::snprintf(line, sizeof line, "  MeshTextureCoords {\n  %d;\n", rows * columns);
  s += line;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      const bool last = i == rows - 1 && j == columns - 1;
      std::snprintf(line, sizeof line, "  %.6f;%.6f;%s\n", double(float(j) / float(slices)),
                    double(float(i) / float(stacks)), last ? ";" : ",");
      s += line;
    }
  }
  s += "  }\n";
  std::snprintf(line, sizeof line, "  MeshMaterialList {\n  1;\n  %d;\n", 2 * slices * stacks);
  s += line;
  // One material index for each triangle, all 0; a semicolon instead of a comma ends the list.
  for (int f = 0; f < 2 * slices * stacks; ++f) s += f + 1 < 2 * slices * stacks ? "  0,\n" : "  0;\n";
  // `diffuse` must bring its own closing semicolon, as the default does; the one added here ends
  // the colour.
  s += std::string("   Material {\n    ") + diffuse + ";\n    8.0;\n    0.0;0.0;0.0;;\n    0.0;0.0;0.0;;\n   }\n";
  s += "  }\n }\n}\n";
  return s;
}

// Lights 0 to n - 1 on: directional, point, directional, point.
inline void SampleLights(int n) {
  stLight* l = VeskLight::GetTable()->lights;
  l[0].type = kLightDirectional;
  l[0].direction = {0.55f, -0.45f, 0.7f};
  l[0].diffuse = {1.0f, 0.95f, 0.85f, 1.0f};
  l[1].type = 1;
  l[1].position = {6.0f, -1.0f, -5.0f};
  l[1].diffuse = {0.9f, 0.25f, 0.2f, 1.0f};
  l[2].type = kLightDirectional;
  l[2].direction = {-0.4f, 0.8f, 0.45f};
  l[2].diffuse = {0.2f, 0.35f, 1.0f, 1.0f};
  l[3].type = 1;
  l[3].position = {-2.0f, 6.0f, -3.0f};
  l[3].diffuse = {0.2f, 0.9f, 0.3f, 1.0f};
  // Switches off the lights from n on as well, so a smaller n after a larger one leaves none
  // burning; 0 turns the four off.
  for (int i = 0; i < 4; ++i) VeskLight::GetTable()->enabled[i] = i < n ? 1 : 0;
}

}  // namespace kvtest
