#pragma once
// What the dialog layer draws, as commands to a renderer: filled rectangles and runs of glyph masks.
// Controls decide what to draw; a renderer decides how (the engine's 2D drawing in the game, a recording
// in tests). Coordinates are screen pixels; colours are ARGB; a glyph mask's level scales the run
// colour's alpha.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dialog/IDialogFont.h"

struct stDialogRectF {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

struct stDialogGlyphDraw {
  float x = 0.0f;  // top-left corner of the mask
  float y = 0.0f;
  const stDialogGlyph* glyph = nullptr;  // valid while the font lives (until the layer's Finalize)
};

struct stDialogTextRun {
  int font = 0;         // the font number the glyphs come from; with glyph->index a key for caching
  std::u16string text;  // the characters shown, as drawn (a masked box shows its mask characters)
  uint32_t colour = 0;
  float x = 0.0f;  // where the run's first line starts: pen position and line top
  float y = 0.0f;
  bool clipped = true;  // glyphs are cut at the clip rectangle
  stDialogRectF clip;
  std::vector<stDialogGlyphDraw> glyphs;  // blank glyphs (spaces) are left out
};

class IDialogRenderer {
 public:
  virtual ~IDialogRenderer() = default;

  // A rectangle filled with one colour, blended by its alpha.
  virtual void FillRect(const stDialogRectF& rect, uint32_t argb) = 0;
  // A line of text. Called once per run; a run may be empty of glyphs.
  virtual void DrawTextRun(const stDialogTextRun& run) = 0;

  // Around the drawing of one dialog: commands may be queued until EndDraw.
  virtual void BeginDraw() {}
  virtual void EndDraw() {}

  // Device loss and reset: an override drops and rebuilds whatever it keeps on the device.
  virtual void OnLostDevice() {}
  virtual void OnResetDevice() {}
  // The layer stops (Finalize) and its fonts go: glyphs cached from them must be forgotten and device
  // resources freed.
  virtual void ReleaseAll() {}
};
