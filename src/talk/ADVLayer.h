#pragma once
// The talk layer's generic base: the draw and input function layers, the text parameters, the message
// history and the hooks a game overrides (music, sounds, voices). BasicADVLayer adds the scene.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "src/talk/DrawFunctionLayer.h"
#include "src/talk/InputFunctionLayer.h"
#include "src/talk/stTextParam.h"

class IDrawPhysicalLayer;
class IFontPhysicalLayer;

// One message of the backlog.
struct stHistoryRecord {
  std::string displayName;  // the speaker's registered display name, markup included
  std::string name;
  std::string text;  // markup included
  int face = 0;
  int rightSide = 0;  // the draw layer's IsRightPosition for the speaker's position
  int voice = -1;     // -1: none
};

class ADVLayer {
 public:
  static constexpr size_t kHistorySize = 20;

  ADVLayer(std::shared_ptr<IDrawPhysicalLayer> draw, std::shared_ptr<IFontPhysicalLayer> font,
           std::shared_ptr<InputFunctionLayer> input);
  virtual ~ADVLayer() = default;
  ADVLayer(const ADVLayer&) = delete;
  ADVLayer& operator=(const ADVLayer&) = delete;

  // At the end of every Update.
  virtual void OnHook0() {}
  virtual void Update() = 0;
  virtual void Draw() = 0;
  virtual void OnChangeBGM(int /*music*/) {}
  virtual void OnHook5() {}
  virtual void OnPlaySE(int /*sound*/) {}
  // Frames the speaker's voice lasts; -1: no voice.
  virtual int GetVoiceLength(const std::string& /*name*/, int /*voice*/) { return -1; }
  // When a scene starts or is resumed while the layer is busy, and when the history view closes.
  virtual void OnHook8() {}

  const std::shared_ptr<DrawFunctionLayer>& GetDrawFunctionLayer() const { return functions_; }
  const std::shared_ptr<InputFunctionLayer>& GetInputFunctionLayer() const { return input_; }
  // The manager swaps the local input for the network's and back.
  void SetInputFunctionLayer(std::shared_ptr<InputFunctionLayer> input) { input_ = std::move(input); }
  const std::shared_ptr<IDrawPhysicalLayer>& GetDrawPhysicalLayer() const { return draw_; }
  const std::shared_ptr<IFontPhysicalLayer>& GetFontPhysicalLayer() const { return font_; }

  stTextParam& GetTextParam() { return param_; }
  const stTextParam& GetTextParam() const { return param_; }

  // Newest first (index 0); at most kHistorySize, the oldest dropped.
  const std::deque<stHistoryRecord>& GetHistory() const { return history_; }
  void AddHistory(stHistoryRecord record);
  void ClearHistory() { history_.clear(); }

 protected:
  std::shared_ptr<IDrawPhysicalLayer> draw_;
  std::shared_ptr<IFontPhysicalLayer> font_;
  std::shared_ptr<DrawFunctionLayer> functions_;
  std::shared_ptr<InputFunctionLayer> input_;
  stTextParam param_;
  std::deque<stHistoryRecord> history_;
};
