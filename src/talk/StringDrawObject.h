#pragma once
// Composites: the characters of a whole string (StringDrawObject) or of a message being revealed
// (SentStringDrawObject). Their contents come from a layout of parsed markup right after construction.
// Effect calls go to every child with the same DrawEffect; the composite's own effects are never applied.
#include <vector>

#include "src/talk/IDrawObject.h"
#include "src/talk/IMessageStructure.h"
#include "src/talk/stTextParam.h"

class StringDrawObject : public IDrawObject {
 public:
  explicit StringDrawObject(const CADVPoint& position);

  // Lays the structures out from the base position, white, without effects; returns the extent.
  CADVRect Layout(IFontPhysicalLayer& font, const stTextParam& param, const MessageStructures& structures);

  void ApplyEffects(int t) override;
  void DrawSelf(IDrawPhysicalLayer& draw, IFontPhysicalLayer& font, const stDrawWork& work) override;
  void ClearEffect() override;
  void SetDrawEffect(const DrawEffect& effect) override;
  void AddDrawEffect(const DrawEffect& effect) override;
  void SetColorARGB(uint32_t color) override;
  void SetPos(float x, float y) override;

  const std::vector<DrawObjectPtr>& GetChildren() const { return children_; }

 protected:
  std::vector<DrawObjectPtr> children_;
};

// A message revealed character by character: each character appears on its own frame of the composite's
// counter (frames per character, a longer wait after punctuation); the countdown tells the talk layer how
// long the message still runs.
class SentStringDrawObject : public StringDrawObject {
 public:
  // The parameters are the talk layer's and must outlive the object.
  SentStringDrawObject(const CADVPoint& position, const stTextParam* param);

  CADVRect Layout(IFontPhysicalLayer& font, uint32_t color, int minimumCountdown, const MessageStructures& structures);
  void Update(bool skip) override;

  int GetCountdown() const { return countdown_; }
  // The countdown while the message still runs (always in auto mode), else 0.
  int GetRevealCountdown() const;

 private:
  void Element(eMessageType kind, const char* bytes, int count, const DrawObjectPtr& object);

  int countdown_ = 0;
  int minimumCountdown_ = 0;
  const stTextParam* param_;
  int lastDelay_ = 0;
  bool lastPunctuation_ = false;
};
