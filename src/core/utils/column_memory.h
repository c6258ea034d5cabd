#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// Memory for large arrays written once: a parsed table's columns, a large
// workbook's text. An hour-long recording fills a few arrays of several
// megabytes each, once, right after sizing them; on many
// systems most of that time goes to faulting in fresh small pages. Blocks of
// a megabyte or more are therefore mapped on huge-page boundaries and marked
// for huge pages (a hint the system may ignore); smaller ones come from the
// heap.
namespace ColumnMemory {
void* allocate(std::size_t bytes);
void release(void* block, std::size_t bytes) noexcept;
}  // namespace ColumnMemory

// Leaves new elements uninitialised as well: every array is written right
// after it is sized (by the reader, or by copying the cached form in), and
// zeroing it first would cost a pass of its own.
template <typename T>
class ColumnAllocator {
 public:
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  ColumnAllocator() = default;
  template <typename U>
  ColumnAllocator(const ColumnAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(ColumnMemory::allocate(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept { ColumnMemory::release(block, count * sizeof(T)); }

  template <typename U>
  void construct(U* at) noexcept(noexcept(U())) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const ColumnAllocator&, const ColumnAllocator&) { return true; }
};

template <typename T>
using ColumnArray = std::vector<T, ColumnAllocator<T>>;
