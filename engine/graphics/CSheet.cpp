/*
 * Cuts a decoded image into a grid of textures and draws each one as a quad. The loaders fetch
 * bytes from a file, memory or archive and pass them to CreateFromImage, which fills the grid.
 * Drawing goes through corners stored in the cells: SetPosition writes them, Transform moves them
 * in place, and Render adds depth and texture coordinates and submits the quads. That order
 * matters, because Transform builds on whatever positions it finds. The manager looks a sheet up
 * by name before loading, and names a new one after its load succeeds.
 */
#include "engine/graphics/CSheet.h"

#include <algorithm>
#include <string>

#include "engine/core/VeskLog.h"
#include "engine/file/CLagLoader.h"
#include "engine/file/VeskFile.h"
#include "engine/graphics/CBaseSurface.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskTexture.h"
#include "engine/math/CVector2.h"
#include "platform/gpu/image/ImageDecoder.h"

namespace {

// One cell through the quad drawer: its four corners as a fan, its texture on stage 0.
void DrawCell(const stSheetCell& cell) {
  stVertex2D v[4] = {};
  for (int i = 0; i < 4; ++i) {
    const stSheetVertex& c = cell.corners[i];
    v[i].x = c.x;
    v[i].y = c.y;
    v[i].z = c.z;
    v[i].rhw = c.rhw;
    v[i].color = c.colour;
    v[i].tex[0] = {c.u, c.v};
  }
  CTexture* const textures[1] = {cell.texture};
  VeskSimple::DrawVertices(v, 4, textures, 1);
}

void LogResult(bool ok) {
  if (ok) {
    VeskLog::WriteSuccess("Success!");
  } else {
    VeskLog::WriteError("データの展開に失敗しました");
  }
  VeskLog::WriteLineEnd();
}

}  // namespace

CSheet::CSheet(CSheetMgr* manager) : CDeviceObject(manager) {}

CSheet::~CSheet() { ReleaseCells(); }

// Runs at the start of CreateFromImage too, so an image that fails to decode leaves an empty grid:
// GetCell then returns none and the draws loop over nothing.
void CSheet::ReleaseCells() {
  for (auto& row : cells_) {
    for (stSheetCell& cell : row) VeskTexture::Release(cell.texture);
  }
  cells_.clear();
  columns_ = rows_ = 0;
  imageWidth_ = imageHeight_ = 0;
}

const stSheetCell* CSheet::GetCell(int column, int row) const {
  // Tested while still signed: a negative index cast to size_t would become a huge one.
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return nullptr;
  return &cells_[size_t(row)][size_t(column)];
}

bool CSheet::CreateFromImage(const void* data, uint32_t size, int formatCode, uint32_t colourKey) {
  ReleaseCells();
  gpuimage::stImage image;
  std::string error;
  if (!data || !gpuimage::DecodeImage(static_cast<const uint8_t*>(data), size, &image, &error)) {
    VeskLog::WriteError("ファイルの読み込みに失敗しました [ %s ]", data ? error.c_str() : "no data");
    return false;
  }
  // Done on the whole image before it is cut, so the cells copy pixels that are already keyed.
  gpuimage::ApplyColourKey(&image, colourKey);
  imageWidth_ = image.info.width;
  imageHeight_ = image.info.height;
  VeskLog::Write("[ %u x %u ] : {", imageWidth_, imageHeight_);
  VeskLog::WriteLineEnd();
  // Rounds up, so a partial cell at the edge counts: 600 pixels give 855 / 256 = 3 columns, while
  // exactly 256 give 511 / 256 = 1.
  columns_ = int((imageWidth_ + kCellSize - 1) / kCellSize);
  rows_ = int((imageHeight_ + kCellSize - 1) / kCellSize);
  cells_.assign(size_t(rows_), std::vector<stSheetCell>(size_t(columns_)));
  int number = 0;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      stSheetCell& cell = cells_[size_t(r)][size_t(c)];
      cell.x = kCellSize * c;
      cell.y = kCellSize * r;
      // In an image 600 wide, column 2 starts at 512 and gets min(256, 88) = 88. The rounding
      // above leaves at least one pixel for the last column and row.
      cell.width = std::min(kCellSize, int(imageWidth_) - cell.x);
      cell.height = std::min(kCellSize, int(imageHeight_) - cell.y);
      // Edge cells get a full-size texture as well; just their width by height part is filled, and
      // Render keeps to that part.
      cell.texture = VeskTexture::Create(kCellSize, kCellSize, formatCode);
      std::shared_ptr<IGpuSurface> surface;
      // A cell without a texture or surface is left unfilled but stays in the grid, and the load
      // still returns true.
      if (cell.texture && cell.texture->GetSystemSurface(&surface)) {
        // First pixel of the cell in the row-by-row image: cell (1, 1) of an image 600 wide starts
        // 256 * 600 + 256 = 153,856 pixels in.
        const uint32_t* from = image.argb.data() + size_t(cell.y) * imageWidth_ + size_t(cell.x);
        CBaseSurface::WritePixels(surface.get(), 0, 0, from, uint32_t(cell.width), uint32_t(cell.height), imageWidth_);
        cell.texture->UpdateTexture();
      }
      VeskLog::Write("　SheetNo.%02d : (%4d, %4d) - (%4d, %4d)", number++, cell.x, cell.y, cell.width, cell.height);
      VeskLog::WriteLineEnd();
    }
  }
  return true;
}

