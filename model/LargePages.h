#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

// An allocator for the large arrays of a run (the agents, trait 1's plane,
// the visiting order): blocks of 2 MB or more are aligned to 2 MB and the
// system is asked to back them with large pages, so that visiting them in
// random order does not miss the address translation cache at every step.
// Where the system gives no large pages the memory works as any other.
template <typename T>
class TLargePages {
 public:
  using value_type = T;

  TLargePages() = default;
  template <typename U>
  TLargePages(const TLargePages<U>&) noexcept {}

  T* allocate(std::size_t count) {
    constexpr std::size_t Large = std::size_t{2} << 20;
    std::size_t bytes = count * sizeof(T);
    const std::size_t alignment = bytes >= Large ? Large : 64;
    bytes = (bytes + alignment - 1) / alignment * alignment;
    void* memory = std::aligned_alloc(alignment, bytes);
    if (memory == nullptr) throw std::bad_alloc();
    if (alignment == Large) (void)::madvise(memory, bytes, MADV_HUGEPAGE);
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

  template <typename U>
  bool operator==(const TLargePages<U>&) const noexcept {
    return true;
  }
};
