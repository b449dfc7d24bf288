#pragma once
// The renderer of a talk scene: where the window, portraits, choices, backlog and backgrounds go and what
// they look like. The talk layer calls it; it only makes draw objects and puts them in the talk layer's
// draw function layer under keys of its own. The game's implementation is KovelinADVDrawLayer.
// Positions are the portrait positions the implementation accepts (IsValidPosition); every other
// operation on a position or choice that holds nothing does nothing.
#include <memory>
#include <string>
#include <vector>

#include "src/talk/IDrawObject.h"

class BasicADVLayer;
class DrawFunctionLayer;

class ADVDrawLayer {
 public:
  // `layer` owns this draw layer and outlives it.
  ADVDrawLayer(std::shared_ptr<DrawFunctionLayer> functions, BasicADVLayer* layer)
      : functions_(std::move(functions)), layer_(layer) {}
  virtual ~ADVDrawLayer() = default;
  ADVDrawLayer(const ADVDrawLayer&) = delete;
  ADVDrawLayer& operator=(const ADVDrawLayer&) = delete;

  virtual void LoadResources() {}
  virtual void Reset() {}
  virtual void ShowWindow() {}
  // Hides the message window group (window, message, name plate); any number of hides, one unhide.
  virtual void HideWindow() = 0;
  virtual void UnhideWindow() = 0;
  virtual bool IsValidPosition(int position) = 0;
  virtual void ShowMessage(int position, const std::string& text, int face, int minimumReveal) = 0;
  // Builds the portrait of the character placed at the position (BasicADVLayer::BuildPortrait).
  virtual void PutChara(int position, bool active) = 0;
  virtual void DeleteChara(int position) = 0;
  virtual void ActivateChara(int position) = 0;
  virtual void InactivateChara(int position) = 0;
  virtual void ShowSelectMessage(const std::vector<std::string>& texts) = 0;
  virtual void HighlightSelect(int choice) = 0;
  virtual void UnhighlightSelect(int choice) = 0;
  virtual void ResetSelect() = 0;
  virtual bool IsRightPosition(int position) = 0;
  virtual void ScrollHistory(bool towardNewer) = 0;
  virtual void DrawHistory() = 0;
  virtual void OpenHistory() = 0;
  virtual void CloseHistory() = 0;
  virtual void DrawBG(int picture) = 0;
  // Frames the current message still needs (0: fully shown and, in auto mode, its trail passed; 0 with no
  // message).
  virtual int GetRevealCountdown() = 0;
  // The portrait shown at the position, or empty.
  virtual DrawObjectPtr GetCharaDrawObject(int position) = 0;

 protected:
  std::shared_ptr<DrawFunctionLayer> functions_;
  BasicADVLayer* layer_;
};
