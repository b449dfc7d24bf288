#pragma once
// ADV_allocator: the allocator of the talk system's objects (draw objects, effects, message structures and
// their shared-pointer control blocks). One pool per object size, so the many small objects a message makes
// (one per character) do not each go to the general heap; freed objects go back to their pool.
// PurgeADVPools frees every pool's blocks: the owner of the talk system calls it at its shutdown, once
// nothing pooled is alive. It is not run from the exit-time destructors: an object still held by some
// static destroyed after them would be freed into a purged pool. The pools stay reachable until exit, so
// leak checkers do not report them.
//
// The bytes of every live object are counted: the script host charges a scene for the objects its calls
// make, which Lua's own heap count cannot see.
#include <boost/pool/pool_alloc.hpp>

#include <atomic>
#include <memory>
#include <utility>

struct stADVPoolTag {};

namespace adv_pool_detail {
// Remembers the purge of one pool size; each size registers itself on its first allocation.
void RegisterPurge(bool (*purge)());
// Bookkeeping each object adds beside its own bytes (the lists and maps that hold it).
constexpr size_t kOverheadPerObject = 32;
extern std::atomic<size_t> g_liveBytes;
}  // namespace adv_pool_detail

// Bytes held by live pooled objects (with their bookkeeping), over all pools.
inline size_t ADVLiveBytes() { return adv_pool_detail::g_liveBytes.load(std::memory_order_relaxed); }

template <class T>
class ADV_allocator {
 public:
  using value_type = T;
  using Pool = boost::singleton_pool<stADVPoolTag, sizeof(T), boost::default_user_allocator_new_delete,
                                     boost::details::pool::null_mutex, 32, 0>;

  ADV_allocator() noexcept = default;
  template <class U>
  ADV_allocator(const ADV_allocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    static const bool registered = (adv_pool_detail::RegisterPurge(&Pool::purge_memory), true);
    (void)registered;
    void* p = n != 1 ? ::operator new(n * sizeof(T)) : Pool::malloc();
    if (p == nullptr) throw std::bad_alloc();
    adv_pool_detail::g_liveBytes.fetch_add(n * sizeof(T) + adv_pool_detail::kOverheadPerObject,
                                           std::memory_order_relaxed);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    adv_pool_detail::g_liveBytes.fetch_sub(n * sizeof(T) + adv_pool_detail::kOverheadPerObject,
                                           std::memory_order_relaxed);
    if (n != 1) {
      ::operator delete(p);
      return;
    }
    Pool::free(p);
  }
  template <class U>
  bool operator==(const ADV_allocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const ADV_allocator<U>&) const noexcept {
    return false;
  }
};

// A pooled object with its control block in the same pool block.
template <class T, class... Args>
std::shared_ptr<T> MakeADV(Args&&... args) {
  return std::allocate_shared<T>(ADV_allocator<T>(), std::forward<Args>(args)...);
}

// Frees the blocks of every pool. Only safe when no pooled object is alive.
void PurgeADVPools();
