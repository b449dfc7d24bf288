#pragma once
// CSheet: an image of any size shown as cells of 256 x 256 pixels, each its own texture (made through
// VeskTexture), drawn as quads through the quad drawer (VeskSimple); both facades must be running.
// CSheetMgr makes sheets and shares those loaded from one file (or LAG entry) by name. Nothing in the
// game makes a sheet.
//
// Cell textures are filled one to one (no stretching): cell (c, r) shows the image rectangle
// (256c, 256r) to (256c + width, 256r + height), width and height 256 except at the right and bottom
// edges. Draws: Draw places the sheet's top-left corner at (x, y); DrawRotate and DrawRotateScale turn
// (and scale) about (x + pivot x, y + pivot y); DrawScale scales about the image's centre moved by the
// pivot offsets, (x + width / 2 + pivot x, y + height / 2 + pivot y) (halves by integer division), so
// the position itself is never scaled.
#include <cstdint>
#include <vector>

#include "engine/graphics/CBaseMgr.h"
#include "engine/graphics/CDeviceObject.h"

class CTexture;
class CSheetMgr;

// One corner: screen-space position, colour and texture coordinates (the 28-byte vertex of one stage).
struct stSheetVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 1.0f;
  uint32_t colour = 0;
  float u = 0.0f, v = 0.0f;
};

struct stSheetCell {
  int x = 0, y = 0, width = 0, height = 0;  // the part of the image it shows
  CTexture* texture = nullptr;              // one reference; none when it could not be made
  stSheetVertex corners[4];                 // top left, top right, bottom right, bottom left
};

class CSheet : public CDeviceObject {
 public:
  static constexpr int kCellSize = 256;

  explicit CSheet(CSheetMgr* manager);
  ~CSheet() override;

  // The cell textures live in the managed pool: nothing to do.
  void OnLostDevice() override {}
  void OnResetDevice() override {}

  // Places every cell's corners with its top-left at (x, y) and gives them the colour.
  virtual void SetPosition(float x, float y, uint32_t colour);
  // Draws every cell, row by row, as placed (positions in virtual screen units), through the quad drawer.
  virtual void Render();
  // Cuts an image file in memory into cells; false when it is no image we read.
  virtual bool CreateFromImage(const void* data, uint32_t size, int formatCode, uint32_t colourKey);
  virtual bool CreateFromFile(const char* name, int formatCode, uint32_t colourKey);
  // The caller keeps its data block.
  virtual bool CreateFromMemory(const void* data, uint32_t size, int formatCode, uint32_t colourKey);
  virtual bool CreateFromLAG(const char* archive, const char* entry, int formatCode);
  virtual uint32_t GetWidth() { return imageWidth_; }
  virtual uint32_t GetHeight() { return imageHeight_; }
  virtual void Draw(float x, float y, uint32_t colour);
  virtual void DrawScale(float x, float y, float factor, uint32_t colour, float pivotX, float pivotY);
  virtual void DrawRotate(float x, float y, int32_t angle, uint32_t colour, float pivotX, float pivotY);
  virtual void DrawRotateScale(float x, float y, int32_t angle, float factor, uint32_t colour, float pivotX,
                               float pivotY);

  int GetColumnCount() const { return columns_; }
  int GetRowCount() const { return rows_; }
  // None outside the grid.
  const stSheetCell* GetCell(int column, int row) const;

 private:
  void ReleaseCells();
  // Turns every placed corner about (px, py) and scales its offset from there by `factor`.
  void Transform(float px, float py, int32_t angle, bool turn, float factor);

  std::vector<std::vector<stSheetCell>> cells_;
  int columns_ = 0, rows_ = 0;
  uint32_t imageWidth_ = 0, imageHeight_ = 0;
};

class CSheetMgr : public CBaseMgr {
 public:
  explicit CSheetMgr(IResourceDevice* device) : CBaseMgr(device) {}

  // Shared by the resolved path; none when the file is not found or is no image.
  CSheet* CreateFromFile(const char* name, int formatCode, uint32_t colourKey);
  // Always a new sheet; the caller keeps its data block.
  CSheet* CreateFromMemory(const void* data, uint32_t size, int formatCode, uint32_t colourKey);
  // Shared by "%s[%s]" of the resolved archive path and the entry name.
  CSheet* CreateFromLAG(const char* archive, const char* entry, int formatCode);
};
