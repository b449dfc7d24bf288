#pragma once
// The talk layer's live draw objects under integer keys. Once a frame Update then Draw, both from the
// highest key to the lowest (equal keys in the order they were added), so lower keys lie in front.
// One object is held at most once. Objects flagged for deletion leave at the next Update.
#include <map>
#include <memory>
#include <set>

#include "src/talk/IDrawObject.h"

class IDrawPhysicalLayer;
class IFontPhysicalLayer;

class DrawFunctionLayer {
 public:
  DrawFunctionLayer(std::shared_ptr<IDrawPhysicalLayer> draw, std::shared_ptr<IFontPhysicalLayer> font);

  // Nothing happens when the object is already held (it keeps its key).
  void Add(int key, const DrawObjectPtr& object);
  // Moves a held object to the key (to the end of that key's objects), or adds it.
  void Place(const DrawObjectPtr& object, int key);
  void RemoveKey(int key);
  void Clear();
  // Entries under a hidden key are updated but not drawn, while any hide request for the key stands.
  void HideKey(int key) { hidden_.insert(key); }
  // Withdraws every hide request for the key.
  void ShowKey(int key) { hidden_.erase(key); }

  void Update(bool skip);
  // Each object bracketed by the font layer's Begin, End and Rendering, so it is finished before the next.
  void Draw();

  size_t GetCount() const { return entries_.size(); }
  bool Holds(const DrawObjectPtr& object) const { return held_.count(object.get()) != 0; }

 private:
  using Entries = std::multimap<int, DrawObjectPtr, std::greater<int>>;

  std::shared_ptr<IDrawPhysicalLayer> draw_;
  std::shared_ptr<IFontPhysicalLayer> font_;
  Entries entries_;
  // Identity of the held objects; used for look-ups only, never for ordering.
  std::set<const IDrawObject*> held_;
  std::multiset<int> hidden_;
};
