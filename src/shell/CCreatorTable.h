#pragma once
// The one shape of every "id -> what to make" table: actor factories (map chips, objects, enemies, players),
// scenes and in-game states. Each family adds its entries from a registration function in its own file,
// called by the composition root (no self-registering statics: the game is a static library, and the
// linker drops objects nothing refers to).
//
// An id that nothing makes is logged once, not at every map load or every request.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/VeskLog.h"

template <class Key, class Product, class... Args>
class CCreatorTable {
 public:
  using Creator = std::function<std::shared_ptr<Product>(Args...)>;

  // `name` heads the log line of an id nothing makes; a string literal (kept, not copied).
  explicit CCreatorTable(const char* name) : name_(name) {}

  // The creator of a default-constructed T, the arguments unused: the entry of most classes.
  template <class T>
  static Creator Of() {
    return [](Args...) -> std::shared_ptr<Product> { return std::make_shared<T>(); };
  }

  // Replaces the key's entry; an empty creator removes it. Either way the key may be logged again.
  void Register(const Key& key, Creator creator) {
    logged_.erase(key);
    if (creator) {
      entries_[key] = std::move(creator);
    } else {
      entries_.erase(key);
    }
  }
  // Every key from first to last, both included (integral keys only).
  void RegisterRange(Key first, Key last, const Creator& creator) {
    static_assert(std::is_integral_v<Key>, "a range needs integral keys");
    for (Key key = first; key <= last; ++key) {
      Register(key, creator);
      if (key == last) break;  // last may be the type's maximum
    }
  }
  void Clear() {
    entries_.clear();
    logged_.clear();
  }

  bool Has(const Key& key) const { return entries_.count(key) != 0; }
  bool IsEmpty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }

  // The key's product, or null (logged the first time for this key) when nothing is registered under it or
  // its creator made nothing.
  std::shared_ptr<Product> Create(const Key& key, Args... args) {
    const auto found = entries_.find(key);
    std::shared_ptr<Product> made;
    if (found != entries_.end()) made = found->second(std::forward<Args>(args)...);
    if (!made && logged_.insert(key).second) {
      VeskLog::WriteError("%s: nothing made for id %s (%s)", name_, Describe(key).c_str(),
                          found == entries_.end() ? "not registered" : "its creator made nothing");
    }
    return made;
  }

 private:
  static std::string Describe(const Key& key) {
    if constexpr (std::is_enum_v<Key>) {
      return std::to_string(static_cast<long long>(key));
    } else if constexpr (std::is_integral_v<Key>) {
      return std::to_string(key);
    } else {
      return "\"" + std::string(key) + "\"";
    }
  }

  const char* name_;
  std::map<Key, Creator> entries_;
  std::set<Key> logged_;
};
