#pragma once
// The game's one entry to the talk system (the talk manager port): at start-up it builds the talk layer
// with its physical layers, fonts, input bindings, text parameters and markup handlers; the in-game talk
// state begins a talk by its number (0 to 26: a scene script each), updates it every frame until it has
// finished, and draws it.
//
// With --skip-talks every talk ends as soon as it begins, as if the talk system were absent: scripted runs
// recorded without talks keep their frames (and their state hashes: the same two values are hashed).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "src/shell/GamePorts.h"
#include "src/talk/InputFunctionLayer.h"

class BasicADVLayer;
class FontPhysicalLayer;
class DrawPhysicalLayer;
class InputPhysicalLayer;
struct stPlayerKeyMap;

class CAdvMan : public ITalkManager {
 public:
  static constexpr int kTalkCount = 27;
  // The scene script of a talk number, or null outside the table.
  static const char* ScriptPath(int32_t talkNumber);

  // `skipTalks` is asked once, when Create runs (the run's switches are known by then).
  explicit CAdvMan(std::function<bool()> skipTalks = {});
  ~CAdvMan() override;

  void Create() override;
  void Destroy() override;
  void ApplyKeyConfig() override;
  void Begin(int32_t talkNumber) override;
  void Update() override;
  bool IsFinished() override;
  void Draw() override;
  void HashState(CStateHash& hash) const override;
  std::string DumpState() const override;
  void UseNetworkInput() override;
  void UseLocalInput() override;
  void ReadLocalInput(uint8_t (&states)[kTalkButtonCount]) override;
  void SetNetworkInput(const uint8_t (&states)[kTalkButtonCount]) override;

  // Deletes the talk layer (nothing runs or draws after it).
  void ReleaseLayer();
  BasicADVLayer* GetLayer() const { return layer_.get(); }
  const std::shared_ptr<InputFunctionLayer>& GetInputFunctionLayer() const { return localInput_; }
  const std::shared_ptr<NetworkInputFunctionLayer>& GetNetworkInputFunctionLayer() const { return networkInput_; }

  // The bindings of player 1's keys or pad on an input layer (and its pad on the physical layer).
  static void BindKeys(const stPlayerKeyMap& player, InputFunctionLayer& input, IInputPhysicalLayer& physical);

 private:
  std::function<bool()> askSkipTalks_;
  bool skipTalks_ = false;
  bool running_ = false;  // begun and not yet seen finished
  int32_t number_ = 0;
  std::unique_ptr<BasicADVLayer> layer_;
  std::shared_ptr<FontPhysicalLayer> font_;
  std::shared_ptr<DrawPhysicalLayer> draw_;
  std::shared_ptr<InputPhysicalLayer> physical_;
  std::shared_ptr<InputFunctionLayer> localInput_;
  std::shared_ptr<NetworkInputFunctionLayer> networkInput_;
};
