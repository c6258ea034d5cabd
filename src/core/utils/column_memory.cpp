#include "core/utils/column_memory.h"

#include <cstdint>

// Under the address sanitizer every block comes from operator new, where it is checked.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVRA_COLUMN_MEMORY_CHECKED 1
#endif
#endif
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(OVRA_COLUMN_MEMORY_CHECKED)
#define OVRA_COLUMN_MEMORY_MAPPED 1
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(OVRA_COLUMN_MEMORY_MAPPED)
constexpr std::size_t kLargeBytes = std::size_t(1) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

// Whole huge pages when that pads the block by at most a quarter; otherwise
// the tail past the last whole huge page stays in small pages.
std::size_t mappedLength(std::size_t bytes) {
  static const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t huge = roundUp(bytes, kHugePage);
  return huge - bytes <= bytes / 4 ? huge : roundUp(bytes, pageSize);
}
#endif

}  // namespace

namespace ColumnMemory {

void* allocate(std::size_t bytes) {
#if defined(OVRA_COLUMN_MEMORY_MAPPED)
  if (bytes >= kLargeBytes) {
    const std::size_t length = mappedLength(bytes);
    // Mapped a huge page longer than needed, then trimmed to start on a boundary.
    const std::size_t span = length + kHugePage;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + span;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
  }
#endif
  return ::operator new(bytes);
}

void release(void* block, [[maybe_unused]] std::size_t bytes) noexcept {
  if (block == nullptr) return;
#if defined(OVRA_COLUMN_MEMORY_MAPPED)
  if (bytes >= kLargeBytes) {
    munmap(block, mappedLength(bytes));
    return;
  }
#endif
  ::operator delete(block);
}

}  // namespace ColumnMemory