// A failed read returns before CreateFromImage, so cells from an earlier load stay as they were.
bool CSheet::CreateFromFile(const char* name, int formatCode, uint32_t colourKey) {
  VeskLog::WriteStrong("CSheet::CreateFromFile");
  VeskLog::Write(" : [ %s ] : ", name ? name : "");
  std::vector<uint8_t> data;
  if (!name || !VeskFile::FileLoad(name, &data)) {
    VeskLog::WriteError("ファイルの読み込みに失敗しました");
    VeskLog::WriteLineEnd();
    return false;
  }
  const bool ok = CreateFromImage(data.data(), uint32_t(data.size()), formatCode, colourKey);
  LogResult(ok);
  return ok;
}

bool CSheet::CreateFromMemory(const void* data, uint32_t size, int formatCode, uint32_t colourKey) {
  VeskLog::WriteStrong("CSheet::CreateFromMemory");
  const bool ok = CreateFromImage(data, size, formatCode, colourKey);
  LogResult(ok);
  return ok;
}

bool CSheet::CreateFromLAG(const char* archive, const char* entry, int formatCode) {
  VeskLog::WriteStrong("CSheet::CreateFromLAG");
  VeskLog::Write(": [ %s / %s ] : ", archive ? archive : "", entry ? entry : "");
  CLagLoader loader;
  const char* error = archive && entry ? loader.Load(archive, entry) : "Can't Load LAG File";
  if (error) {
    VeskLog::WriteError("ファイルの読み込みに失敗しました [ %s ]", error);
    VeskLog::WriteLineEnd();
    return false;
  }
  const bool ok = CreateFromImage(loader.GetImage(), loader.GetImageSize(), formatCode, 0);
  // CreateFromImage reads the loader's own image block, so it is freed only after the cells are
  // filled.
  loader.Free();
  LogResult(ok);
  return ok;
}

void CSheet::SetPosition(float x, float y, uint32_t colour) {
  for (auto& row : cells_) {
    for (stSheetCell& cell : row) {
      // Built from the cell's place in the image, not from the old corners, which undoes any
      // earlier turn or scale. With x = 10, cell 0 ends at 266, exactly where cell 1 begins, so
      // the quads meet.
      const float left = x + float(cell.x), top = y + float(cell.y);
      const float right = left + float(cell.width), bottom = top + float(cell.height);
      const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
      for (int i = 0; i < 4; ++i) {
        cell.corners[i].x = xs[i];
        cell.corners[i].y = ys[i];
        cell.corners[i].colour = colour;
      }
    }
  }
}

void CSheet::Render() {
  const float o = VeskTexture::GetOffset();
  for (auto& row : cells_) {
    for (stSheetCell& cell : row) {
      const float w = float(cell.width), h = float(cell.height);
      // Spans the filled part, inset by the offset on each side: a width of 88 with an offset of
      // 0.5 gives 0.5 to 87.5, which keeps an edge cell's unfilled remainder out of the quad.
      const float us[4] = {o, w - o, w - o, o}, vs[4] = {o, o, h - o, h - o};
      for (int i = 0; i < 4; ++i) {
        cell.corners[i].z = 0.0f;
        cell.corners[i].rhw = 1.0f;
        cell.corners[i].u = us[i];
        cell.corners[i].v = vs[i];
      }
      DrawCell(cell);
    }
  }
}

