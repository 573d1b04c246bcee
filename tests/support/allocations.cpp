/*
 * Replaces the global operator new and delete with malloc and free, so that each new adds one to a
 * count and the usable size of each live block is kept in a total, both of which the accessors
 * read.
 */
#include "support/allocations.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> inUse{0};

void release(void* p) noexcept {
    if (p == nullptr) return;
    // The same usable size that was added at allocation is taken off here, so the total returns to
    // where it was.
    inUse -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

namespace tarnel::testing {
std::size_t allocationCount() { return allocations.load(); }
std::size_t bytesInUse() { return inUse.load(); }
}  // namespace tarnel::testing

void* operator new(std::size_t size) {
    ++allocations;
    // A size of zero asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        inUse += malloc_usable_size(p);
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
