/*
 * Sets up the shared draw and input layers and keeps the bounded message backlog.
 */
#include "src/talk/ADVLayer.h"

// functions_ reads the members, since the parameters are already moved from.
ADVLayer::ADVLayer(std::shared_ptr<IDrawPhysicalLayer> draw, std::shared_ptr<IFontPhysicalLayer> font,
                   std::shared_ptr<InputFunctionLayer> input)
    : draw_(std::move(draw)),
      font_(std::move(font)),
      functions_(std::make_shared<DrawFunctionLayer>(draw_, font_)),
      input_(std::move(input)) {}

void ADVLayer::AddHistory(stHistoryRecord record) {
  history_.push_front(std::move(record));
  if (history_.size() > kHistorySize) history_.pop_back();
}
