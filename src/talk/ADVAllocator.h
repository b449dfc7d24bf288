#pragma once
// ADV_allocator: the allocator of the talk system's objects (draw objects, effects, message structures and
// their shared-pointer control blocks). One pool per object size, so the many small objects a message makes
// (one per character) do not each go to the general heap; freed objects go back to their pool.
// PurgeADVPools frees every pool's blocks: the owner of the talk system calls it at its shutdown, once
// nothing pooled is alive. It is not run from the exit-time destructors: an object still held by some
// static destroyed after them would be freed into a purged pool. The pools stay reachable until exit, so
// leak checkers do not report them.
#include <boost/pool/pool_alloc.hpp>

#include <memory>
#include <utility>

struct stADVPoolTag {};

namespace adv_pool_detail {
// Remembers the purge of one pool size; each size registers itself on its first allocation.
void RegisterPurge(bool (*purge)());
}  // namespace adv_pool_detail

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
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    void* p = Pool::malloc();
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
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
