#pragma once
// CBaseList: an intrusive doubly linked list of CBaseObject through their own links. It holds no
// references. An object is in at most one list; operations on objects of another list are ignored.
#include <cstdint>

#include "engine/graphics/CBaseObject.h"

class CBaseList : public CBaseObject {
 public:
  CBaseList() = default;
  // Objects still listed are told (OnListGone) and left unlinked; none is released.
  ~CBaseList() override;

  // Appends at the tail; returns the object. An object already in a list is not added again.
  CBaseObject* InsertTail(CBaseObject* object);
  // Unlinks an object of this list. Its own links are left as they were, so a walk that stands on
  // it can still step to the next one.
  void Erase(CBaseObject* object);
  CBaseObject* GetTop() const { return head_; }
  CBaseObject* GetNext(const CBaseObject* object) const { return object ? object->next_ : nullptr; }
  uint32_t GetCount() const { return count_; }
  // Forgets every entry without touching anything but their membership.
  void Clear();

 protected:
  // Takes the head out of the list, telling it the list is gone; nullptr when empty.
  CBaseObject* DetachHead();

 private:
  CBaseObject* head_ = nullptr;
  CBaseObject* tail_ = nullptr;
  uint32_t count_ = 0;
};
