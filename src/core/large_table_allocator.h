#pragma once
// Storage for tables of many megabytes that are read at scattered places (the 4001 x 4001 2D LRF is
// 128 MB, and one search node reads one cell per PM, each in a different row 32 KB apart). With 4 KB
// pages nearly every such read also misses the address-translation cache; on 2 MB pages the whole
// table needs 64 translations. Large blocks are therefore aligned to 2 MB and offered to the kernel
// for transparent huge pages (Linux). Where the kernel declines, or elsewhere, the table is ordinary
// memory and behaves the same, only slower.

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zarp {

template <class T>
struct LargeTableAllocator {
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    LargeTableAllocator() = default;
    template <class U>
    LargeTableAllocator(const LargeTableAllocator<U>&) noexcept {}

    static bool large(std::size_t bytes) { return bytes >= kHugePage; }
    static std::size_t rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (!large(bytes)) return static_cast<T*>(::operator new(bytes));
        void* p = std::aligned_alloc(kHugePage, rounded(bytes));
        if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // Before the first touch, so that the pages are huge from the start. Only advice: failure is
        // harmless.
        ::madvise(p, rounded(bytes), MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (large(n * sizeof(T)))
            std::free(p);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const LargeTableAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace zarp
