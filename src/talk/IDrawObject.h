#pragma once
// Draw objects: everything a talk scene shows. Each has base values (rectangle, colour), a timed and a
// persistent effect list that change them frame by frame into the working values, a frame counter and two
// flags: final (bake the timed effects into the base at the next application) and delete (the draw
// function layer drops it). Objects are shared by the draw function layer, composites and scripts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "src/talk/ADVTypes.h"
#include "src/talk/DrawEffect.h"

class IDrawPhysicalLayer;
class IFontPhysicalLayer;
class CTexture;

class IDrawObject {
 public:
  IDrawObject() = default;
  virtual ~IDrawObject() = default;

  // Working values := base values, then the timed effects at frame t (baked when final), then the
  // persistent ones.
  virtual void ApplyEffects(int t);
  // Draws with the given working rectangle and colour.
  virtual void DrawSelf(IDrawPhysicalLayer& draw, IFontPhysicalLayer& font, const stDrawWork& work) = 0;
  // Drops both lists; counter 0, final off.
  virtual void ClearEffect();
  // Shares the effect's lists in place of its own; counter 0, final off; the timed list is sorted by end.
  virtual void SetDrawEffect(const DrawEffect& effect);
  // Appends the effect's lists to its own (or shares them when it has none); the counter runs on.
  virtual void AddDrawEffect(const DrawEffect& effect);
  // Once a frame: final when skipping or at the end frame; apply at the counter; count on.
  virtual void Update(bool skip);
  virtual void SetColorARGB(uint32_t color);
  virtual CADVPoint GetPos() const;
  virtual void SetPos(float x, float y);

  // The script's methods.
  void SetFinal() { final_ = true; }
  void SetDelete() { delete_ = true; }
  int GetCount() const { return counter_; }
  uint8_t GetAlpha() const { return uint8_t(base_.color >> 24); }
  void SetAlpha(uint8_t alpha) { SetColorARGB((base_.color & 0x00FFFFFFu) | uint32_t(alpha) << 24); }
  uint32_t GetColor() const { return base_.color; }
  // The text as an unsigned 32-bit number, base by prefix (0x hexadecimal, leading 0 octal); anything
  // else (no digits, trailing characters, more than 32 bits, null) throws std::invalid_argument.
  void SetColor(const char* text);

  bool IsDeleted() const { return delete_; }
  bool IsFinal() const { return final_; }
  int GetEndFrame() const { return endFrame_; }
  const stDrawWork& GetWork() const { return work_; }
  const stDrawWork& GetBase() const { return base_; }

 protected:
  void SetBaseRect(float x, float y, float w, float h) {
    base_.x = x;
    base_.y = y;
    base_.width = w;
    base_.height = h;
  }
  void SortTimed();

  bool delete_ = false;
  int counter_ = 0;
  int endFrame_ = 0;
  bool final_ = false;
  DrawEffectListPtr timed_, persistent_;
  stDrawWork work_, base_;
};

using DrawObjectPtr = std::shared_ptr<IDrawObject>;

class NullDrawObject : public IDrawObject {
 public:
  void DrawSelf(IDrawPhysicalLayer&, IFontPhysicalLayer&, const stDrawWork&) override {}
};

// A picture: the texture's source rectangle into the working rectangle. The texture belongs to whoever
// made it (the layer's image cache); the object does not hold a reference.
class ImageDrawObject : public IDrawObject {
 public:
  ImageDrawObject(CTexture* texture, const CADVRect& source, const CADVPoint& position, uint32_t color, bool mirror);
  void DrawSelf(IDrawPhysicalLayer& draw, IFontPhysicalLayer& font, const stDrawWork& work) override;
  // The source rectangle, for the script to change in place.
  CADVRect& SetSrcRect() { return source_; }
  // Runs once, just before the first draw (a portrait composes itself there).
  void SetOneShot(std::function<void()> action) { oneShot_ = std::move(action); }
  CTexture* GetTexture() const { return texture_; }

 private:
  CTexture* texture_;
  CADVRect source_;
  double angle_ = 0;
  bool mirror_;
  std::function<void()> oneShot_;
};

// One character (1 or 2 Shift-JIS bytes) in the current font.
class TextDrawObject : public IDrawObject {
 public:
  TextDrawObject(const CADVPoint& position, const char* character, int length);
  void DrawSelf(IDrawPhysicalLayer& draw, IFontPhysicalLayer& font, const stDrawWork& work) override;
  const std::string& GetText() const { return text_; }

 private:
  std::string text_;
};

// Invisible: switches the font layer's colour, size and id when drawn.
class TextChangeObject : public IDrawObject {
 public:
  TextChangeObject(int size, uint16_t id, uint32_t color) : size_(size), id_(id), color_(color) {}
  void DrawSelf(IDrawPhysicalLayer& draw, IFontPhysicalLayer& font, const stDrawWork& work) override;
  int GetSize() const { return size_; }
  uint16_t GetId() const { return id_; }
  uint32_t GetFontColor() const { return color_; }

 private:
  int size_;
  uint16_t id_;
  uint32_t color_;
};
