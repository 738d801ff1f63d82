// Global allocation functions that let a test look at every block freed
// through operator delete before it goes back to malloc, for the tests that
// prove no secret is left in freed memory. A program that links
// free_hook.cpp replaces the global operators for all of its code.
#pragma once

namespace vsc::test {

// Called with each block (never null) right before it is freed. It must not
// allocate; null: no hook.
using FreeHook = void (*)(void* block);
void setFreeHook(FreeHook hook);

}  // namespace vsc::test