// One pivot serves all cells, so the grid stays joined as it turns. Calling this twice without
// SetPosition between would compound the change.
void CSheet::Transform(float px, float py, int32_t angle, bool turn, float factor) {
  for (auto& row : cells_) {
    for (stSheetCell& cell : row) {
      for (stSheetVertex& corner : cell.corners) {
        CVector2 offset(corner.x - px, corner.y - py);
        if (turn) offset.Rotate(angle);
        offset.Scale(factor);
        corner.x = px + offset.x;
        corner.y = py + offset.y;
      }
    }
  }
}

void CSheet::Draw(float x, float y, uint32_t colour) {
  SetPosition(x, y, colour);
  Render();
}

void CSheet::DrawScale(float x, float y, float factor, uint32_t colour, float pivotX, float pivotY) {
  SetPosition(x, y, colour);
  // For a sheet 600 wide at x = 10 with pivot 0 and factor 0.5, the centre is 310, so the edges 10
  // and 610 move to 160 and 460.
  Transform(x + float(imageWidth_ / 2) + pivotX, y + float(imageHeight_ / 2) + pivotY, 0, false, factor);
  Render();
}

void CSheet::DrawRotate(float x, float y, int32_t angle, uint32_t colour, float pivotX, float pivotY) {
  SetPosition(x, y, colour);
  // The pivot counts from the top-left corner, unlike in DrawScale: turning a 600-wide sheet about
  // its middle needs a pivotX of 300.
  Transform(x + pivotX, y + pivotY, angle, true, 1.0f);
  Render();
}

void CSheet::DrawRotateScale(float x, float y, int32_t angle, float factor, uint32_t colour, float pivotX,
                             float pivotY) {
  SetPosition(x, y, colour);
  Transform(x + pivotX, y + pivotY, angle, true, factor);
  Render();
}

// --- Manager ----------------------------------------------------------------------------------------------

namespace {

// The name alone decides, so a shared sheet keeps the format and colour key it was first loaded
// with. An object of another type under that name gives back its reference, and the caller loads a
// new sheet.
CSheet* Shared(CSheetMgr* manager, const std::string& name) {
  CBaseObject* found = manager->SearchByName(name.c_str());
  if (!found) return nullptr;
  if (auto* sheet = dynamic_cast<CSheet*>(found)) return sheet;
  found->Release();
  return nullptr;
}

// Naming comes after success, so a failed load can't be found and shared later.
CSheet* Finish(CSheet* sheet, bool made, const std::string& name) {
  if (!made) {
    sheet->Release();
    return nullptr;
  }
  if (!name.empty()) sheet->SetName(name.c_str());
  return sheet;
}

}  // namespace

CSheet* CSheetMgr::CreateFromFile(const char* name, int formatCode, uint32_t colourKey) {
  std::string path;
  if (!name || !VeskFile::GetFilePath(&path, name)) return nullptr;
  if (CSheet* shared = Shared(this, path)) return shared;
  auto* s = new CSheet(this);
  return Finish(s, s->CreateFromFile(name, formatCode, colourKey), path);
}

CSheet* CSheetMgr::CreateFromMemory(const void* data, uint32_t size, int formatCode, uint32_t colourKey) {
  auto* s = new CSheet(this);
  return Finish(s, s->CreateFromMemory(data, size, formatCode, colourKey), "");
}

CSheet* CSheetMgr::CreateFromLAG(const char* archive, const char* entry, int formatCode) {
  std::string path;
  if (!archive || !entry || !VeskFile::GetFilePath(&path, archive)) return nullptr;
  // The entry is part of the key, so two entries of one archive become separate sheets.
  const std::string key = path + "[" + entry + "]";
  if (CSheet* shared = Shared(this, key)) return shared;
  auto* s = new CSheet(this);
  return Finish(s, s->CreateFromLAG(path.c_str(), entry, formatCode), key);
}
