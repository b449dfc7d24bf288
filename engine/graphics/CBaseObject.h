#pragma once
// CBaseObject: the reference-counted base of every engine resource. It carries the links of the
// intrusive list that holds it (its manager's, CBaseList), an owner/child chain and a name.
//
// Counts: 1 after construction; Release at 0 destroys the object. The list holds no reference; the
// child chain holds one reference per child (AddChild takes over the caller's).
#include <cstddef>
#include <cstdint>

class CBaseList;

class CBaseObject {
 public:
  static constexpr size_t kNameSize = 260;

  CBaseObject() = default;
  // Leaves its owner's chain and its list, then releases each child once.
  virtual ~CBaseObject();
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;

  int32_t AddRef() { return ++refCount_; }
  // The new count; at 0 the object has been destroyed.
  int32_t Release();
  int32_t GetRefCount() const { return refCount_; }

  // Appends a child at the end of the chain (taking over the caller's reference) and becomes its
  // owner. Returns the previous last child, or the child itself when the chain was empty.
  CBaseObject* AddChild(CBaseObject* child);
  CBaseObject* GetChild() const { return firstChild_; }
  CBaseObject* GetSibling() const { return nextSibling_; }
  CBaseObject* GetOwner() const { return owner_; }
  uint32_t GetChildCount() const { return childCount_; }

  // Names longer than 259 bytes are cut.
  void SetName(const char* name);
  const char* GetName() const { return name_; }
  bool IsSame(const void* object) const { return object == this; }

  // The list that holds this object, or nullptr.
  CBaseList* GetList() const { return list_; }

 protected:
  // Called when `list`, which holds this object, goes away first: the object is no longer listed
  // (and a device object no longer has its manager).
  virtual void OnListGone(CBaseList* list) { (void)list; }

 private:
  friend class CBaseList;

  CBaseObject* prev_ = nullptr;
  CBaseObject* next_ = nullptr;
  CBaseList* list_ = nullptr;
  CBaseObject* owner_ = nullptr;
  CBaseObject* firstChild_ = nullptr;
  CBaseObject* nextSibling_ = nullptr;
  int32_t refCount_ = 1;
  uint32_t childCount_ = 0;
  char name_[kNameSize] = {};
};

// A type-name tag: 32 bytes, zero-filled, then given its text (cut to 31 bytes).
struct stTypeName {
  explicit stTypeName(const char* text);
  char name[32] = {};
};
