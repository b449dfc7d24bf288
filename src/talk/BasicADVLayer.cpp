#include "talk/BasicADVLayer.h"

#include "talk/IMessageStructure.h"

const std::vector<std::string>& BasicADVLayer::DefaultStartScripts() {
  static const std::vector<std::string> scripts{"talk/script/lib.lua", "talk/script/regData.lua"};
  return scripts;
}

BasicADVLayer::BasicADVLayer(std::shared_ptr<IDrawPhysicalLayer> draw, std::shared_ptr<IFontPhysicalLayer> font,
                             std::shared_ptr<InputFunctionLayer> input)
    : ADVLayer(std::move(draw), std::move(font), std::move(input)), startScripts_(DefaultStartScripts()) {}

BasicADVLayer::~BasicADVLayer() = default;

bool BasicADVLayer::CreateDrawLayer(std::unique_ptr<ADVDrawLayer> drawLayer) {
  drawLayer_ = std::move(drawLayer);
  if (drawLayer_) drawLayer_->LoadResources();
  return RunStartScripts();
}

void BasicADVLayer::Update() {}
void BasicADVLayer::Draw() { functions_->Draw(); }
void BasicADVLayer::BeginScene(const std::string& scriptPath) {
  Reset();
  scenePath_ = scriptPath;
  finished_ = false;
  startRequested_ = true;
}
bool BasicADVLayer::RunStartScripts() { return false; }
void BasicADVLayer::StartScene(const std::string&) {}
void BasicADVLayer::ResumeScene() {}
void BasicADVLayer::ResetSelection() {}
void BasicADVLayer::MoveSelection(bool) {}
void BasicADVLayer::Reset() {}
void BasicADVLayer::EraseDrawObjects(int key) { functions_->RemoveKey(key); }
void BasicADVLayer::ClearDrawObjects() { functions_->Clear(); }

std::shared_ptr<SentStringDrawObject> BasicADVLayer::CreateMessageObject(const CADVPoint& position, int minimumReveal,
                                                                         const std::string& text) {
  const MessageStructures structures = ParseMessage(text);
  auto object = MakeADV<SentStringDrawObject>(position, &param_);
  object->Layout(*font_, param_.messageColor, minimumReveal, structures);
  return object;
}

std::shared_ptr<StringDrawObject> BasicADVLayer::CreateStringObject(const std::string& text, const CADVPoint& position,
                                                                    CADVRect* extent) {
  const MessageStructures structures = ParseMessage(text);
  auto object = MakeADV<StringDrawObject>(position);
  const CADVRect size = object->Layout(*font_, param_, structures);
  if (extent != nullptr) *extent = size;
  return object;
}

std::shared_ptr<StringDrawObject> BasicADVLayer::CreateCenteredString(const std::string& text, float centerX,
                                                                      float centerY) {
  CADVRect extent;
  auto object = CreateStringObject(text, CADVPoint(0, 0), &extent);
  object->SetPos(centerX - extent.Sx / 2, centerY - extent.Sy / 2 - float(param_.rubyFontSize) + 4);
  return object;
}

std::shared_ptr<ImageDrawObject> BasicADVLayer::AddImage(int key, CTexture* texture, const CADVPoint& position,
                                                         const CADVRect& source, bool mirror) {
  auto object = MakeADV<ImageDrawObject>(texture, source, position, 0xFFFFFFFFu, mirror);
  functions_->Add(key, object);
  return object;
}
