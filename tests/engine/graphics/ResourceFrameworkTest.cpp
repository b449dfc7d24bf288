/*
 * Checks the reference-counted objects of the graphics layer with their lists, managers and
 * facades, using fakes that only count references and note bindings. An object joins its manager's
 * list when it is built and leaves it when its last reference goes. CDeviceObjectMgr passes device
 * loss and reset along that list, and a listener table does the same across facades. Logged
 * objects write their destruction and device events into a log owned by the test, which has to
 * outlive them because the order of its entries is what gets compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/CBaseList.h"
#include "engine/graphics/CBaseMgr.h"
#include "engine/graphics/CDeviceObject.h"
#include "engine/graphics/CResourceFacade.h"
#include "engine/graphics/VeskResource.h"

namespace {

// Lives on the test's stack, so Release only counts down and deletes nothing; a count back at 1
// means the references taken were returned.
struct FakeTexture : IResourceTexture {
  int refs = 1;
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
};

struct FakeDevice : IResourceDevice {
  int refs = 1;
  std::vector<std::pair<uint32_t, IResourceTexture*>> bound;
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  void* GetFocusWindow() override { return this; }
  void SetTexture(uint32_t stage, IResourceTexture* t) override { bound.emplace_back(stage, t); }
};

// A device object that writes what happens to it into a shared log.
class LoggedObject : public CDeviceObject {
 public:
  LoggedObject(CBaseMgr* mgr, std::string name, std::vector<std::string>* log)
      : CDeviceObject(mgr), tag_(std::move(name)), log_(log) {
    SetName(tag_.c_str());
  }
  // Runs before the base class destructor, so an owner's entry stands ahead of those of the
  // children it releases.
  ~LoggedObject() override { log_->push_back("~" + tag_); }
  void OnLostDevice() override { log_->push_back("lost " + tag_); }
  void OnResetDevice() override { log_->push_back("reset " + tag_); }
  IResourceTexture* AcquireDeviceTexture() override {
    if (texture) texture->AddRef();
    return texture;
  }
  FakeTexture* texture = nullptr;

 protected:
  std::string tag_;
  std::vector<std::string>* log_;
};

// Releases its "victim" when it hears of device loss.
class ReleasingObject : public LoggedObject {
 public:
  using LoggedObject::LoggedObject;
  // Logs first, so that "lost" stands ahead of whatever the release sets off. The pointer is
  // cleared because its reference is gone, and a second loss must not release it again.
  void OnLostDevice() override {
    LoggedObject::OnLostDevice();
    if (victim) victim->Release();
    victim = nullptr;
  }
  CBaseObject* victim = nullptr;
};

std::vector<std::string> Names(const CBaseList& list) {
  std::vector<std::string> names;
  for (CBaseObject* o = list.GetTop(); o; o = list.GetNext(o)) names.push_back(o->GetName());
  return names;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(BaseList, EraseHeadTailMiddleAndOnly) {
  for (const char* which : {"head", "middle", "tail"}) {
    SCOPED_TRACE(which);
    CBaseList list;
    CBaseObject a, b, c;
    a.SetName("a");
    b.SetName("b");
    c.SetName("c");
    EXPECT_EQ(list.InsertTail(&a), &a);
    list.InsertTail(&b);
    list.InsertTail(&c);
    CBaseObject* victim = std::string(which) == "head" ? &a : std::string(which) == "middle" ? &b : &c;
    list.Erase(victim);
    EXPECT_EQ(list.GetCount(), 2u);
    Strings expected = {"a", "b", "c"};
    // Taking out the victim's name checks order as well as count: without the middle one, a and c
    // have to be linked to each other.
    expected.erase(std::find(expected.begin(), expected.end(), victim->GetName()));
    EXPECT_EQ(Names(list), expected);
    list.Erase(victim);  // not in the list any more: nothing happens
    EXPECT_EQ(list.GetCount(), 2u);
    // The objects are declared after the list and so die before it; Clear empties the list while
    // they still exist.
    list.Clear();
  }
  CBaseList list;
  CBaseObject only;
  list.InsertTail(&only);
  list.Erase(&only);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetTop(), nullptr);
  // An object of another list is left alone.
  CBaseList other;
  CBaseObject x;
  other.InsertTail(&x);
  list.Erase(&x);
  EXPECT_EQ(other.GetCount(), 1u);
  // The return value is the same as for a successful insert; only the count shows that nothing was
  // added.
  EXPECT_EQ(list.InsertTail(&x), &x);  // already listed elsewhere: not added
  EXPECT_EQ(list.GetCount(), 0u);
  other.Clear();
}

TEST(BaseObject, CountsNamesAndChildren) {
  std::vector<std::string> log;
  CBaseMgr mgr(nullptr);
  auto* owner = new LoggedObject(&mgr, "owner", &log);
  auto* a = new LoggedObject(&mgr, "a", &log);
  auto* b = new LoggedObject(&mgr, "b", &log);
  auto* c = new LoggedObject(&mgr, "c", &log);
  EXPECT_EQ(owner->GetRefCount(), 1);
  EXPECT_EQ(owner->AddChild(a), a);  // empty chain: the child itself
  EXPECT_EQ(owner->AddChild(b), a);  // otherwise the previous last child
  EXPECT_EQ(owner->AddChild(c), b);
  EXPECT_EQ(owner->GetChildCount(), 3u);
  EXPECT_EQ(owner->GetChild(), a);
  EXPECT_EQ(a->GetSibling(), b);
  EXPECT_TRUE(a->IsSame(a));
  EXPECT_FALSE(a->IsSame(b));
  b->AddRef();  // held elsewhere too
  // A child released to 0 while owned leaves the chain.
  c->AddRef();
  EXPECT_EQ(c->Release(), 1);
  owner->AddRef();
  EXPECT_EQ(owner->Release(), 1);
  EXPECT_EQ(owner->Release(), 0);  // releases a (destroyed) and b (survives without owner)
  // b went from 2 to 1 and so is not in the log. That c, with one reference, still follows shows
  // that the walk along the children goes on past a survivor.
  EXPECT_EQ(log, (Strings{"~owner", "~a", "~c"}));
  EXPECT_EQ(b->GetOwner(), nullptr);
  EXPECT_EQ(b->GetRefCount(), 1);
  EXPECT_EQ(Names(mgr), Strings{"b"});
  b->Release();
  EXPECT_EQ(mgr.GetCount(), 0u);

  CBaseObject named;
  named.SetName(std::string(400, 'n').c_str());
  EXPECT_EQ(std::string(named.GetName()).size(), CBaseObject::kNameSize - 1);
  named.SetName(nullptr);
  EXPECT_STREQ(named.GetName(), "");
  stTypeName tag("LibModel::CFrame");
  EXPECT_STREQ(tag.name, "LibModel::CFrame");
  // The text is 16 characters long, so index 31 lies past its terminator and shows that the tail
  // is zeroed too.
  EXPECT_EQ(tag.name[31], '\0');
}

TEST(BaseObject, ChildThatReleasesItsSiblingOnDestruction) {
  std::vector<std::string> log;
  CBaseMgr mgr(nullptr);
  auto* owner = new LoggedObject(&mgr, "owner", &log);
  struct Killer : LoggedObject {
    using LoggedObject::LoggedObject;
    CBaseObject* extra = nullptr;
    // Runs ahead of the logging in ~LoggedObject, so a sibling destroyed here would be logged
    // before "~first".
    ~Killer() override {
      if (extra) extra->Release();
    }
  };
  auto* first = new Killer(&mgr, "first", &log);
  auto* second = new LoggedObject(&mgr, "second", &log);
  second->AddRef();
  first->extra = second;  // first holds one reference of second
  owner->AddChild(first);
  owner->AddChild(second);
  owner->Release();
  // second has two references. ~Killer takes it from 2 to 1 while the owner is still releasing its
  // children, and the owner's own release then takes it to 0, so the walk must still find it after
  // first is gone.
  EXPECT_EQ(log, (Strings{"~owner", "~first", "~second"}));
  EXPECT_EQ(mgr.GetCount(), 0u);
}

TEST(ResourceManager, CreateReleaseAndShareByName) {
  FakeDevice device;
  std::vector<std::string> log;
  {
    CDeviceObjectMgr mgr(&device);
    // The manager holds one reference on the device; GetDevice below adds another, which the
    // caller gives back.
    EXPECT_EQ(device.refs, 2);
    EXPECT_EQ(mgr.GetFocusWindow(), &device);
    IResourceDevice* d = nullptr;
    ASSERT_TRUE(mgr.GetDevice(&d));
    EXPECT_EQ(device.refs, 3);
    d->Release();

    auto* once = new LoggedObject(&mgr, "once", &log);
    EXPECT_EQ(mgr.GetRefCount(), 2);
    once->Release();
    EXPECT_EQ(mgr.GetCount(), 0u);
    EXPECT_EQ(mgr.GetRefCount(), 1);

    auto* shared = new LoggedObject(&mgr, "img/Shared.png", &log);
    CBaseObject* first = mgr.SearchByName("IMG/shared.PNG");
    CBaseObject* second = mgr.SearchByName("img/shared.png");
    EXPECT_EQ(first, shared);
    EXPECT_EQ(second, shared);
    // The search ignores case and adds a reference for each hit: 1 from construction plus 2 makes
    // 3, so it takes three releases to destroy the object.
    EXPECT_EQ(shared->GetRefCount(), 3);
    EXPECT_EQ(mgr.SearchByName("other"), nullptr);
    shared->Release();
    first->Release();
    EXPECT_EQ(log, Strings{"~once"});
    second->Release();
    EXPECT_EQ(log, (Strings{"~once", "~img/Shared.png"}));
  }
  EXPECT_EQ(device.refs, 1);
  CBaseMgr none(nullptr);
  IResourceDevice* d = nullptr;
  EXPECT_FALSE(none.GetDevice(&d));
  EXPECT_EQ(none.GetFocusWindow(), nullptr);
}

TEST(ResourceManager, DeviceLossAndResetReachEveryObjectInOrder) {
  FakeDevice device;
  std::vector<std::string> log;
  CDeviceObjectMgr mgr(&device);
  auto* a = new ReleasingObject(&mgr, "a", &log);
  auto* b = new LoggedObject(&mgr, "b", &log);
  auto* c = new LoggedObject(&mgr, "c", &log);
  a->victim = b;  // a releases b while the walk stands on a
  mgr.OnLostDevice();
  // b loses its only reference while the walk stands on a, yet it still hears of the loss and is
  // destroyed after c has been told. The walk therefore has to keep its objects alive until it
  // ends, or it would step onto a deleted b.
  EXPECT_EQ(log, (Strings{"lost a", "lost b", "lost c", "~b"}));
  log.clear();
  mgr.OnResetDevice();
  EXPECT_EQ(log, (Strings{"reset a", "reset c"}));
  // CBaseMgr itself forwards nothing.
  CBaseMgr plain(&device);
  auto* quiet = new LoggedObject(&plain, "quiet", &log);
  log.clear();
  plain.OnLostDevice();
  EXPECT_TRUE(log.empty());
  quiet->Release();
  a->Release();
  c->Release();
}

TEST(ResourceManager, DestroyedManagerReleasesOnceAndDetachesSurvivors) {
  FakeDevice device;
  std::vector<std::string> log;
  auto* mgr = new CDeviceObjectMgr(&device);
  auto* gone = new LoggedObject(&mgr[0], "gone", &log);
  auto* held = new LoggedObject(mgr, "held", &log);
  held->AddRef();  // the game still holds it
  auto* parent = new LoggedObject(mgr, "parent", &log);
  auto* child = new LoggedObject(mgr, "child", &log);
  parent->AddChild(child);  // listed after its parent, destroyed by the parent's release
  delete mgr;                // as a facade's Finalize does
  // held goes from 2 to 1 and stays. child is in the manager's list and is also owned by parent,
  // whose release destroys it, so the manager must not release it a second time.
  EXPECT_EQ(log, (Strings{"~gone", "~parent", "~child"}));
  EXPECT_EQ(device.refs, 1);
  // The survivor has no manager and no device, and is released safely later.
  EXPECT_EQ(held->GetManager(), nullptr);
  EXPECT_EQ(held->GetDevice(), nullptr);
  EXPECT_EQ(held->GetFocusWindow(), nullptr);
  held->SetTexture(0, nullptr);
  EXPECT_EQ(held->Release(), 0);
  EXPECT_EQ(log.back(), "~held");
  (void)gone;
}

TEST(ResourceManager, SetTextureHandsTheDeviceTextureOver) {
  // The text source is shared between tests; without one GetErrorString falls back to the code in
  // hex, which the check below expects.
  VeskResource::SetResultTextSource(nullptr);  // tests run before may have started the device's texts
  FakeDevice device;
  FakeTexture texture;
  std::vector<std::string> log;
  CDeviceObjectMgr mgr(&device);
  auto* user = new LoggedObject(&mgr, "user", &log);
  auto* tex = new LoggedObject(&mgr, "tex", &log);
  tex->texture = &texture;
  user->SetTexture(2, tex);
  user->SetTexture(3, nullptr);
  ASSERT_EQ(device.bound.size(), 2u);
  // SetTexture takes a reference through AcquireDeviceTexture, 1 to 2, passes the texture to the
  // device and releases it, back to 1. A null object is passed on as well and reaches the device
  // as a null texture.
  EXPECT_EQ(device.bound[0], std::make_pair(2u, static_cast<IResourceTexture*>(&texture)));
  EXPECT_EQ(device.bound[1], std::make_pair(3u, static_cast<IResourceTexture*>(nullptr)));
  EXPECT_EQ(texture.refs, 1);  // the reference taken for the call is given back
  EXPECT_STREQ(user->GetErrorString(static_cast<int32_t>(0x8876086C)), "0x8876086C");
  user->Release();
  tex->Release();
}

TEST(ResourceFacade, LifecycleAndBroadcastOrder) {
  FakeDevice device;
  std::vector<std::string> log;
  CResourceFacade<CDeviceObjectMgr> textures, sprites;
  ASSERT_TRUE(textures.Initialize(&device));
  ASSERT_TRUE(sprites.Initialize(&device));
  // The pointer is not kept: the manager's list holds the object until Finalize below releases it.
  new LoggedObject(textures.GetManager(), "texture", &log);
  auto* sprite = new LoggedObject(sprites.GetManager(), "sprite", &log);

  VeskResource::CDeviceListenerTable table;
  // Registered out of order; called in the device's fixed order.
  table.Register(VeskResource::eDeviceListener::Sprite, [&] { sprites.OnLostDevice(); },
                 [&] { sprites.OnResetDevice(); });
  table.Register(VeskResource::eDeviceListener::Texture, [&] { textures.OnLostDevice(); },
                 [&] { textures.OnResetDevice(); });
  table.BroadcastLostDevice();
  table.BroadcastResetDevice();
  EXPECT_EQ(log, (Strings{"lost texture", "lost sprite", "reset texture", "reset sprite"}));
  log.clear();
  table.Unregister(VeskResource::eDeviceListener::Texture);
  table.BroadcastLostDevice();
  EXPECT_EQ(log, Strings{"lost sprite"});

  sprites.Release(sprite);
  sprites.Release(nullptr);
  log.clear();
  textures.Finalize();  // releases the texture still listed
  EXPECT_EQ(log, Strings{"~texture"});
  EXPECT_EQ(textures.GetManager(), nullptr);
  textures.OnLostDevice();  // no manager: nothing
  sprites.Finalize();
  // Each facade's manager held one device reference, 3 in all with the test's own; both are back.
  EXPECT_EQ(device.refs, 1);
}
