// This test program's operator new refuses any block over 1 GiB, so that a refill too large to allocate
// can be tested without exhausting the machine.
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kLimit = std::size_t{1} << 30;

void* Allocate(std::size_t size) {
    if (size > kLimit) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
