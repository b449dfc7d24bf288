// The talk characters' description files, read as "setting.xml" and as "old_setting.xml".
// Properties: any input is either read or refused with an error naming the file; a record read has sizes of
// at least 1 (bodies within kMaxSize), side face counts of at least 1 (each clamp a warning naming the file),
// faces numbered on from the graphics before without leaving the ints, canvases the smallest powers of two
// that hold the body and together within their budget, at most kMaxGraphics graphics, and image names
// inside the character's folder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "src/talk/CharaSettings.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsCanvas(int canvas, int size) { return canvas >= size && canvas < 2 * size && (canvas & (canvas - 1)) == 0; }

void Run(const uint8_t* data, size_t size, bool newFormat) {
  const std::string file = newFormat ? "f/setting.xml" : "f/old_setting.xml";
  const CharaSettings::Result r = CharaSettings::Parse("chara", "Chara", "f/", file, newFormat, data, size);
  if (!r.ok) {
    Check(r.error.compare(0, file.size() + 2, file + ": ") == 0);
    return;
  }
  Check(r.error.empty() && r.chara.newFormat == newFormat && r.chara.displayName == "<tume>Chara</tume>");
  // A value out of its range was clamped into it, with a warning naming the file.
  for (const std::string& warning : r.warnings) Check(warning.compare(0, file.size() + 2, file + ": ") == 0);
  Check(r.chara.graphics.size() <= static_cast<size_t>(CharaSettings::kMaxGraphics));
  long long faces = 0;
  long long canvasPixels = 0;
  for (const stCharaGraphicSettings& g : r.chara.graphics) {
    Check(g.width >= 1 && g.width <= CharaSettings::kMaxSize && g.height >= 1 && g.height <= CharaSettings::kMaxSize);
    Check(g.sideFaceNum >= 1 && g.firstFace == faces);
    faces += g.faceNum;
    Check(faces >= INT32_MIN && faces <= INT32_MAX);
    Check(g.image.compare(0, 2, "f/") == 0 && g.image.find('/', 2) == std::string::npos);
    if (newFormat) {
      Check(g.faceWidth >= 1 && g.faceHeight >= 1);
      Check(IsCanvas(g.canvasWidth, g.width) && IsCanvas(g.canvasHeight, g.height));
      canvasPixels += static_cast<long long>(g.canvasWidth) * g.canvasHeight;
      Check(canvasPixels <= CharaSettings::kMaxCanvasPixels);
      Check(g.faceImage.compare(0, 2, "f/") == 0 && g.faceImage.find('/', 2) == std::string::npos);
    } else {
      Check(g.faceImage.empty() && g.canvasWidth == 0 && g.canvasHeight == 0 && g.faceWidth == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size, true);
  Run(data, size, false);
  return 0;
}
