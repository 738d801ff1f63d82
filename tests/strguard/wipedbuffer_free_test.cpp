// A WipedBuffer's bytes are all zero by the time its memory is freed: the
// freeing of the watched block is caught and the block searched. A program of
// its own, since it replaces the global allocation functions.
#include "host/strguard/securewipe.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/free_hook.h"

namespace {

// The watched block and what its freeing found. Plain storage only: the hook
// must not allocate.
const void* g_watched = nullptr;
std::size_t g_watchedLength = 0;
bool g_freed = false;
bool g_nonZeroAtFree = false;

void searchFreed(void* block) {
    if (block != g_watched)
        return;
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < g_watchedLength; ++i)
        g_nonZeroAtFree = g_nonZeroAtFree || bytes[i] != 0;
    g_freed = true;
    g_watched = nullptr;
}

TEST(WipedBufferFree, EveryByteIsZeroWhenTheMemoryIsFreed)
{
    vsc::test::setFreeHook(searchFreed);
    // A key's length, a page, and an odd length that ends mid-word.
    for (std::size_t length : {std::size_t{1}, std::size_t{32}, std::size_t{4096}, std::size_t{1001}}) {
        SCOPED_TRACE(length);
        g_freed = false;
        g_nonZeroAtFree = false;
        {
            WipedBuffer buffer(length);
            std::memset(buffer.data(), 0xA5, buffer.length());
            g_watchedLength = buffer.length();
            g_watched = buffer.data();
        }
        EXPECT_TRUE(g_freed) << "the buffer's memory was not freed through the global operators";
        EXPECT_FALSE(g_nonZeroAtFree) << "a byte of the buffer was not zero when its memory was freed";
    }
    vsc::test::setFreeHook(nullptr);
}

} // namespace
