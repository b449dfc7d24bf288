/*
 * Keeps draw objects in a multimap sorted by key, with a set of their addresses beside it that
 * lets Add refuse duplicates without a search. Whatever adds or removes an entry must change both,
 * or an object could be refused or held twice. An object flagged after its turn in Update stays
 * held until the next one, but Draw already skips it.
 */
#include "src/talk/DrawFunctionLayer.h"

#include <utility>

#include "src/talk/IDrawPhysicalLayer.h"
#include "src/talk/IFontPhysicalLayer.h"

DrawFunctionLayer::DrawFunctionLayer(std::shared_ptr<IDrawPhysicalLayer> draw, std::shared_ptr<IFontPhysicalLayer> font)
    : draw_(std::move(draw)), font_(std::move(font)) {}

void DrawFunctionLayer::Add(int key, const DrawObjectPtr& object) {
  if (!object || !held_.insert(object.get()).second) return;
  entries_.emplace(key, object);
}

void DrawFunctionLayer::Place(const DrawObjectPtr& object, int key) {
  if (!object) return;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->second == object) {
      // held_ is left alone, as the object stays held; going through Add would be refused for that
      // reason.
      entries_.erase(it);
      entries_.emplace(key, object);
      return;
    }
  }
  Add(key, object);
}

void DrawFunctionLayer::RemoveKey(int key) {
  auto range = entries_.equal_range(key);
  // Addresses leave the set first, while the entries still keep their objects alive.
  for (auto it = range.first; it != range.second; ++it) held_.erase(it->second.get());
  entries_.erase(range.first, range.second);
}

void DrawFunctionLayer::Clear() {
  entries_.clear();
  held_.clear();
}

void DrawFunctionLayer::Update(bool skip) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second->IsDeleted()) {
      held_.erase(it->second.get());
      it = entries_.erase(it);
      continue;
    }
    it->second->Update(skip);
    ++it;
  }
}

void DrawFunctionLayer::Draw() {
  if (!draw_ || !font_) return;
  for (const auto& [key, object] : entries_) {
    if (object->IsDeleted() || hidden_.count(key) != 0) continue;
    font_->Begin();
    object->DrawSelf(*draw_, *font_, object->GetWork());
    font_->End();
    font_->Rendering();
  }
}
