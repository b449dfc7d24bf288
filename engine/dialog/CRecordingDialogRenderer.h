#pragma once
// A renderer that keeps what it is asked to draw, and can lay the recorded commands over a picture in
// software (source-over blending). For tests and for looking at a dialog without a device.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dialog/IDialogRenderer.h"

struct stDialogDrawCommand {
  enum class eKind { Fill, Text };
  eKind kind = eKind::Fill;
  stDialogRectF rect;   // Fill
  uint32_t colour = 0;  // Fill
  stDialogTextRun run;  // Text; its glyphs point into fonts that live until the layer's Finalize
};

class CRecordingDialogRenderer : public IDialogRenderer {
 public:
  void FillRect(const stDialogRectF& rect, uint32_t argb) override;
  void DrawTextRun(const stDialogTextRun& run) override;
  void OnLostDevice() override { ++lostCount_; }
  void OnResetDevice() override { ++resetCount_; }
  void BeginDraw() override { ++drawCount_; }
  void ReleaseAll() override { ++releaseCount_; }

  const std::vector<stDialogDrawCommand>& Commands() const { return commands_; }
  void Clear() { commands_.clear(); }
  // Every text run's characters, in drawing order.
  std::u16string AllText() const;
  int LostCount() const { return lostCount_; }
  int ResetCount() const { return resetCount_; }
  int DrawCount() const { return drawCount_; }
  int ReleaseCount() const { return releaseCount_; }

  // The recorded commands drawn in order over a width x height picture of one colour (ARGB, rows without
  // padding). Rectangles cover the pixels whose centres they contain; glyph masks are placed at whole
  // pixels and cut at their run's clip rectangle.
  std::vector<uint32_t> Rasterise(int width, int height, uint32_t background) const;

 private:
  std::vector<stDialogDrawCommand> commands_;
  int lostCount_ = 0;
  int resetCount_ = 0;
  int drawCount_ = 0;
  int releaseCount_ = 0;
};
