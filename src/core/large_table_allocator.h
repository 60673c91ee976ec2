#pragma once
// Storage for tables of many megabytes that are read at scattered places (the 4001 x 4001 2D LRF is
// 128 MB, and one search node reads one cell per PM, each in a different row 32 KB apart). With 4 KB
// pages nearly every such read also misses the address-translation cache; on 2 MB pages the whole
// table needs 64 translations. Large blocks are therefore aligned to 2 MB and offered to the kernel
// for transparent huge pages (Linux). Where the kernel declines, or elsewhere, the table is ordinary
// memory and behaves the same, only slower.
//
// A table starts as zeros. Large blocks are fresh anonymous pages, which the kernel hands out zeroed
// on the first touch of each page, so obtaining the table costs nothing up front and the parts of it
// that a generation never reaches (a short LRF span fills only the first rows and columns) are never
// backed by memory at all. Filling 128 MB with zeros by hand took about half a second.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zarp {

namespace large_table {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

inline bool large(std::size_t bytes) {
    return bytes >= kHugePage;
}
inline std::size_t rounded(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// `bytes` of zeros; never null (throws std::bad_alloc).
inline void* allocateZeroed(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
#if defined(__linux__)
    if (large(bytes)) {
        // Map one huge page more than needed and cut the ends so that the block starts on a 2 MB
        // boundary.
        const std::size_t size = rounded(bytes);
        void* raw =
            ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const auto begin = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (begin + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > begin) ::munmap(raw, aligned - begin);
        const std::uintptr_t tail = begin + size + kHugePage - (aligned + size);
        if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
        void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
        // Before the first touch, so that the pages are huge from the start. Only advice: failure is
        // harmless.
        ::madvise(p, size, MADV_HUGEPAGE);
#endif
        return p;
    }
#endif
    void* p = std::calloc(bytes, 1);
    if (!p) throw std::bad_alloc();
    return p;
}

inline void release(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes == 0) bytes = 1;
#if defined(__linux__)
    if (large(bytes)) {
        ::munmap(p, rounded(bytes));
        return;
    }
#endif
    std::free(p);
}

}  // namespace large_table

// A zero-initialised table of n values of a trivially copyable type, fixed in size once obtained.
template <class T>
class LargeTable {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    LargeTable() = default;
    explicit LargeTable(std::size_t n) : n_(n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        if (n > 0) p_ = static_cast<T*>(large_table::allocateZeroed(n * sizeof(T)));
    }
    LargeTable(const LargeTable& o) : LargeTable(o.n_) {
        if (n_ > 0) std::memcpy(p_, o.p_, n_ * sizeof(T));
    }
    LargeTable(LargeTable&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    LargeTable& operator=(LargeTable o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        return *this;
    }
    ~LargeTable() { clear(); }

    // Gives the memory back; the table is empty afterwards.
    void clear() noexcept {
        large_table::release(p_, n_ * sizeof(T));
        p_ = nullptr;
        n_ = 0;
    }

    bool empty() const { return n_ == 0; }
    std::size_t size() const { return n_; }
    T* data() { return p_; }
    const T* data() const { return p_; }
    T& operator[](std::size_t i) { return p_[i]; }
    const T& operator[](std::size_t i) const { return p_[i]; }
    T* begin() { return p_; }
    T* end() { return p_ + n_; }
    const T* begin() const { return p_; }
    const T* end() const { return p_ + n_; }

    // Element by element, as for the standard containers (a NaN equals nothing).
    friend bool operator==(const LargeTable& a, const LargeTable& b) {
        return a.n_ == b.n_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    T* p_ = nullptr;
    std::size_t n_ = 0;
};

}  // namespace zarp
