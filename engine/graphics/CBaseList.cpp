/*
 * Links objects through their own prev_, next_ and list_ fields. The list_ field says which list
 * owns the links, and InsertTail and Erase test it before changing anything. Destruction empties
 * the list through DetachHead, which unlinks each object before telling it.
 */
#include "engine/graphics/CBaseList.h"

CBaseList::~CBaseList() {
  while (DetachHead()) {
  }
}

CBaseObject* CBaseList::InsertTail(CBaseObject* object) {
  if (!object || object->list_) return object;
  object->list_ = this;
  object->prev_ = tail_;
  object->next_ = nullptr;
  if (tail_)
    tail_->next_ = object;
  else
    head_ = object;
  tail_ = object;
  ++count_;
  return object;
}

void CBaseList::Erase(CBaseObject* object) {
  if (!object || object->list_ != this) return;
  if (object->prev_)
    object->prev_->next_ = object->next_;
  else
    head_ = object->next_;
  if (object->next_)
    object->next_->prev_ = object->prev_;
  else
    tail_ = object->prev_;
  object->list_ = nullptr;
  --count_;
}

// Unlike DetachHead, sends no OnListGone.
void CBaseList::Clear() {
  for (CBaseObject* o = head_; o; o = o->next_) o->list_ = nullptr;
  head_ = tail_ = nullptr;
  count_ = 0;
}

CBaseObject* CBaseList::DetachHead() {
  CBaseObject* object = head_;
  if (!object) return nullptr;
  Erase(object);
  object->OnListGone(this);
  return object;
}
