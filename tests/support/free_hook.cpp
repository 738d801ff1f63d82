#include "tests/support/free_hook.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<vsc::test::FreeHook> g_hook{nullptr};

}  // namespace

void vsc::test::setFreeHook(FreeHook hook) { g_hook = hook; }

// Every form but the aligned ones, so that each pair meets in malloc and free
// (the sanitizers check that they match).
void* operator new(std::size_t size) {
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void operator delete(void* block) noexcept {
  if (block != nullptr) {
    if (const vsc::test::FreeHook hook = g_hook.load()) hook(block);
  }
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }
