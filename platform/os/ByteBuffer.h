#pragma once
// Bytes that are about to be overwritten whole (a file read into them, an image decoded into them): a
// vector whose resize leaves new elements unwritten. std::vector<uint8_t>(n) writes n zeros first, which
// for a file of megabytes costs as much as reading it.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <typename T>
struct CDefaultInitAllocator : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = CDefaultInitAllocator<U>;
  };
  CDefaultInitAllocator() = default;
  template <typename U>
  CDefaultInitAllocator(const CDefaultInitAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using ByteBuffer = std::vector<uint8_t, CDefaultInitAllocator<uint8_t>>;
