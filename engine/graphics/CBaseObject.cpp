#include "engine/graphics/CBaseObject.h"

#include <cstring>
#include <vector>

#include "engine/graphics/CBaseList.h"

CBaseObject::~CBaseObject() {
  if (owner_) {
    --owner_->childCount_;
    if (owner_->firstChild_ == this) {
      owner_->firstChild_ = nextSibling_;
    } else {
      for (CBaseObject* c = owner_->firstChild_; c; c = c->nextSibling_) {
        if (c->nextSibling_ == this) {
          c->nextSibling_ = nextSibling_;
          break;
        }
      }
    }
    owner_ = nullptr;
  }
  // A list must never keep a pointer to a destroyed object.
  if (list_) list_->Erase(this);

  // Unhook the whole chain before releasing anything: a child's destructor may release other
  // objects, siblings included, and must not find a half-walked chain.
  std::vector<CBaseObject*> children;
  for (CBaseObject* c = firstChild_; c; c = c->nextSibling_) children.push_back(c);
  for (CBaseObject* c : children) {
    c->owner_ = nullptr;
    c->nextSibling_ = nullptr;
  }
  firstChild_ = nullptr;
  childCount_ = 0;
  for (CBaseObject* c : children) c->Release();
}

int32_t CBaseObject::Release() {
  const int32_t count = --refCount_;
  if (count == 0) delete this;
  return count;
}

CBaseObject* CBaseObject::AddChild(CBaseObject* child) {
  if (!child) return nullptr;
  child->owner_ = this;
  ++childCount_;
  if (!firstChild_) {
    firstChild_ = child;
    return child;
  }
  CBaseObject* last = firstChild_;
  while (last->nextSibling_) last = last->nextSibling_;
  last->nextSibling_ = child;
  return last;
}

void CBaseObject::SetName(const char* name) {
  const size_t n = name ? strnlen(name, kNameSize - 1) : 0;
  if (n) std::memcpy(name_, name, n);
  name_[n] = '\0';
}

stTypeName::stTypeName(const char* text) {
  if (text) std::strncpy(name, text, sizeof name - 1);
}
